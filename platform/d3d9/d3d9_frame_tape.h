// A frame's drawing kept in a file: the clears, fills and draws between two Presents with what they
// use (level 0 of each texture as it was when first used, the vertex and index bytes as they were at
// each draw, shader code, declarations, every state), so that a benchmark or a test can draw a game
// frame again without the game.
//
// The game writes one when the environment has QM_FRAME_TAPE=<frame>:<file> (frame counted in
// Presents from 0); the device then puts a D3D9FrameTapeRecorder in front of its draw target.
#pragma once

#include "d3d9/d3d9_draw_target.h"
#include "d3d9/d3d9_shader_functions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IDirect3DDevice9;
class IDirect3DTexture9;

// Passes every call on to the target that draws (if any) and keeps frame `frame`, which it writes to
// `path` at the Present that ends it.
class D3D9_API D3D9FrameTapeRecorder : public D3D9DrawTarget {
public:
    D3D9FrameTapeRecorder(D3D9DrawTarget* inner, const IDirect3DDevice9& device, uint32_t frame, std::string path);
    ~D3D9FrameTapeRecorder() override;

    bool Draw(const D3D9DrawCall& call, const D3D9DeviceState& state, const void* userVertices,
              const void* userIndices) override;
    void Cleared(const D3D9DeviceState& state, DWORD rectCount, const D3DRECT* rects, DWORD flags, D3DCOLOR colour,
                 float z, DWORD stencil) override;
    void Filled(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour) override;
    void Presented(const IDirect3DSurface9& frontBuffer) override;
    void Flush() override;
    bool WritesPendingFills() const override { return inner_ && inner_->WritesPendingFills(); }
    bool FillsInOrder(IDirect3DSurface9& surface, const d3d9pixels::PixelFill& fill) override {
        return inner_ && inner_->FillsInOrder(surface, fill);
    }

    // The file is written (false also when writing failed).
    bool Written() const { return written_; }

private:
    struct Tape;
    D3D9DrawTarget* inner_;
    const IDirect3DDevice9* device_;
    std::unique_ptr<Tape> tape_;
    uint32_t frame_;
    uint32_t presents_ = 0;
    std::string path_;
    bool written_ = false;
};

// What QM_FRAME_TAPE asks for; frame is UINT32_MAX when it is unset or misspelt.
struct D3D9FrameTapeRequest {
    uint32_t frame = UINT32_MAX;
    std::string path;
};
D3D9_API D3D9FrameTapeRequest D3D9FrameTapeAsked();

// One draw of a tape as a plain triangle list in clip space (its vertex shader run on its vertices,
// every instance), for drawing the same triangles elsewhere: varying 1's x and y as the texture
// coordinate of the first texture bound at stages 0 to 3, and the states that decide what is kept.
struct D3D9FlatDraw {
    struct Vertex {
        float x, y, z, w, u, v;
    };
    std::vector<Vertex> vertices;
    const IDirect3DTexture9* texture = nullptr;
    D3DVIEWPORT9 viewport{};
    bool depthTest = false, depthWrite = false, blend = false;
    DWORD depthFunction = 0, sourceBlend = 0, destinationBlend = 0, cull = 0;
    // The colour and depth surfaces it draws into, and whether its pixel shader has a software
    // function (the software rasteriser draws nothing for it otherwise).
    const IDirect3DSurface9* target = nullptr;
    const IDirect3DSurface9* depthStencil = nullptr;
    bool softwarePixels = false;
};

// A frame read back from its file with its objects made on a device whose back buffer has the
// recorded size and format.
class D3D9_API D3D9FrameTape {
public:
    // Null when the file cannot be read, is not a tape, is damaged or does not fit the device; error then
    // says why and where (the path, and the byte offset of the faulty record).
    static std::unique_ptr<D3D9FrameTape> Load(const std::string& path, IDirect3DDevice9& device,
                                               std::string* error = nullptr);
    ~D3D9FrameTape();

    // Draws the frame again on the device's surfaces: clears and fills through the device, draws through
    // target, as the device would hand them over. Returns the draws the target had no shader for, and
    // adds the names of their vertex and pixel shaders to undrawn when it is given.
    size_t Replay(IDirect3DDevice9& device, D3D9DrawTarget& target, std::vector<std::string>* undrawn = nullptr) const;
    size_t DrawCount() const;
    // The draws with a software vertex shader, drawn as triangles (no points or lines).
    std::vector<D3D9FlatDraw> FlatDraws() const;

private:
    struct Content;
    explicit D3D9FrameTape(std::unique_ptr<Content> content);
    std::unique_ptr<Content> content_;
};
