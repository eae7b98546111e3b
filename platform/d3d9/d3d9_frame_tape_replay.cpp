// Reading a frame's tape onto a device and drawing it again (the file's layout: d3d9_frame_tape_format.h).
#include "d3d9/d3d9_frame_tape.h"

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_frame_tape_format.h"
#include "d3d9/d3d9_pixels.h"
#include "d3d9/d3d9_vertex_fetch.h"

#include <fstream>
#include <iterator>
#include <map>

using namespace d3d9tape;

struct D3D9FrameTape::Content {
    struct Event {
        Kind kind{};
        D3D9DrawCall call{};
        D3D9DeviceState state{};
        std::vector<uint8_t> userVertices, userIndices, rects;
        DWORD flags = 0, stencil = 0;
        D3DCOLOR colour = 0;
        float z = 0;
        IDirect3DSurface9* surface = nullptr;
    };

    ~Content() {
        for (IUnknown* object : owned)
            object->Release();
    }

    template <class T> T* Find(uint32_t number) const {
        const auto found = objects.find(number);
        return found == objects.end() ? nullptr : dynamic_cast<T*>(found->second);
    }
    // The taped state with the loaded objects in place of their numbers; false when one is missing.
    bool Resolve(D3D9DeviceState& state) const {
        bool ok = true;
        auto resolve = [&](auto& field) {
            using T = std::remove_pointer_t<std::remove_reference_t<decltype(field)>>;
            const uint32_t number = NumberOf(field);
            field = number ? Find<T>(number) : nullptr;
            ok = ok && (field || !number);
        };
        EachObject(state, resolve);
        return ok;
    }
    void Keep(uint32_t number, IUnknown* object, bool own) {
        objects[number] = object;
        if (own) owned.push_back(object);
    }
    bool LoadObject(Kind kind, Reader& in, IDirect3DDevice9& device);
    bool LoadSurface(Reader& in, IDirect3DDevice9& device);

    std::map<uint32_t, IUnknown*> objects;
    std::vector<IUnknown*> owned;
    std::vector<Event> events;
};

bool D3D9FrameTape::Content::LoadSurface(Reader& in, IDirect3DDevice9& device) {
    const auto number = in.Get<uint32_t>();
    const auto sort = in.Get<SurfaceSort>();
    const auto container = in.Get<uint32_t>();
    const auto width = in.Get<uint32_t>(), height = in.Get<uint32_t>();
    const auto format = static_cast<D3DFORMAT>(in.Get<uint32_t>());
    IDirect3DSurface9* surface = nullptr;
    bool own = false;
    switch (sort) {
    case SurfaceSort::BackBuffer:
        surface = device.ImplicitBackBuffer();
        break;
    case SurfaceSort::AutoDepthStencil:
        surface = device.ImplicitDepthStencil();
        break;
    case SurfaceSort::TextureLevel:
        if (auto* texture = Find<IDirect3DTexture9>(container)) surface = texture->Level(0);
        break;
    case SurfaceSort::RenderTarget:
        own = SUCCEEDED(device.CreateRenderTarget(width, height, format, D3DMULTISAMPLE_NONE, 0, FALSE, &surface,
                                                  nullptr));
        break;
    case SurfaceSort::DepthStencil:
        own = SUCCEEDED(device.CreateDepthStencilSurface(width, height, format, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                         &surface, nullptr));
        break;
    }
    if (!in.Ok() || !surface || surface->Desc().Width != width || surface->Desc().Height != height ||
        surface->Desc().Format != format)
        return false;
    Keep(number, surface, own);
    return true;
}

bool D3D9FrameTape::Content::LoadObject(Kind kind, Reader& in, IDirect3DDevice9& device) {
    if (kind == Kind::Surface) return LoadSurface(in, device);
    const auto number = in.Get<uint32_t>();
    if (kind == Kind::Texture) {
        const auto width = in.Get<uint32_t>(), height = in.Get<uint32_t>(), usage = in.Get<uint32_t>();
        const auto format = static_cast<D3DFORMAT>(in.Get<uint32_t>());
        const auto pool = static_cast<D3DPOOL>(in.Get<uint32_t>());
        const std::vector<uint8_t> bits = in.GetBlock();
        IDirect3DTexture9* texture = nullptr;
        if (!in.Ok() || FAILED(device.CreateTexture(width, height, 1, usage, format, pool, &texture, nullptr)))
            return false;
        Keep(number, texture, true);
        IDirect3DSurface9* level = texture->Level(0);
        if (bits.size() != size_t{level->Pitch()} * d3d9pixels::RowCount(format, height)) return false;
        std::copy(bits.begin(), bits.end(), level->Bits());
        return true;
    }
    if (kind == Kind::VertexBuffer || kind == Kind::IndexBuffer) {
        const auto format = static_cast<D3DFORMAT>(in.Get<uint32_t>());
        const std::vector<uint8_t> bytes = in.GetBlock();
        if (!in.Ok() || bytes.empty()) return in.Ok();
        IDirect3DBuffer9* buffer = nullptr;
        const auto length = static_cast<UINT>(bytes.size());
        if (kind == Kind::VertexBuffer) {
            IDirect3DVertexBuffer9* vertices = nullptr;
            if (SUCCEEDED(device.CreateVertexBuffer(length, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr))) buffer = vertices;
        } else {
            IDirect3DIndexBuffer9* indices = nullptr;
            if (SUCCEEDED(device.CreateIndexBuffer(length, 0, format, D3DPOOL_MANAGED, &indices, nullptr))) buffer = indices;
        }
        void* data = nullptr;
        if (!buffer) return false;
        Keep(number, buffer, true);
        if (FAILED(buffer->Lock(0, 0, &data, 0))) return false;
        std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(data));
        buffer->Unlock();
        return true;
    }
    const std::vector<uint8_t> block = in.GetBlock();
    if (!in.Ok()) return false;
    if (kind == Kind::Declaration) {
        std::vector<D3DVERTEXELEMENT9> elements(block.size() / sizeof(D3DVERTEXELEMENT9));
        std::memcpy(elements.data(), block.data(), elements.size() * sizeof(D3DVERTEXELEMENT9));
        IDirect3DVertexDeclaration9* declaration = nullptr;
        if (elements.empty() || FAILED(device.CreateVertexDeclaration(elements.data(), &declaration))) return false;
        Keep(number, declaration, true);
        return true;
    }
    std::vector<DWORD> tokens(block.size() / sizeof(DWORD));
    std::memcpy(tokens.data(), block.data(), tokens.size() * sizeof(DWORD));
    if (tokens.empty()) return false;
    if (kind == Kind::VertexShader) {
        IDirect3DVertexShader9* shader = nullptr;
        if (FAILED(device.CreateVertexShader(tokens.data(), &shader))) return false;
        Keep(number, shader, true);
    } else {
        IDirect3DPixelShader9* shader = nullptr;
        if (FAILED(device.CreatePixelShader(tokens.data(), &shader))) return false;
        Keep(number, shader, true);
    }
    return true;
}

std::unique_ptr<D3D9FrameTape> D3D9FrameTape::Load(const std::string& path, IDirect3DDevice9& device) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return nullptr;
    Reader in(std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {}));
    char magic[sizeof Magic];
    for (char& c : magic)
        c = in.Get<char>();
    const D3DSURFACE_DESC& back = device.ImplicitBackBuffer()->Desc();
    const auto width = in.Get<uint32_t>(), height = in.Get<uint32_t>(), format = in.Get<uint32_t>();
    if (!in.Ok() || std::memcmp(magic, Magic, sizeof Magic) != 0 || width != back.Width || height != back.Height ||
        format != static_cast<uint32_t>(back.Format))
        return nullptr;

    auto content = std::make_unique<Content>();
    while (in.Ok() && !in.AtEnd()) {
        const auto kind = in.Get<Kind>();
        Content::Event event;
        event.kind = kind;
        switch (kind) {
        case Kind::Clear:
            event.state = in.Get<D3D9DeviceState>();
            event.rects = in.GetBlock();
            event.flags = in.Get<DWORD>();
            event.colour = in.Get<D3DCOLOR>();
            event.z = in.Get<float>();
            event.stencil = in.Get<DWORD>();
            if (!content->Resolve(event.state)) return nullptr;
            break;
        case Kind::Fill:
            event.surface = content->Find<IDirect3DSurface9>(in.Get<uint32_t>());
            event.rects = in.GetBlock();
            event.colour = in.Get<D3DCOLOR>();
            if (!event.surface) return nullptr;
            break;
        case Kind::Draw:
            event.call.call = in.Get<D3D9Call>();
            event.call.type = in.Get<D3DPRIMITIVETYPE>();
            event.call.baseVertex = in.Get<INT>();
            event.call.minIndex = in.Get<UINT>();
            event.call.vertexCount = in.Get<UINT>();
            event.call.startIndex = in.Get<UINT>();
            event.call.primitiveCount = in.Get<UINT>();
            event.call.userStride = in.Get<UINT>();
            event.call.userIndexFormat = in.Get<D3DFORMAT>();
            event.state = in.Get<D3D9DeviceState>();
            event.userVertices = in.GetBlock();
            event.userIndices = in.GetBlock();
            if (!content->Resolve(event.state)) return nullptr;
            break;
        default:
            if (!content->LoadObject(kind, in, device)) return nullptr;
            continue;
        }
        content->events.push_back(std::move(event));
    }
    if (!in.Ok()) return nullptr;
    return std::unique_ptr<D3D9FrameTape>(new D3D9FrameTape(std::move(content)));
}

D3D9FrameTape::D3D9FrameTape(std::unique_ptr<Content> content) : content_(std::move(content)) {}
D3D9FrameTape::~D3D9FrameTape() = default;

size_t D3D9FrameTape::DrawCount() const {
    size_t draws = 0;
    for (const Content::Event& event : content_->events)
        draws += event.kind == Kind::Draw;
    return draws;
}

namespace {

const void* UserData(const D3D9DrawCall& call, const std::vector<uint8_t>& bytes) {
    const bool user = call.call == D3D9Call::DrawPrimitiveUP || call.call == D3D9Call::DrawIndexedPrimitiveUP;
    return user ? bytes.data() : nullptr;
}

} // namespace

size_t D3D9FrameTape::Replay(IDirect3DDevice9& device, D3D9DrawTarget& target,
                             std::vector<std::string>* undrawn) const {
    size_t notDrawn = 0;
    for (const Content::Event& event : content_->events) {
        const D3D9DeviceState& state = event.state;
        if (event.kind == Kind::Fill) {
            device.ColorFill(event.surface, event.rects.size() == sizeof(RECT) ? reinterpret_cast<const RECT*>(event.rects.data()) : nullptr,
                             event.colour);
        } else if (event.kind == Kind::Clear) {
            if (!state.renderTargets[0]) continue;
            for (DWORD i = 0; i < state.renderTargets.size(); ++i)
                device.SetRenderTarget(i, state.renderTargets[i]);
            device.SetDepthStencilSurface(state.depthStencil);
            device.SetViewport(&state.viewport);
            device.SetRenderState(D3DRS_SCISSORTESTENABLE, state.renderStates[D3DRS_SCISSORTESTENABLE]);
            device.SetScissorRect(&state.scissor);
            device.Clear(static_cast<DWORD>(event.rects.size() / sizeof(D3DRECT)),
                         event.rects.empty() ? nullptr : reinterpret_cast<const D3DRECT*>(event.rects.data()),
                         event.flags, event.colour, event.z, event.stencil);
        } else {
            // As the device does before a draw: remembered clears are written on this thread.
            for (IDirect3DSurface9* surface : state.renderTargets)
                if (surface) surface->WritePendingFill();
            if (state.depthStencil) state.depthStencil->WritePendingFill();
            if (target.Draw(event.call, state, UserData(event.call, event.userVertices),
                            UserData(event.call, event.userIndices)))
                continue;
            ++notDrawn;
            if (undrawn)
                undrawn->push_back((state.vertexShader ? state.vertexShader->Implementation() : "-") + " " +
                                   (state.pixelShader ? state.pixelShader->Implementation() : "-"));
        }
    }
    return notDrawn;
}

std::vector<D3D9FlatDraw> D3D9FrameTape::FlatDraws() const {
    std::vector<D3D9FlatDraw> draws;
    std::vector<uint32_t> numbers;
    for (const Content::Event& event : content_->events) {
        const D3D9DrawCall& call = event.call;
        const D3D9DeviceState& state = event.state;
        if (event.kind != Kind::Draw || !state.vertexShader) continue;
        const D3D9VertexShaderEntry* shader = D3D9FindVertexShader(state.vertexShader->Implementation());
        const uint64_t references = D3D9VertexReferences(call.type, call.primitiveCount);
        const bool list = call.type == D3DPT_TRIANGLELIST, strip = call.type == D3DPT_TRIANGLESTRIP;
        if (!shader || !(list || strip || call.type == D3DPT_TRIANGLEFAN) || references > (1u << 24)) continue;

        D3D9FlatDraw draw;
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
        std::vector<D3D9FlatDraw::Vertex> shaded(references);
        std::vector<uint8_t> present(references);
        for (uint32_t instance = 0; instance < fetch.InstanceCount(); ++instance) {
            for (uint64_t i = 0; i < references; ++i) {
                present[i] = numbers[i] != D3D9NoVertex;
                if (!present[i]) continue;
                D3D9VertexInput in;
                D3D9VertexOutput out{};
                fetch.Fetch(numbers[i], instance, in);
                shader->function(in, constants, out);
                shaded[i] = {out.position.x, out.position.y, out.position.z, out.position.w,
                             out.varyings[1].x, out.varyings[1].y};
            }
            auto triangle = [&](uint64_t a, uint64_t b, uint64_t c) {
                if (present[a] && present[b] && present[c])
                    draw.vertices.insert(draw.vertices.end(), {shaded[a], shaded[b], shaded[c]});
            };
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
