// Writing a frame's tape while the game draws (the file's layout: d3d9_frame_tape_format.h).
#include "d3d9/d3d9_frame_tape.h"

#include "d3d9/d3d9_frame_tape_format.h"

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_pixels.h"

#include <cstdlib>
#include <fstream>
#include <map>

namespace {

using namespace d3d9tape;

// Records one frame's draws, clears and fills into a byte buffer and writes it to a file at the
// next Present. The recorder stands in front of an optional inner draw target and forwards calls
// to it first. Tape::Numbered writes each bound object not yet on the tape and swaps pointers for
// numbers; only then is the event's own record added, so an object's record precedes its use.
// D3D9FrameTapeAsked reads which frame and path are wanted from the environment.
const IDirect3DSurface9* LevelSurface(const IDirect3DTexture9& texture) { return texture.Level(0); }

size_t SurfaceBytes(const IDirect3DSurface9& surface) {
    return size_t{surface.Pitch()} * d3d9pixels::RowCount(surface.Desc().Format, surface.Desc().Height);
}

} // namespace

// ---- Recording ----

struct D3D9FrameTapeRecorder::Tape {
    // Starts the tape with the magic bytes and the back buffer's size and format. Numbering begins
    // anew with each Tape, so a recording refers only to objects written within it.
    explicit Tape(const IDirect3DDevice9& device) : device(device) {
        out.PutBytes(Magic, sizeof Magic);
        const D3DSURFACE_DESC& back = device.ImplicitBackBuffer()->Desc();
        out.Put<uint32_t>(back.Width);
        out.Put<uint32_t>(back.Height);
        out.Put<uint32_t>(back.Format);
    }

    // Returns the texture's number, writing its first level on first use. Later uses return the
    // same number and write nothing more. A null base, a texture that is not an IDirect3DTexture9
    // or one without a first level gives 0, the number for no object.
    uint32_t Texture(IDirect3DBaseTexture9* base) {
        auto* texture = dynamic_cast<IDirect3DTexture9*>(base);
        if (!texture || !texture->Level(0)) return 0;
        if (const auto found = numbers.find(texture->ObjectId()); found != numbers.end()) return found->second;
        // The increment comes before the assignment, so the first number handed out is 1 and 0
        // stays free to mean nothing bound. Textures, surfaces, buffers, declarations and shaders
        // all draw from this one counter.
        const uint32_t number = numbers[texture->ObjectId()] = ++next;
        const IDirect3DSurface9& level = *LevelSurface(*texture);
        const D3DSURFACE_DESC& desc = level.Desc();
        out.Put(Kind::Texture);
        out.Put(number);
        out.Put<uint32_t>(desc.Width);
        out.Put<uint32_t>(desc.Height);
        out.Put<uint32_t>(desc.Usage);
        out.Put<uint32_t>(desc.Format);
        out.Put<uint32_t>(desc.Pool);
        out.PutBlock(level.Bits(), SurfaceBytes(level));
        return number;
    }

    uint32_t Surface(IDirect3DSurface9* surface) {
        if (!surface) return 0;
        if (const auto found = numbers.find(surface->ObjectId()); found != numbers.end()) return found->second;
        // A level of a texture other than the first is not kept: it is drawn to as a plain target.
        const uint32_t container =
            surface->Container() && surface->Container()->Level(0) == surface ? Texture(surface->Container()) : 0;
        // The container is resolved before this number is taken and before the surface's record
        // starts, because Texture may write a record of its own. If the counter stands at 4, a new
        // texture becomes 5 and its surface 6.
        const uint32_t number = numbers[surface->ObjectId()] = ++next;
        const D3DSURFACE_DESC& desc = surface->Desc();
        // The order of the tests matters. The device's own back buffer and depth surface are
        // recognised by pointer first, then a first texture level, and only what is left is sorted
        // by its format.
        const SurfaceSort sort = surface == device.ImplicitBackBuffer()         ? SurfaceSort::BackBuffer
                                 : surface == device.ImplicitDepthStencil()     ? SurfaceSort::AutoDepthStencil
                                 : container                                     ? SurfaceSort::TextureLevel
                                 : d3d9pixels::IsDepthFormat(desc.Format)        ? SurfaceSort::DepthStencil
                                                                                 : SurfaceSort::RenderTarget;
        out.Put(Kind::Surface);
        out.Put(number);
        out.Put(sort);
        out.Put(container);
        out.Put<uint32_t>(desc.Width);
        out.Put<uint32_t>(desc.Height);
        out.Put<uint32_t>(desc.Format);
        return number;
    }

    // Unlike textures, buffers are compared by content at each use, because a game may refill one
    // between draws. If buffer 3 is rewritten, its new bytes are written as a new object, say 7;
    // earlier draws still refer to 3 with the old bytes. A null buffer gives 0.
    template <class Buffer> uint32_t BufferNumber(Buffer* buffer, Kind kind, uint32_t format) {
        if (!buffer) return 0;
        auto& kept = buffers[buffer->ObjectId()];
        // A number of 0 marks an entry that the map lookup has just created. Without that test, a
        // new buffer with no bytes would match its empty entry and be returned as 0, as if nothing
        // were bound.
        if (kept.number && kept.bytes == buffer->Bytes()) return kept.number;
        // Keeps a full copy of the bytes, which the next use is compared with. It costs memory for
        // each recorded buffer until the tape is dropped.
        kept = {++next, buffer->Bytes()};
        out.Put(kind);
        out.Put(kept.number);
        out.Put(format);
        out.PutBlock(kept.bytes.data(), kept.bytes.size());
        return kept.number;
    }

    uint32_t Declaration(IDirect3DVertexDeclaration9* declaration) {
        if (!declaration) return 0;
        if (const auto found = numbers.find(declaration->ObjectId()); found != numbers.end()) return found->second;
        const uint32_t number = numbers[declaration->ObjectId()] = ++next;
        out.Put(Kind::Declaration);
        out.Put(number);
        const auto& elements = declaration->Elements();
        out.PutBlock(elements.data(), elements.size() * sizeof elements[0]);
        return number;
    }

    // Serves vertex and pixel shaders alike; kind only selects the record's tag. The code is
    // written as raw tokens of one DWORD each.
    uint32_t Shader(D3D9ShaderCode* shader, Kind kind) {
        if (!shader) return 0;
        if (const auto found = numbers.find(shader->ObjectId()); found != numbers.end()) return found->second;
        const uint32_t number = numbers[shader->ObjectId()] = ++next;
        out.Put(kind);
        out.Put(number);
        out.PutBlock(shader->Tokens().data(), shader->Tokens().size() * sizeof(DWORD));
        return number;
    }

    // The state with every object written and named by its number.
    D3D9DeviceState Numbered(const D3D9DeviceState& state) {
        // The copy carries over states, constants, viewport and scissor unchanged. Its pointer
        // fields are then overwritten with object numbers, so they must never be dereferenced, and
        // the result is fit only for writing to the tape.
        D3D9DeviceState numbered = state;
        for (size_t i = 0; i < state.textures.size(); ++i)
            numbered.textures[i] = AsNumber<IDirect3DBaseTexture9>(Texture(state.textures[i]));
        for (size_t i = 0; i < state.streams.size(); ++i)
            numbered.streams[i].buffer = AsNumber<IDirect3DVertexBuffer9>(
                BufferNumber(state.streams[i].buffer, Kind::VertexBuffer, 0));
        // The index format is stored with the buffer because the bytes alone do not tell 16-bit
        // from 32-bit indices. Vertex buffers pass 0, as their layout comes from the declaration
        // and the stride.
        numbered.indices = AsNumber<IDirect3DIndexBuffer9>(
            BufferNumber(state.indices, Kind::IndexBuffer, state.indices ? uint32_t{state.indices->Format()} : 0u));
        numbered.declaration = AsNumber<IDirect3DVertexDeclaration9>(Declaration(state.declaration));
        numbered.vertexShader = AsNumber<IDirect3DVertexShader9>(Shader(state.vertexShader, Kind::VertexShader));
        numbered.pixelShader = AsNumber<IDirect3DPixelShader9>(Shader(state.pixelShader, Kind::PixelShader));
        for (size_t i = 0; i < state.renderTargets.size(); ++i)
            numbered.renderTargets[i] = AsNumber<IDirect3DSurface9>(Surface(state.renderTargets[i]));
        numbered.depthStencil = AsNumber<IDirect3DSurface9>(Surface(state.depthStencil));
        return numbered;
    }

    struct KeptBuffer {
        uint32_t number = 0;
        std::vector<uint8_t> bytes;
    };
    const IDirect3DDevice9& device;
    Writer out;
    // By object id, not address: an object released during the frame may leave its address to another.
    std::map<uint64_t, uint32_t> numbers;
    std::map<uint64_t, KeptBuffer> buffers;
    uint32_t next = 0;
};

D3D9FrameTapeRecorder::D3D9FrameTapeRecorder(D3D9DrawTarget* inner, const IDirect3DDevice9& device, uint32_t frame,
                                             std::string path)
    : inner_(inner), device_(&device), frame_(frame), path_(std::move(path)) {
    // Frame 0 has no Present before it, so its tape must start here. Later frames are started by
    // Presented.
    if (frame_ == 0) tape_ = std::make_unique<Tape>(device);
}

// Defined here, where Tape is a complete type, because destroying the owned tape_ requires it.
D3D9FrameTapeRecorder::~D3D9FrameTapeRecorder() = default;

bool D3D9FrameTapeRecorder::Draw(const D3D9DrawCall& call, const D3D9DeviceState& state, const void* userVertices,
                                 const void* userIndices) {
    // Without an inner target the draw counts as drawn, so recording alone does not make the
    // device report missing shaders.
    const bool drawn = inner_ ? inner_->Draw(call, state, userVertices, userIndices) : true;
    if (!tape_) return drawn;
    // This must run before Kind::Draw is put: it may append object records, which would otherwise
    // land in the middle of the draw's record.
    const D3D9DeviceState numbered = tape_->Numbered(state);
    Writer& out = tape_->out;
    out.Put(Kind::Draw);
    out.PutCall(call);
    out.Put(numbered);
    const uint64_t references = D3D9VertexReferences(call.type, call.primitiveCount);
    const bool indexedUser = call.call == D3D9Call::DrawIndexedPrimitiveUP;
    // An indexed draw reaches vertices from the start of the user's memory up to minIndex plus
    // vertexCount. With minIndex 10, vertexCount 20 and a stride of 24, 30 vertices or 720 bytes
    // are kept. A draw without indices uses one vertex per reference.
    const uint64_t vertices = indexedUser ? uint64_t{call.minIndex} + call.vertexCount : references;
    // 36 references take 72 bytes with 16-bit indices and 144 with 32-bit ones. Other draws have
    // no user indices and give 0.
    const uint64_t indexBytes = indexedUser ? references * (call.userIndexFormat == D3DFMT_INDEX32 ? 4 : 2) : 0;
    // Null memory is written as an empty block, so the record has the same fields for draws that
    // use bound buffers.
    out.PutBlock(userVertices, userVertices ? vertices * call.userStride : 0);
    out.PutBlock(userIndices, userIndices ? indexBytes : 0);
    return drawn;
}

void D3D9FrameTapeRecorder::Cleared(const D3D9DeviceState& state, DWORD rectCount, const D3DRECT* rects, DWORD flags,
                                    D3DCOLOR colour, float z, DWORD stencil) {
    if (inner_) inner_->Cleared(state, rectCount, rects, flags, colour, z, stencil);
    if (!tape_) return;
    // As in Draw, the bound objects are written before the event's record begins.
    const D3D9DeviceState numbered = tape_->Numbered(state);
    Writer& out = tape_->out;
    out.Put(Kind::Clear);
    out.Put(numbered);
    // A clear of the whole target has no rectangles and leaves an empty block here.
    out.PutBlock(rects, rects ? rectCount * sizeof(D3DRECT) : 0);
    out.Put(flags);
    out.Put(colour);
    out.Put(z);
    out.Put(stencil);
}

void D3D9FrameTapeRecorder::Filled(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour) {
    if (inner_) inner_->Filled(surface, rect, colour);
    if (!tape_) return;
    // Numbered before the record starts, since a surface seen for the first time writes its own
    // record, and perhaps its texture's.
    const uint32_t number = tape_->Surface(surface);
    Writer& out = tape_->out;
    out.Put(Kind::Fill);
    out.Put(number);
    out.PutBlock(rect, rect ? sizeof *rect : 0);
    out.Put(colour);
}

void D3D9FrameTapeRecorder::Flush() {
    if (inner_) inner_->Flush();
}

void D3D9FrameTapeRecorder::Presented(const IDirect3DSurface9& frontBuffer) {
    if (inner_) inner_->Presented(frontBuffer);
    // Counted on each Present, whether or not a tape is open. For frame 3, recording begins when
    // the count reaches 3, and the Present after that writes the file.
    ++presents_;
    if (tape_) {
        std::ofstream file(path_, std::ios::binary);
        const std::vector<uint8_t>& bytes = tape_->out.Bytes();
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        written_ = static_cast<bool>(file);
        // Dropping the tape ends the recording, so later draws are only forwarded. It has to come
        // after the write, because bytes refers to memory the tape owns.
        tape_.reset();
    } else if (presents_ == frame_ && !written_) {
        tape_ = std::make_unique<Tape>(*device_);
    }
}

// Parses a value of the form frame:path, so 120:out.tape gives frame 120 and path out.tape. If the
// variable is missing or malformed, the request is returned as default-constructed.
D3D9FrameTapeRequest D3D9FrameTapeAsked() {
    D3D9FrameTapeRequest request;
    const char* value = std::getenv("QM_FRAME_TAPE");
    if (!value) return request;
    char* end = nullptr;
    const unsigned long frame = std::strtoul(value, &end, 10);
    // Refuses a value with no digits, no colon straight after the number, or an empty path. The
    // upper limit also catches overflow, for which strtoul returns its largest value. Only the
    // first colon separates, so a path may contain a drive letter's colon.
    if (end == value || *end != ':' || end[1] == 0 || frame >= UINT32_MAX) return request;
    request.frame = static_cast<uint32_t>(frame);
    request.path = end + 1;
    return request;
}
