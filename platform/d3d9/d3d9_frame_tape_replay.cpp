// Drawing a frame's tape again, and its draws as plain triangles (reading it: d3d9_frame_tape_load.cpp).
#include "d3d9/d3d9_frame_tape_content.h"

#include "d3d9/d3d9_vertex_fetch.h"

using namespace d3d9tape;

// Plays a recorded list of events back, or turns its draws into plain geometry. Both walks take
// the events in stored order and read the device state each event carries, not what an earlier
// event left behind. Replay sends fills and clears through the device but hands draws straight to
// the draw target, which it flushes at the end. FlatDraws needs no target: it numbers, fetches and
// shades the vertices itself and returns unindexed triangles with the state needed to show them.
D3D9FrameTape::D3D9FrameTape(std::unique_ptr<Content> content) : content_(std::move(content)) {}
D3D9FrameTape::~D3D9FrameTape() = default;

size_t D3D9FrameTape::DrawCount() const {
    size_t draws = 0;
    for (const Content::Event& event : content_->events)
        draws += event.kind == Kind::Draw;
    return draws;
}

namespace {

// Null for calls other than the two UP ones, whatever the event's byte vector holds.
const void* UserData(const D3D9DrawCall& call, const std::vector<uint8_t>& bytes) {
    const bool user = call.call == D3D9Call::DrawPrimitiveUP || call.call == D3D9Call::DrawIndexedPrimitiveUP;
    return user ? bytes.data() : nullptr;
}

} // namespace

// Returns how many draws the target refused. Each refusal also adds one "vertex pixel" name pair
// to undrawn if given, with "-" for a shader that is not set; repeats are kept.
size_t D3D9FrameTape::Replay(IDirect3DDevice9& device, D3D9DrawTarget& target,
                             std::vector<std::string>* undrawn) const {
    size_t notDrawn = 0;
    for (const Content::Event& event : content_->events) {
        const D3D9DeviceState& state = event.state;
        if (event.kind == Kind::Fill) {
            // Only bytes for exactly one RECT count as a rectangle; otherwise null asks for the
            // whole surface.
            device.ColorFill(event.surface, event.rects.size() == sizeof(RECT) ? reinterpret_cast<const RECT*>(event.rects.data()) : nullptr,
                             event.colour);
        } else if (event.kind == Kind::Clear) {
            // A clear without a first render target is passed over and not counted as undrawn.
            if (!state.renderTargets[0]) continue;
            // Targets come before the viewport and scissor: in Direct3D 9, setting render target 0
            // resets both to the full target.
            for (DWORD i = 0; i < state.renderTargets.size(); ++i)
                device.SetRenderTarget(i, state.renderTargets[i]);
            device.SetDepthStencilSurface(state.depthStencil);
            device.SetViewport(&state.viewport);
            // Direct3D 9 clips a clear to the viewport and, if the test is on, to the scissor
            // rectangle, so both belong to its state.
            device.SetRenderState(D3DRS_SCISSORTESTENABLE, state.renderStates[D3DRS_SCISSORTESTENABLE]);
            device.SetScissorRect(&state.scissor);
            // The count comes from the byte size: bytes for two D3DRECTs give 2, none give 0 with
            // a null pointer, which clears the whole viewport.
            device.Clear(static_cast<DWORD>(event.rects.size() / sizeof(D3DRECT)),
                         event.rects.empty() ? nullptr : reinterpret_cast<const D3DRECT*>(event.rects.data()),
                         event.flags, event.colour, event.z, event.stencil);
        } else {
            // As the device does before a draw.
            if (!target.WritesPendingFills()) D3D9WriteBoundFills(state);
            if (target.Draw(event.call, state, UserData(event.call, event.userVertices),
                            UserData(event.call, event.userIndices)))
                continue;
            ++notDrawn;
            if (undrawn)
                undrawn->push_back((state.vertexShader ? state.vertexShader->Implementation() : "-") + " " +
                                   (state.pixelShader ? state.pixelShader->Implementation() : "-"));
        }
    }
    // The target may hold draws back, so they are finished before the caller looks at the
    // surfaces.
    target.Flush();
    return notDrawn;
}

// Leaves out draws without a vertex shader or a software function for it, and those that are not
// triangles, so the result may be shorter than DrawCount.
std::vector<D3D9FlatDraw> D3D9FrameTape::FlatDraws() const {
    std::vector<D3D9FlatDraw> draws;
    std::vector<uint32_t> numbers;
    for (const Content::Event& event : content_->events) {
        const D3D9DrawCall& call = event.call;
        const D3D9DeviceState& state = event.state;
        if (event.kind != Kind::Draw || !state.vertexShader) continue;
        const D3D9VertexShaderEntry* shader = D3D9FindVertexShader(state.vertexShader->Implementation());
        // One slot per corner reference, not per distinct vertex. The triangle loop below needs 12
        // slots for a list of 4 triangles and 6 for a strip or fan of 4.
        const uint64_t references = D3D9VertexReferences(call.type, call.primitiveCount);
        const bool list = call.type == D3DPT_TRIANGLELIST, strip = call.type == D3DPT_TRIANGLESTRIP;
        if (!shader || !(list || strip || call.type == D3DPT_TRIANGLEFAN) || references > (1u << 24)) continue;

        D3D9FlatDraw draw;
        // The cast gives null for an empty stage or another kind of texture, so the search goes on
        // to the next of the four stages.
        for (size_t stage = 0; stage < 4 && !draw.texture; ++stage)
            draw.texture = dynamic_cast<const IDirect3DTexture9*>(state.textures[stage]);
        draw.viewport = state.viewport;
        draw.depthTest = state.renderStates[D3DRS_ZENABLE] != 0;
        draw.depthWrite = state.renderStates[D3DRS_ZWRITEENABLE] != 0;
        draw.depthFunction = state.renderStates[D3DRS_ZFUNC];
        draw.blend = state.renderStates[D3DRS_ALPHABLENDENABLE] != 0;
        draw.sourceBlend = state.renderStates[D3DRS_SRCBLEND];
        draw.destinationBlend = state.renderStates[D3DRS_DESTBLEND];
        draw.cull = state.renderStates[D3DRS_CULLMODE];
        draw.target = state.renderTargets[0];
        draw.depthStencil = state.depthStencil;
        draw.softwarePixels =
            D3D9FindPixelShader(state.pixelShader ? state.pixelShader->Implementation() : std::string()) != nullptr;

        D3D9VertexNumbers(call, state, UserData(call, event.userIndices), references, numbers);
        const D3D9VertexFetch fetch(call, state, UserData(call, event.userVertices), event.userVertices.size());
        const D3D9Registers constants(state.vertexConstants.data(), state.vertexConstants.size());
        // Indexed by reference slot, so a vertex that two triangles of a list share is shaded
        // twice.
        std::vector<D3D9FlatDraw::Vertex> shaded(references);
        std::vector<uint8_t> present(references);
        // The triangles of all instances end up in the one flat draw.
        for (uint32_t instance = 0; instance < fetch.InstanceCount(); ++instance) {
            for (uint64_t i = 0; i < references; ++i) {
                present[i] = numbers[i] != D3D9NoVertex;
                // The slot keeps its old contents; present stops triangle() from using them.
                if (!present[i]) continue;
                D3D9VertexInput in;
                // Value-initialised for each vertex, so a varying the shader leaves alone does not
                // carry over from the vertex before.
                D3D9VertexOutput out{};
                fetch.Fetch(numbers[i], instance, in);
                shader->function(in, constants, out);
                // The position keeps its w; no perspective divide happens here.
                shaded[i] = {out.position.x, out.position.y, out.position.z, out.position.w,
                             out.varyings[1].x, out.varyings[1].y};
            }
            // One missing corner drops the whole triangle.
            auto triangle = [&](uint64_t a, uint64_t b, uint64_t c) {
                if (present[a] && present[b] && present[c])
                    draw.vertices.insert(draw.vertices.end(), {shaded[a], shaded[b], shaded[c]});
            };
            // Odd strip triangles swap their first two corners to keep the winding, which culling
            // depends on: k = 0 gives 0, 1, 2 and k = 1 gives 2, 1, 3. In a fan, k = 1 gives 0, 2,
            // 3.
            for (uint64_t k = 0; k < call.primitiveCount; ++k) {
                if (list)
                    triangle(3 * k, 3 * k + 1, 3 * k + 2);
                else if (strip)
                    k % 2 ? triangle(k + 1, k, k + 2) : triangle(k, k + 1, k + 2);
                else
                    triangle(0, k + 1, k + 2);
            }
        }
        if (!draw.vertices.empty()) draws.push_back(std::move(draw));
    }
    return draws;
}
