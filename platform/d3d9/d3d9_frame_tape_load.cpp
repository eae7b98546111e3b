// Reading a frame's tape onto a device (the file's layout: d3d9_frame_tape_format.h). A tape comes from
// a file, so every record is checked before its objects are made or its calls kept: a damaged tape is
// refused with the first fault and where it lies, never drawn from memory it does not hold.
#include "d3d9/d3d9_frame_tape_content.h"

#include "d3d9/d3d9_adapter.h"
#include "d3d9/d3d9_pixels.h"
#include "d3d9/d3d9_shader_format.h"

#include <fstream>
#include <iterator>

using namespace d3d9tape;

namespace {

// The render targets and depth surfaces a tape may make: their pixels are not in the file, so its
// size does not bound them; the device's texture memory does.
uint64_t MaxSurfaceBytes() { return D3D9Adapter().availableTextureMemory; }

// A size and format as error messages show them, such as "640 x 480 format 21". The format stays a
// plain number because a damaged record can hold a value that names no format.
std::string Size(uint32_t width, uint32_t height, uint32_t format) {
    return std::to_string(width) + " x " + std::to_string(height) + " format " + std::to_string(format);
}

// Bytes of one level: row pitch times rows, multiplied in 64 bits so that large sizes from a file
// do not wrap at 32. It serves both as the expected length of a texture's texels and as a target's
// share of the memory limit.
uint64_t SurfaceBytes(D3DFORMAT format, uint32_t width, uint32_t height) {
    return uint64_t{d3d9pixels::RowPitch(format, width)} * d3d9pixels::RowCount(format, height);
}

// The call is copied from the file as raw bytes, so it can hold a value outside the enum. Only the
// four draw calls pass.
bool IsDraw(D3D9Call call) {
    return call == D3D9Call::DrawPrimitive || call == D3D9Call::DrawIndexedPrimitive ||
           call == D3D9Call::DrawPrimitiveUP || call == D3D9Call::DrawIndexedPrimitiveUP;
}

// What a draw from memory reads of its vertex and index bytes; empty when the blocks hold it all.
std::string CheckUserDraw(const D3D9DrawCall& call, size_t vertexBytes, size_t indexBytes) {
    // The vertices the primitives refer to, counted with repeats. For an indexed draw this is the
    // number of indices read.
    const uint64_t references = D3D9VertexReferences(call.type, call.primitiveCount);
    if (call.call != D3D9Call::DrawPrimitiveUP && call.call != D3D9Call::DrawIndexedPrimitiveUP)
        return vertexBytes || indexBytes ? "a draw from buffers carries memory vertices" : "";
    if (call.userStride == 0) return "a draw from memory has no vertex stride";
    // Indexed vertices are counted from the start of the memory block, so those before minIndex
    // must be there too: minIndex 4 with vertexCount 8 needs 12. The sum is made in 64 bits
    // because two large UINTs would wrap to a small one.
    const uint64_t vertices = call.call == D3D9Call::DrawIndexedPrimitiveUP
                                  ? uint64_t{call.minIndex} + call.vertexCount
                                  : references;
    // Dividing the bytes, instead of multiplying the count, cannot overflow, and a partial last
    // vertex does not count: 119 bytes at stride 20 hold 5 vertices, so a draw of 6 is refused.
    if (vertices > vertexBytes / call.userStride) return "memory vertices shorter than the draw";
    if (call.call != D3D9Call::DrawIndexedPrimitiveUP) return "";
    if (call.userIndexFormat != D3DFMT_INDEX16 && call.userIndexFormat != D3DFMT_INDEX32)
        return "memory indices of no index format";
    // An index takes 4 or 2 bytes: 6 references need 24 bytes of 32-bit indices or 12 of 16-bit
    // ones.
    if (references > indexBytes / (call.userIndexFormat == D3DFMT_INDEX32 ? 4 : 2))
        return "memory indices shorter than the draw";
    return "";
}

} // namespace

// Either borrows a surface that exists already (the device's own or a texture's level) or makes a
// new one. Both must end up with the recorded size and format, and only a made one is released
// with the content.
std::string D3D9FrameTape::Content::LoadSurface(Reader& in, IDirect3DDevice9& device) {
    const auto number = in.Get<uint32_t>();
    const auto sort = in.Get<SurfaceSort>();
    const auto container = in.Get<uint32_t>();
    const auto width = in.Get<uint32_t>(), height = in.Get<uint32_t>();
    const auto format = static_cast<D3DFORMAT>(in.Get<uint32_t>());
    // An empty string here does not mean success. Load looks at the reader before the fault and
    // reports the record as cut short; the other loaders rely on this too.
    if (!in.Ok()) return "";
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
        // The texture's record must come before this one. If the number is missing or names
        // another sort of object, surface stays null and is refused below.
        if (auto* texture = Find<IDirect3DTexture9>(container)) surface = texture->Level(0);
        break;
    case SurfaceSort::RenderTarget:
    case SurfaceSort::DepthStencil:
        // The total runs over all target records of the tape and is raised before the surface is
        // made, so many modest targets are stopped as well as one huge one.
        if ((surfaceBytes += SurfaceBytes(format, width, height)) > MaxSurfaceBytes())
            return "its targets need more than " + std::to_string(MaxSurfaceBytes() >> 20) + " MiB";
        own = SUCCEEDED(sort == SurfaceSort::RenderTarget
                            ? device.CreateRenderTarget(width, height, format, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                        &surface, nullptr)
                            : device.CreateDepthStencilSurface(width, height, format, D3DMULTISAMPLE_NONE, 0,
                                                               FALSE, &surface, nullptr));
        break;
    default:
        return "surface " + std::to_string(number) + " of unknown sort " +
               std::to_string(static_cast<int>(sort));
    }
    // A made surface is handed over before it is checked, so that a mismatch below still leaves it
    // to be released by the content's destructor.
    if (own) Keep(number, surface, true);
    if (!surface || surface->Desc().Width != width || surface->Desc().Height != height ||
        surface->Desc().Format != format)
        return "surface " + std::to_string(number) + " (" + Size(width, height, format) + ") cannot be made";
    // A borrowed surface gets its number only after the check and is not owned: releasing it here
    // would drop a reference the tape never took.
    if (!own) Keep(number, surface, false);
    return "";
}

// Makes a texture with a single level, the only one the file holds, and fills it with the recorded
// texels.
std::string D3D9FrameTape::Content::LoadTexture(Reader& in, IDirect3DDevice9& device) {
    const auto number = in.Get<uint32_t>();
    const auto width = in.Get<uint32_t>(), height = in.Get<uint32_t>(), usage = in.Get<uint32_t>();
    const auto format = static_cast<D3DFORMAT>(in.Get<uint32_t>());
    const auto pool = static_cast<D3DPOOL>(in.Get<uint32_t>());
    const std::vector<uint8_t> bits = in.GetBlock();
    if (!in.Ok()) return "";
    const std::string name = "texture " + std::to_string(number) + " (" + Size(width, height, format) + ")";
    // Checked before anything is made: a short record must not make a large texture.
    if (bits.size() != SurfaceBytes(format, width, height)) return name + ": texels of another size";
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device.CreateTexture(width, height, 1, usage, format, pool, &texture, nullptr)))
        return name + " cannot be made";
    // Owned from here on, so the return below does not leak it.
    Keep(number, texture, true);
    IDirect3DSurface9* level = texture->Level(0);
    // The first check used the computed pitch, this one uses the pitch the level really has. The
    // single copy below needs both to agree, or rows would shift and the copy could run past the
    // level.
    if (bits.size() != size_t{level->Pitch()} * d3d9pixels::RowCount(format, height))
        return name + ": texels of another size";
    std::copy(bits.begin(), bits.end(), level->Bits());
    return "";
}

// Both buffer kinds share one record layout; the format is used only for an index buffer. If a
// number comes again, the new buffer takes it over, while the earlier one stays owned and calls
// already loaded keep pointing to it.
std::string D3D9FrameTape::Content::LoadBuffer(Kind kind, Reader& in, IDirect3DDevice9& device) {
    const auto number = in.Get<uint32_t>();
    const auto format = static_cast<D3DFORMAT>(in.Get<uint32_t>());
    const std::vector<uint8_t> bytes = in.GetBlock();
    // An empty buffer is kept as none: its draws read nothing.
    if (!in.Ok() || bytes.empty()) return "";
    const std::string name = "buffer " + std::to_string(number);
    // The device takes the length as a 32-bit UINT, so the cast below would silently cut a longer
    // block.
    if (bytes.size() > UINT32_MAX) return name + " too long";
    IDirect3DBuffer9* buffer = nullptr;
    const auto length = static_cast<UINT>(bytes.size());
    if (kind == Kind::VertexBuffer) {
        IDirect3DVertexBuffer9* vertices = nullptr;
        if (SUCCEEDED(device.CreateVertexBuffer(length, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr)))
            buffer = vertices;
    } else {
        IDirect3DIndexBuffer9* indices = nullptr;
        if (SUCCEEDED(device.CreateIndexBuffer(length, 0, format, D3DPOOL_MANAGED, &indices, nullptr)))
            buffer = indices;
    }
    if (!buffer) return name + " cannot be made";
    // Kept before locking, so that a failed Lock still leaves the buffer to be released.
    Keep(number, buffer, true);
    void* data = nullptr;
    // Offset 0 and size 0 lock the whole buffer.
    if (FAILED(buffer->Lock(0, 0, &data, 0))) return name + " cannot be written";
    std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(data));
    buffer->Unlock();
    return "";
}

std::string D3D9FrameTape::Content::LoadCode(Kind kind, Reader& in, IDirect3DDevice9& device) {
    const auto number = in.Get<uint32_t>();
    const std::vector<uint8_t> block = in.GetBlock();
    if (!in.Ok()) return "";
    // Shorter than one element or token, a record holds nothing to copy, nor an end.
    if (block.size() < (kind == Kind::Declaration ? sizeof(D3DVERTEXELEMENT9) : sizeof(DWORD)))
        return (kind == Kind::Declaration    ? "declaration "
                : kind == Kind::VertexShader ? "vertex shader "
                                             : "pixel shader ") +
               std::to_string(number) + " is empty";
    if (kind == Kind::Declaration) {
        const std::string name = "declaration " + std::to_string(number);
        std::vector<D3DVERTEXELEMENT9> elements(block.size() / sizeof(D3DVERTEXELEMENT9));
        // Copied into a vector of elements because the block is only a run of bytes, with no
        // promise of an element's alignment.
        std::memcpy(elements.data(), block.data(), elements.size() * sizeof(D3DVERTEXELEMENT9));
        // The device reads up to the end marker: it must lie within the record.
        bool ended = false;
        for (const D3DVERTEXELEMENT9& e : elements)
            ended = ended || e.Stream == 0xFF;
        // The division above rounds down, so left-over bytes are caught here: with 8-byte
        // elements, 20 bytes give two elements and 4 bytes over, and the record is refused even if
        // an end marker was found.
        if (block.size() % sizeof(D3DVERTEXELEMENT9) || !ended) return name + " has no end";
        IDirect3DVertexDeclaration9* declaration = nullptr;
        if (FAILED(device.CreateVertexDeclaration(elements.data(), &declaration)))
            return name + " cannot be made";
        Keep(number, declaration, true);
        return "";
    }
    const std::string name =
        (kind == Kind::VertexShader ? "vertex shader " : "pixel shader ") + std::to_string(number);
    std::vector<DWORD> tokens(block.size() / sizeof(DWORD));
    std::memcpy(tokens.data(), block.data(), tokens.size() * sizeof(DWORD));
    // The device reads up to the end token: it must lie within the record.
    const DWORD kindMask = kind == Kind::VertexShader ? 0xFFFE0000u : 0xFFFF0000u;
    // The parser is given the token count, which bounds its search for the end token, and an empty
    // result means it found no usable code. Only then may the code go to the device, which is told
    // no length.
    if (block.size() % sizeof(DWORD) ||
        D3D9ParseShaderCode(tokens.data(), tokens.size(), kindMask, 0xFFFFFFFFu).tokens.empty())
        return name + " is no byte code";
    if (kind == Kind::VertexShader) {
        IDirect3DVertexShader9* shader = nullptr;
        if (FAILED(device.CreateVertexShader(tokens.data(), &shader))) return name + " cannot be made";
        Keep(number, shader, true);
    } else {
        IDirect3DPixelShader9* shader = nullptr;
        if (FAILED(device.CreatePixelShader(tokens.data(), &shader))) return name + " cannot be made";
        Keep(number, shader, true);
    }
    return "";
}

// Hands an object record to its loader. An unknown kind has to end the load, since its length is
// unknown and the next record cannot be found.
std::string D3D9FrameTape::Content::LoadObject(Kind kind, Reader& in, IDirect3DDevice9& device) {
    switch (kind) {
    case Kind::Surface:
        return LoadSurface(in, device);
    case Kind::Texture:
        return LoadTexture(in, device);
    case Kind::VertexBuffer:
    case Kind::IndexBuffer:
        return LoadBuffer(kind, in, device);
    case Kind::Declaration:
    case Kind::VertexShader:
    case Kind::PixelShader:
        return LoadCode(kind, in, device);
    default:
        return "unknown record kind " + std::to_string(static_cast<int>(kind));
    }
}

// Reads a clear, fill or draw into event and checks it. The fields must be read in exactly the
// order they lie in the file. The object pointers put into the event are borrowed from the
// content, which must outlive them.
std::string D3D9FrameTape::Content::LoadCall(Kind kind, Reader& in, Event& event) const {
    event.kind = kind;
    if (kind == Kind::Fill) {
        const auto number = in.Get<uint32_t>();
        event.rects = in.GetBlock();
        event.colour = in.Get<D3DCOLOR>();
        if (!in.Ok()) return "";
        event.surface = Find<IDirect3DSurface9>(number);
        if (!event.surface) return "a fill names no surface";
        // An empty block means the fill has no rectangle; otherwise it must hold exactly one.
        if (!event.rects.empty() && event.rects.size() != sizeof(RECT))
            return "a fill's rectangle has another size";
        return "";
    }
    if (kind == Kind::Clear) {
        // The state is copied as raw bytes, so a change to the layout of D3D9DeviceState changes
        // the file format. Until Resolve has run, its pointer fields hold object numbers and must
        // not be followed.
        event.state = in.Get<D3D9DeviceState>();
        event.rects = in.GetBlock();
        event.flags = in.Get<DWORD>();
        event.colour = in.Get<D3DCOLOR>();
        event.z = in.Get<float>();
        event.stencil = in.Get<DWORD>();
        if (!in.Ok()) return "";
        // A clear may carry several rectangles or none: at 16 bytes each, 48 bytes are three and
        // 40 are refused.
        if (event.rects.size() % sizeof(D3DRECT)) return "a clear's rectangles have another size";
    } else {
        D3D9DrawCall& call = event.call;
        in.GetCall(call);
        event.state = in.Get<D3D9DeviceState>();
        event.userVertices = in.GetBlock();
        event.userIndices = in.GetBlock();
        if (!in.Ok()) return "";
        if (!IsDraw(call.call))
            return "a draw of unknown call " + std::to_string(static_cast<int>(call.call));
        if (std::string fault = CheckUserDraw(call, event.userVertices.size(), event.userIndices.size());
            !fault.empty())
            return fault;
    }
    // The device takes depth ranges within 0 .. 1 only.
    const D3DVIEWPORT9& viewport = event.state.viewport;
    // Written as a negated "within range" so that a NaN, which fails every comparison, is refused
    // as well.
    if (!(viewport.MinZ >= 0 && viewport.MinZ <= 1 && viewport.MaxZ >= 0 && viewport.MaxZ <= 1))
        return "a viewport's depth range lies outside 0 .. 1";
    // Numbers become pointers now, not at replay, so each call is bound to the objects that hold
    // those numbers at this point of the tape.
    return Resolve(event.state) ? "" : "a call names a missing object or one of another sort";
}

std::string D3D9FrameTape::Content::Load(Reader& in, IDirect3DDevice9& device) {
    while (in.Ok() && !in.AtEnd()) {
        // Taken before the kind byte, so messages give the record's start, counted from the start
        // of the file. The header is 20 bytes (8 of magic, three 4-byte fields), so the first
        // record lies at byte 20.
        const size_t at = in.At();
        const auto kind = in.Get<Kind>();
        std::string fault;
        if (kind == Kind::Clear || kind == Kind::Fill || kind == Kind::Draw) {
            Event event;
            fault = LoadCall(kind, in, event);
            if (fault.empty() && in.Ok()) events.push_back(std::move(event));
        } else {
            fault = LoadObject(kind, in, device);
        }
        // Comes before the fault because reads past the end yield zeros and empty blocks, and a
        // fault found in those would mislead.
        if (!in.Ok()) return "the tape ends inside the record at byte " + std::to_string(at);
        if (!fault.empty()) return "record at byte " + std::to_string(at) + ": " + fault;
    }
    return "";
}

std::unique_ptr<D3D9FrameTape> D3D9FrameTape::Load(const std::string& path, IDirect3DDevice9& device,
                                                   std::string* error) {
    auto fail = [&](std::string what) {
        if (error) *error = path + ": " + what;
        return nullptr;
    };
    std::ifstream file(path, std::ios::binary);
    if (!file) return fail("cannot be opened");
    // The whole file is read into memory first, so that the reader can check every length against
    // the bytes that are there.
    Reader in(std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {}));
    char magic[sizeof Magic];
    for (char& c : magic)
        c = in.Get<char>();
    const auto width = in.Get<uint32_t>(), height = in.Get<uint32_t>(), format = in.Get<uint32_t>();
    // One check covers a file too short for the header and one with another magic.
    if (!in.Ok() || std::memcmp(magic, Magic, sizeof Magic) != 0) return fail("not a frame tape");
    const D3DSURFACE_DESC& back = device.ImplicitBackBuffer()->Desc();
    // Back buffer surfaces in the tape stand for the device's own, so size and format must match
    // exactly; nothing is scaled or converted.
    if (width != back.Width || height != back.Height || format != static_cast<uint32_t>(back.Format))
        return fail("drawn on a back buffer of " + Size(width, height, format) + ", the device's is " +
                    Size(back.Width, back.Height, back.Format));
    auto content = std::make_unique<Content>();
    // On a fault, content goes out of scope and releases every object made so far.
    if (std::string fault = content->Load(in, device); !fault.empty()) return fail(fault);
    // Clears a message left in the caller's string by an earlier load.
    if (error) error->clear();
    // The constructor is private, so std::make_unique cannot call it.
    return std::unique_ptr<D3D9FrameTape>(new D3D9FrameTape(std::move(content)));
}
