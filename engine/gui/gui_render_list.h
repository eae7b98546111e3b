// GUIRenderList: the draw commands that windows and controls queue while the GUI renders, sorted back
// to front and drawn in one pass, and the default interface art.
//
// Design: commands are per-frame records in storage the list keeps between frames. The command vector
// and the text slots (each a string and its colour spans) are cleared, not freed, after each draw
// pass, so once the GUI has drawn its largest frame, queueing and drawing allocate nothing. Commands
// hold no use of their textures and fonts: they live only inside one GUIManager::Render, during which
// the windows and controls that queued them hold those. Sorting orders an index array, so a command
// is never moved.
#pragma once

#include "gui/texture_info.h"
#include "raster/g_font.h"
#include "raster/matrix3x4.h"
#include "raster/raster_screen_quads.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class GAnimation;
class GMesh;
class GTexture;
struct GPixelShader;
struct GVertexShader;

// RGBA from 0 to 1.
struct GUIColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

// Character index -> colour from that index to the next entry; every map given has an entry at 0.
using GUIColorMap = std::map<int32_t, GFontColor>;

// The kinds in the order in which commands of equal z are drawn.
enum class GUICommandKind : uint8_t { ColoredQuad, Outline, Portrait, Text, TexturedQuad };

struct GUIRenderCommand {
    GUICommandKind kind = GUICommandKind::ColoredQuad;
    float z = 0.0f;
    // Groups equal textures and fonts: a texture's resource ID (complemented when grey), a font's
    // atlas ID; 0 for the untextured kinds.
    uint32_t sortKey = 0;
    std::array<RasterPoint2, 4> corners{}; // NDC: top-left, top-right, bottom-right, bottom-left
    std::array<RasterPoint2, 4> uv{};
    RasterColor colour{};
    GTexture* texture = nullptr;
    bool filtering = false;
    bool grey = false;
    GFont* font = nullptr;
    uint32_t textSlot = 0; // the text and its spans
    int32_t first = 0;
    int32_t count = 0;
    float alpha = 1.0f;
    // Portraits: a small 3D view of a mesh in the pixel rectangle, lit for a player's colour.
    GMesh* mesh = nullptr;
    GAnimation* animation = nullptr;
    float animationSpeed = 0.0f;
    std::array<GTexture*, 3> portraitTextures{};
    int32_t playerIndex = 0;
    float alphaTestLevel = 0.0f;
    std::array<int32_t, 4> pixelRect{}; // left, top, right, bottom
};

struct GUITextSlot {
    std::string text;
    std::vector<GFontSpan> spans;
};

// Screen pixels to normalised device coordinates for a screen of width x height pixels.
float GUIPixelToNdcX(float x, int32_t width);
float GUIPixelToNdcY(float y, int32_t height);
// An integer depth d is drawn at z = (1000 - d) * 0.001: larger depths are nearer and drawn later.
float GUIDepthToZ(int32_t depth);
// A script's DepthPos held to +-10,000,000, so that ten times it, plus a window's and a control's
// depths and their offsets, never overflows.
int32_t GUIClampDepthPos(int32_t depthPos);
// The draw order: z descending, then kind, then sort key ascending.
bool GUICommandDrawnBefore(const GUIRenderCommand& a, const GUIRenderCommand& b);

// The five textures of the default art, in the order they are loaded.
enum GUIDefaultTexture : size_t {
    GUIWindowTexture,
    GUICheckBoxTexture,
    GUIRadialTexture,
    GUIButtonTexture,
    GUIScrollBarTexture,
    GUIDefaultTextureCount
};

class GUIRenderList {
public:
    // Loads the default art when a raster state exists (none otherwise: headless tools and tests).
    GUIRenderList();
    ~GUIRenderList();
    GUIRenderList(const GUIRenderList&) = delete;
    GUIRenderList& operator=(const GUIRenderList&) = delete;

    // The screen the pixel coordinates are measured on; the back buffer's size, set by the manager.
    void SetScreen(int32_t width, int32_t height);
    int32_t ScreenWidth() const { return screenWidth_; }
    int32_t ScreenHeight() const { return screenHeight_; }

    void AddOutline(float left, float top, float right, float bottom, int32_t depth, const GUIColor& colour);
    void AddColoredQuad(float left, float top, float right, float bottom, int32_t depth,
                        const GUIColor& colour);
    // Source rectangle in texture pixels; point sampled. Nothing without a texture.
    void AddTexturedQuad(GTexture* texture, float left, float top, float right, float bottom, int32_t depth,
                         float sourceLeft, float sourceTop, float sourceRight, float sourceBottom,
                         const GUIColor& colour, bool grey);
    // The record's four corners as texture coordinates, with its filtering. Nothing without a texture.
    void AddTextureInfoQuad(const TextureInfo& info, float left, float top, float right, float bottom,
                            int32_t depth, const GUIColor& colour);
    void AddTextureInfoQuadCorners(const TextureInfo& info, int32_t depth, const GUIColor& colour,
                                   const std::array<RasterPoint2, 4>& screenCorners);
    void AddText(GFont* font, const std::string& text, float x, float y, int32_t depth,
                 const GUIColor& colour);
    void AddColouredText(GFont* font, const std::string& text, float x, float y, int32_t depth,
                         const GUIColorMap& colours, float alpha);
    // Count code points from first; the spans copied are the one in force at first and those after it
    // up to first + count.
    void AddTextRange(GFont* font, const std::string& text, int32_t first, int32_t count, float x, float y,
                      int32_t depth, const GUIColorMap& colours, float alpha);
    // Count code points of `piece`, a part of a longer text that begins at code point pieceStart of it;
    // the spans are those of the longer text. Only the piece is copied, so a line of a long text costs
    // its own length.
    void AddTextPiece(GFont* font, std::string_view piece, int32_t pieceStart, int32_t count, float x,
                      float y, int32_t depth, const GUIColorMap& colours, float alpha);
    // A portrait of the mesh (none: only the rectangle's depth is cleared), posed by the animation at
    // speed x the pass's time, with up to three textures (the second and third default to the
    // built-in black and transparent ones).
    void AddPortrait(int32_t depth, GMesh* mesh, GAnimation* animation, float animationSpeed,
                     const std::array<GTexture*, 3>& textures, int32_t left, int32_t top, int32_t right,
                     int32_t bottom, float alphaTestLevel, int32_t playerIndex);

    // Orders the queued commands for drawing (once per frame).
    void Sort();
    // The queued commands in draw order after Sort, in queueing order before.
    const std::vector<uint32_t>& Order() const { return order_; }
    const std::vector<GUIRenderCommand>& Commands() const { return commands_; }
    const GUITextSlot& TextSlot(uint32_t slot) const { return textSlots_[slot]; }
    // Sorts, draws with the player colours and the portrait light colours, then empties the list.
    // Render thread only.
    void Draw(const std::vector<std::array<float, 3>>& playerColours, const std::array<float, 3>& ambient,
              const std::array<float, 3>& sun);
    // Empties the list without drawing, keeping its storage.
    void Clear();

    GTexture* DefaultTexture(GUIDefaultTexture which) const { return defaultTextures_[which]; }

private:
    GUIRenderCommand& Queue(GUICommandKind kind, int32_t depth);
    GUITextSlot& NewTextSlot(GUIRenderCommand& command);
    void DrawPortrait(const GUIRenderCommand& command, const std::vector<std::array<float, 3>>& playerColours,
                      const std::array<float, 3>& ambient, const std::array<float, 3>& sun, float time);
    RasterPoint2 Ndc(float x, float y) const;

    std::vector<GUIRenderCommand> commands_;
    std::vector<uint32_t> order_;
    // Sort's keys and its second buffer, kept between frames.
    struct SortEntry {
        uint32_t zOrder; // z as an unsigned number, nearest last
        uint32_t kind;
        uint32_t sortKey;
        uint32_t index;
    };
    std::vector<SortEntry> sortEntries_;
    std::vector<SortEntry> sortScratch_;
    std::vector<GUITextSlot> textSlots_; // kept between frames; textCount_ of them are in use
    uint32_t textCount_ = 0;
    int32_t screenWidth_ = 1024;
    int32_t screenHeight_ = 768;
    std::array<GTexture*, GUIDefaultTextureCount> defaultTextures_{};
    GPixelShader* portraitPixelShader_ = nullptr;
    GVertexShader* portraitStaticShader_ = nullptr;
    GVertexShader* portraitAnimatedShader_ = nullptr;
    // The view rows and bone rows of the portrait being drawn, kept between frames.
    std::vector<float> portraitConstants_;
    std::vector<Matrix3x4> portraitBones_;
};
