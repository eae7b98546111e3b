// Queueing and ordering the GUI's draw commands, and the default interface art.
#include "gui/gui_render_list.h"

#include "raster/g_shader.h"
#include "raster/g_texture.h"
#include "raster/gfx_resource_ref.h"
#include "raster/raster_state.h"
#include "stx/utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <iterator>
#include <utility>

namespace {

// Turns drawing requests in screen pixels into commands in normalised device coordinates, then
// works out the order to draw them in. The Add methods go through Queue, which appends a command
// and its index, and then fill in what their kind needs; text is copied into a pool of reusable
// slots. Sort rearranges the indices alone, and Clear empties the list for the next frame. Corners
// are converted when queued, so the screen size must be set beforehand. The constructor fetches
// the default textures, whose names here follow the order of GUIDefaultTexture, and the portrait
// shaders; the destructor gives them back.
constexpr const char* DefaultTextureNames[GUIDefaultTextureCount] = {
    "Art/Interface/StandardWindow", "Art/Interface/StandardCheckBox", "Art/Interface/StandardRadial",
    "Art/Interface/StandardButton", "Art/Interface/StandardScrollBar"};

// Pixels over the image size; 0 while the image is not loaded (its size is then 0).
float TextureCoordinate(float pixel, uint32_t size) {
    return size == 0 ? 0.0f : pixel / static_cast<float>(size);
}

// Walks the UTF-8 text because ranges and colour spans are indexed by code point, not byte: a
// two-byte accented letter counts as 1.
int32_t CodePointCount(const std::string& text) {
    int32_t count = 0;
    for (stx::utf8_iterator it(text); !it.at_end(); ++it)
        ++count;
    return count;
}

} // namespace

// Half a pixel is taken off before scaling. On a screen 1024 wide, x = 0.5 gives -1, 512.5 gives 0
// and 1024.5 gives 1.
float GUIPixelToNdcX(float x, int32_t width) {
    return ((x - 0.5f) * 2.0f) / static_cast<float>(width) - 1.0f;
}

// The factor is negative because pixel y grows downwards and device y upwards: at height 768, y =
// 0.5 gives 1 and 768.5 gives -1.
float GUIPixelToNdcY(float y, int32_t height) {
    return ((y - 0.5f) * -2.0f) / static_cast<float>(height) + 1.0f;
}

// Depth 0 gives z = 1, 250 gives 0.75 and 1000 gives 0; greater depths give a negative z, which
// the sort also handles.
float GUIDepthToZ(int32_t depth) {
    return static_cast<float>(1000 - depth) * 0.001f;
}

int32_t GUIClampDepthPos(int32_t depthPos) {
    return std::clamp(depthPos, -10'000'000, 10'000'000);
}

// Sort does not call this but reaches the same order through its digits, so a change to the order
// must be made in both places.
bool GUICommandDrawnBefore(const GUIRenderCommand& a, const GUIRenderCommand& b) {
    if (a.z != b.z) return a.z > b.z;
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.sortKey < b.sortKey;
}

GUIRenderList::GUIRenderList() {
    // Without a raster state the textures and shaders stay null and the screen keeps its default
    // of 1024 x 768, so commands can still be queued and sorted.
    if (!raster.exists()) return;
    for (size_t i = 0; i < GUIDefaultTextureCount; ++i)
        defaultTextures_[i] = Raster().textureManager.Get(DefaultTextureNames[i]);
    if (Raster().device) {
        portraitPixelShader_ = RasterLoadPixelShader("object_prt");
        portraitStaticShader_ = RasterLoadVertexShader("object_prt_static", Raster().builtIns.declStatic);
        portraitAnimatedShader_ =
            RasterLoadVertexShader("object_prt_animated", Raster().builtIns.declSkinned);
    }
    // An empty back buffer leaves the default size in place rather than shrinking the screen to 1
    // x 1.
    if (Raster().backBufferWidth > 0 && Raster().backBufferHeight > 0)
        SetScreen(static_cast<int32_t>(Raster().backBufferWidth),
                  static_cast<int32_t>(Raster().backBufferHeight));
}

GUIRenderList::~GUIRenderList() {
    for (GTexture* texture : defaultTextures_)
        if (texture) GFXDropUse(texture);
    // The loaders hand over owned wrappers: release the device object, then free the wrapper.
    if (portraitPixelShader_) RasterReleasePixelShader(portraitPixelShader_);
    delete portraitPixelShader_;
    for (GVertexShader* shader : {portraitStaticShader_, portraitAnimatedShader_}) {
        if (shader) RasterReleaseVertexShader(shader);
        // Deleting a null pointer does nothing, so only the release above needs the test.
        delete shader;
    }
}

void GUIRenderList::SetScreen(int32_t width, int32_t height) {
    // At least 1 in both directions, because the conversion to device coordinates divides by
    // these. Commands already queued keep the corners worked out for the earlier size.
    screenWidth_ = std::max(width, 1);
    screenHeight_ = std::max(height, 1);
}

RasterPoint2 GUIRenderList::Ndc(float x, float y) const {
    return {GUIPixelToNdcX(x, screenWidth_), GUIPixelToNdcY(y, screenHeight_)};
}

// The command starts with its default values, so callers set just the fields their kind uses. The
// reference is good only until the next Queue, which may move the vector's storage; finish one
// command before starting another.
GUIRenderCommand& GUIRenderList::Queue(GUICommandKind kind, int32_t depth) {
    GUIRenderCommand& command = commands_.emplace_back();
    command.kind = kind;
    command.z = GUIDepthToZ(depth);
    order_.push_back(static_cast<uint32_t>(commands_.size() - 1));
    return command;
}

GUITextSlot& GUIRenderList::NewTextSlot(GUIRenderCommand& command) {
    // The pool grows only when every slot is in use. After Clear the count is 0, so the next text
    // takes slot 0 again along with the storage its string and spans already have.
    if (textCount_ == textSlots_.size()) textSlots_.emplace_back();
    // The command keeps an index, not a pointer, because growing the pool can move the slots.
    command.textSlot = textCount_;
    GUITextSlot& slot = textSlots_[textCount_++];
    // A reused slot still holds an earlier text's spans. Its old string stays too, so callers must
    // assign the text.
    slot.spans.clear();
    return slot;
}

void GUIRenderList::AddOutline(float left, float top, float right, float bottom, int32_t depth,
                               const GUIColor& colour) {
    GUIRenderCommand& command = Queue(GUICommandKind::Outline, depth);
    // The rectangle is parallel to the screen's axes, so two converted corners supply the
    // coordinates of all four.
    const RasterPoint2 a = Ndc(left, top), b = Ndc(right, bottom);
    command.corners = {{{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}}};
    command.colour = {colour.r, colour.g, colour.b, colour.a};
}

void GUIRenderList::AddColoredQuad(float left, float top, float right, float bottom, int32_t depth,
                                   const GUIColor& colour) {
    GUIRenderCommand& command = Queue(GUICommandKind::ColoredQuad, depth);
    command.corners = {Ndc(left, top), Ndc(right, top), Ndc(right, bottom), Ndc(left, bottom)};
    command.colour = {colour.r, colour.g, colour.b, colour.a};
}

void GUIRenderList::AddTexturedQuad(GTexture* texture, float left, float top, float right, float bottom,
                                    int32_t depth, float sourceLeft, float sourceTop, float sourceRight,
                                    float sourceBottom, const GUIColor& colour, bool grey) {
    // Tested before Queue, so a missing texture leaves no half-filled command in the list.
    if (!texture) return;
    GUIRenderCommand& command = Queue(GUICommandKind::TexturedQuad, depth);
    command.corners = {Ndc(left, top), Ndc(right, top), Ndc(right, bottom), Ndc(left, bottom)};
    const uint32_t w = texture->GetWidth(), h = texture->GetHeight();
    const float u0 = TextureCoordinate(sourceLeft, w), u1 = TextureCoordinate(sourceRight, w);
    const float v0 = TextureCoordinate(sourceTop, h), v1 = TextureCoordinate(sourceBottom, h);
    command.uv = {{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}};
    command.colour = {colour.r, colour.g, colour.b, colour.a};
    command.texture = texture;
    command.grey = grey;
    // The complement puts grey and normal draws of one texture into separate runs: ID 5 sorts as 5
    // when normal and as 0xFFFFFFFA when grey.
    command.sortKey = grey ? ~texture->resourceId : texture->resourceId;
}

void GUIRenderList::AddTextureInfoQuad(const TextureInfo& info, float left, float top, float right,
                                       float bottom, int32_t depth, const GUIColor& colour) {
    AddTextureInfoQuadCorners(info, depth, colour,
                              {{{left, top}, {right, top}, {right, bottom}, {left, bottom}}});
}

void GUIRenderList::AddTextureInfoQuadCorners(const TextureInfo& info, int32_t depth, const GUIColor& colour,
                                              const std::array<RasterPoint2, 4>& screenCorners) {
    GTexture* texture = info.Texture();
    if (!texture) return;
    GUIRenderCommand& command = Queue(GUICommandKind::TexturedQuad, depth);
    const uint32_t w = texture->GetWidth(), h = texture->GetHeight();
    // Screen corner i is paired with texture corner i, so the caller may pass a turned or slanted
    // shape as long as both follow the same order.
    for (size_t i = 0; i < 4; ++i) {
        command.corners[i] = Ndc(screenCorners[i].x, screenCorners[i].y);
        command.uv[i] = {TextureCoordinate(static_cast<float>(info.corners[i].x), w),
                         TextureCoordinate(static_cast<float>(info.corners[i].y), h)};
    }
    command.colour = {colour.r, colour.g, colour.b, colour.a};
    command.texture = texture;
    command.filtering = info.filtering;
    command.sortKey = texture->resourceId;
}

void GUIRenderList::AddText(GFont* font, const std::string& text, float x, float y, int32_t depth,
                            const GUIColor& colour) {
    if (!font) return;
    GUIRenderCommand& command = Queue(GUICommandKind::Text, depth);
    GUITextSlot& slot = NewTextSlot(command);
    slot.text.assign(text);
    // One span from index 0 colours the whole text. A span carries no alpha, so that goes into the
    // command separately.
    slot.spans.push_back({0, {colour.r, colour.g, colour.b}});
    command.font = font;
    command.first = 0;
    command.count = CodePointCount(text);
    command.corners[0] = Ndc(x, y);
    command.alpha = colour.a;
    command.sortKey = font->atlas ? font->atlas->resourceId : 0;
}

void GUIRenderList::AddColouredText(GFont* font, const std::string& text, float x, float y, int32_t depth,
                                    const GUIColorMap& colours, float alpha) {
    AddTextRange(font, text, 0, CodePointCount(text), x, y, depth, colours, alpha);
}

void GUIRenderList::AddTextRange(GFont* font, const std::string& text, int32_t first, int32_t count, float x,
                                 float y, int32_t depth, const GUIColorMap& colours, float alpha) {
    if (!font) return;
    GUIRenderCommand& command = Queue(GUICommandKind::Text, depth);
    GUITextSlot& slot = NewTextSlot(command);
    slot.text.assign(text);
    // upper_bound finds the first entry after `first`, and one step back gives the entry in force
    // there. With entries at 0, 5 and 12, first 7 and count 4, it finds 12 and steps back to 5; 12
    // lies past 11, so the span at 5 is the only one copied.
    auto span = colours.upper_bound(first);
    if (span != colours.begin()) --span;
    for (; span != colours.end() && span->first <= first + count; ++span)
        slot.spans.push_back({span->first, span->second});
    command.font = font;
    // The whole text was copied, so the start and the spans keep their indices into it.
    command.first = first;
    command.count = count;
    command.corners[0] = Ndc(x, y);
    command.alpha = alpha;
    command.sortKey = font->atlas ? font->atlas->resourceId : 0;
}

void GUIRenderList::AddTextPiece(GFont* font, std::string_view piece, int32_t pieceStart, int32_t count,
                                 float x, float y, int32_t depth, const GUIColorMap& colours, float alpha) {
    if (!font) return;
    GUIRenderCommand& command = Queue(GUICommandKind::Text, depth);
    GUITextSlot& slot = NewTextSlot(command);
    slot.text.assign(piece);
    auto span = colours.upper_bound(pieceStart);
    if (span != colours.begin()) --span;
    for (; span != colours.end() && span->first <= pieceStart + count; ++span)
        slot.spans.push_back({std::max(span->first - pieceStart, 0), span->second});
    command.font = font;
    command.first = 0;
    command.count = count;
    command.corners[0] = Ndc(x, y);
    command.alpha = alpha;
    command.sortKey = font->atlas ? font->atlas->resourceId : 0;
}

void GUIRenderList::AddPortrait(int32_t depth, GMesh* mesh, GAnimation* animation, float animationSpeed,
                                const std::array<GTexture*, 3>& textures, int32_t left, int32_t top,
                                int32_t right, int32_t bottom, float alphaTestLevel, int32_t playerIndex) {
    // A null mesh is queued as well, since the rectangle's depth is still to be cleared. The sort
    // key stays 0, so portraits of equal z keep their queueing order.
    GUIRenderCommand& command = Queue(GUICommandKind::Portrait, depth);
    const float l = static_cast<float>(left), t = static_cast<float>(top);
    const float r = static_cast<float>(right), b = static_cast<float>(bottom);
    command.corners = {Ndc(l, t), Ndc(r, t), Ndc(r, b), Ndc(l, b)};
    command.pixelRect = {left, top, right, bottom};
    command.mesh = mesh;
    command.animation = animation;
    command.animationSpeed = animationSpeed;
    command.portraitTextures = textures;
    command.alphaTestLevel = alphaTestLevel;
    command.playerIndex = playerIndex;
}

namespace {

// A z as an unsigned number that orders as the float does, larger z giving a smaller number. The GUI's
// z are never NaN.
uint32_t NearestLast(float z) {
    const auto bits = std::bit_cast<uint32_t>(z);
    // A negative float's bits grow as it falls, so they serve as they are. A positive one's bits
    // are inverted below the sign bit, which puts it under all negatives: 1.0 gives 0x407FFFFF,
    // 0.5 gives 0x40FFFFFF and -1.0 gives 0xBF800000.
    return (bits & 0x80000000u) ? bits : ~(bits | 0x80000000u);
}

} // namespace

void GUIRenderList::Sort() {
    // A least-significant-byte-first radix sort of small entries: each pass is stable and the entries
    // start in queueing order, so commands equal in z, kind and sort key keep that order. A byte that
    // every entry shares is skipped, which leaves few passes (z and texture identities differ in few
    // bytes). Sorting copies of the keys keeps the large commands out of the passes.
    const size_t n = order_.size();
    sortEntries_.resize(n);
    sortScratch_.resize(n);
    // The bytes the order depends on, least significant first: the sort key's four, the kind's, z's four.
    struct SortDigit {
        uint32_t SortEntry::*field;
        uint32_t shift;
    };
    // The last pass decides the most, so z comes last and the sort key first. The kind needs one
    // digit because its enum is a single byte.
    constexpr SortDigit Digits[] = {
        {&SortEntry::sortKey, 0}, {&SortEntry::sortKey, 8}, {&SortEntry::sortKey, 16},
        {&SortEntry::sortKey, 24}, {&SortEntry::kind, 0},    {&SortEntry::zOrder, 0},
        {&SortEntry::zOrder, 8},  {&SortEntry::zOrder, 16}, {&SortEntry::zOrder, 24}};
    constexpr size_t DigitCount = std::size(Digits);
    // One walk over the entries counts all the digits. The counts hold for every pass, because
    // reordering the entries does not change how often a byte occurs.
    std::array<std::array<uint32_t, 256>, DigitCount> counts{};
    for (size_t k = 0; k < n; ++k) {
        const GUIRenderCommand& c = commands_[order_[k]];
        SortEntry& entry = sortEntries_[k];
        entry = {NearestLast(c.z), static_cast<uint32_t>(c.kind), c.sortKey, order_[k]};
        for (size_t d = 0; d < DigitCount; ++d)
            ++counts[d][(entry.*Digits[d].field >> Digits[d].shift) & 0xFF];
    }
    SortEntry* from = sortEntries_.data();
    SortEntry* to = sortScratch_.data();
    // The test of n guards the read of from[0] below when nothing is queued.
    for (size_t d = 0; d < DigitCount && n > 0; ++d) {
        const auto digit = [&](const SortEntry& e) { return (e.*Digits[d].field >> Digits[d].shift) & 0xFF; };
        std::array<uint32_t, 256>& slots = counts[d];
        // If the first entry's byte accounts for all n entries, the pass would change nothing.
        // Skipping it also skips the swap, so `from` still points at the current order.
        if (slots[digit(from[0])] == n) continue;
        uint32_t next = 0;
        // Turns counts into starting positions: counts of 3, 0 and 2 become 0, 3 and 3.
        for (uint32_t& slot : slots)
            next += std::exchange(slot, next);
        // Entries are taken in their current order and each moves its slot on by one, which is
        // what makes the pass stable.
        for (size_t k = 0; k < n; ++k)
            to[slots[digit(from[k])]++] = from[k];
        std::swap(from, to);
    }
    // Read through `from`, because after an odd number of passes the result lies in sortScratch_,
    // not sortEntries_.
    for (size_t k = 0; k < n; ++k)
        order_[k] = from[k].index;
}

void GUIRenderList::Clear() {
    // Commands and indices must go together, since an index left behind would point at no command.
    // The text slots stay allocated and are only marked free.
    commands_.clear();
    order_.clear();
    textCount_ = 0;
}
