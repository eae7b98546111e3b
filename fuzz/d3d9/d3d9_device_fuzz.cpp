// Drives the stand-in device, with the software rasteriser drawing on one or two threads, through a call
// sequence the input spells: textures of the formats the engine makes filled from the input, buffers,
// declarations, software shaders, states, viewports and scissors (also outside the target), instancing,
// draws of every kind (indices past the buffer, no vertex buffer, NaN and huge positions), clears,
// locks, copies and presents. The sizes and counts are bounded so that one input takes milliseconds.
//
// The input: a set-up byte (thread count), the back buffer's width and height,
// then operations, each an opcode byte
// and its fields (make-seeds.py writes valid sequences).
#include "fuzz_bytes.h"
#include "fuzz_device.h"

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_pixels.h"
#include "d3d9/d3d9_shader_format.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Names UseShaders turns into shader code. Pick takes a byte modulo the table length, so byte 27
// gives entry 2, raster_quad; adding, removing or moving a name changes what existing inputs mean.
constexpr const char* VertexShaders[] = {"raster_passthrough",
                                         "raster_text",
                                         "raster_quad",
                                         "raster_quad3d",
                                         "raster_quadoutline",
                                         "raster_robustparticle",
                                         "object_fow_animated",
                                         "object_fow_static",
                                         "object_pln_animated",
                                         "object_pln_static",
                                         "object_shd_animated",
                                         "object_shd_static",
                                         "fogofwar_circle",
                                         "sky_cloud",
                                         "sky_color",
                                         "sky_stars",
                                         "terrain_fogofwar",
                                         "terrain_shadow",
                                         "terrain_splatter_above_t1",
                                         "terrain_splatter_above_t2",
                                         "terrain_splatter_above_t3",
                                         "water_crossproduct",
                                         "water_toscene",
                                         "no_such_shader",
                                         ""};
// Picked independently of the vertex shader, so pairs that do not belong together are drawn with
// as well.
constexpr const char* PixelShaders[] = {"raster_notexture",
                                        "raster_simpletexture",
                                        "raster_textureonly",
                                        "raster_alphaonlytexture",
                                        "raster_alphareplicatetexture",
                                        "raster_greytexture",
                                        "raster_redtoall",
                                        "raster_simplesignedtexture",
                                        "raster_textodepth",
                                        "raster_textodepthplusalpha",
                                        "object_nrm_above",
                                        "object_nrm_above_mask",
                                        "object_nrm_below",
                                        "object_nrm_reflect_mask",
                                        "object_ovr_above",
                                        "object_ovr_below_mask",
                                        "object_ovr_reflect",
                                        "sky_color",
                                        "hdr_blend_exposure",
                                        "hdr_combine_pass",
                                        "hdr_combine_pass_notone",
                                        "hdr_downscale4x4",
                                        "hdr_exposure_final",
                                        "hdr_exposure_initial",
                                        "hdr_gauss13_pass",
                                        "hdr_gauss15_pass",
                                        "hdr_high_pass",
                                        "hdr_high_pass_notone",
                                        "terrain_splatter_below_ext",
                                        "terrain_splatter_below_t1",
                                        "terrain_splatter_below_t3",
                                        "terrain_splatter_reflect_ext",
                                        "terrain_splatter_reflect_t2",
                                        "water_crossproduct",
                                        "water_toscene",
                                        "no_such_shader",
                                        ""};
// Block-compressed, integer and floating-point formats are mixed, so the size of a row depends on
// the format picked and code that fills a texture has to ask for it.
constexpr D3DFORMAT TextureFormats[] = {D3DFMT_DXT1,     D3DFMT_DXT3,          D3DFMT_DXT5,
                                        D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8,      D3DFMT_R16F,
                                        D3DFMT_G16R16F,  D3DFMT_A16B16G16R16F, D3DFMT_L8};
constexpr D3DFORMAT DepthFormats[] = {D3DFMT_D24S8, D3DFMT_D16, D3DFMT_D24X8};
// SetState gives the chosen state any StateValue, without checking that the value is legal for
// that state.
constexpr D3DRENDERSTATETYPE RenderStates[] = {D3DRS_ZENABLE,
                                               D3DRS_ZWRITEENABLE,
                                               D3DRS_ZFUNC,
                                               D3DRS_ALPHABLENDENABLE,
                                               D3DRS_SRCBLEND,
                                               D3DRS_DESTBLEND,
                                               D3DRS_BLENDOP,
                                               D3DRS_ALPHATESTENABLE,
                                               D3DRS_ALPHAFUNC,
                                               D3DRS_ALPHAREF,
                                               D3DRS_CULLMODE,
                                               D3DRS_SCISSORTESTENABLE,
                                               D3DRS_COLORWRITEENABLE,
                                               D3DRS_STENCILENABLE,
                                               D3DRS_STENCILFUNC,
                                               D3DRS_STENCILREF,
                                               D3DRS_STENCILMASK,
                                               D3DRS_STENCILWRITEMASK,
                                               D3DRS_STENCILPASS,
                                               D3DRS_STENCILFAIL,
                                               D3DRS_STENCILZFAIL,
                                               D3DRS_FILLMODE,
                                               D3DRS_DEPTHBIAS,
                                               D3DRS_SLOPESCALEDEPTHBIAS,
                                               D3DRS_SEPARATEALPHABLENDENABLE,
                                               D3DRS_SRCBLENDALPHA,
                                               D3DRS_DESTBLENDALPHA,
                                               D3DRS_BLENDFACTOR,
                                               D3DRS_POINTSIZE,
                                               D3DRS_TWOSIDEDSTENCILMODE,
                                               D3DRS_SRGBWRITEENABLE};
constexpr D3DSAMPLERSTATETYPE SamplerStates[] = {
    D3DSAMP_ADDRESSU,  D3DSAMP_ADDRESSV,    D3DSAMP_ADDRESSW,    D3DSAMP_MAGFILTER,  D3DSAMP_MINFILTER,
    D3DSAMP_MIPFILTER, D3DSAMP_BORDERCOLOR, D3DSAMP_MAXMIPLEVEL, D3DSAMP_SRGBTEXTURE};
// Values a position or constant takes that a plain byte pattern rarely gives.
constexpr float SpecialFloats[] = {std::numeric_limits<float>::quiet_NaN(),
                                   std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(),
                                   1e30f,
                                   -1e30f,
                                   3e38f,
                                   0.0f,
                                   1e-40f,
                                   -1.0f,
                                   1.0f,
                                   0.5f,
                                   65536.0f};

// The bounds that keep one input to milliseconds.
constexpr UINT MaxTargetSide = 64;
// The largest power of two MakeTexture picks, 1 << 8, equals this bound, so both ways of choosing
// a side give 1 to 256.
constexpr UINT MaxTextureSide = 256;
// Bounds buffer lengths at 1 to 16384 bytes, and stream offsets at 0 to 16383.
constexpr UINT MaxBufferBytes = 1u << 14;
// Used as a modulus, so a draw asks for at most 511 primitives.
constexpr UINT MaxPrimitives = 512;
// User draws allocate their vertices. At most 63 primitives, as a triangle list of 189 vertices
// with the largest stride of 67, need 12663 bytes.
constexpr UINT MaxUserPrimitives = 64;
// Run stops at whichever comes first: this many operations, MaxDraws draws or the end of the
// input.
constexpr unsigned MaxOperations = 96;
constexpr unsigned MaxDraws = 24;
// Slots for each kind of object. Operations that bind an object pick from Slots + 1 values, where
// the extra value 4 binds nothing.
constexpr size_t Slots = 4;

// The order is part of the input format: Run takes an opcode byte modulo OpCount, so byte 42 gives
// 42 % 27 = 15, Draw. A new operation changes the modulus, and with it the meaning of saved inputs
// and of what the seed script writes. OpCount must stay last.
enum Op : uint8_t {
    MakeTexture,
    MakeVertexBuffer,
    MakeIndexBuffer,
    MakeDeclaration,
    UseShaders,
    SetState,
    SetSampler,
    SetViewport,
    SetScissor,
    SetFrequency,
    SetStream,
    SetIndexBuffer,
    SetTextureStage,
    SetConstants,
    PoisonVertex,
    Draw,
    DrawIndexed,
    DrawUser,
    DrawIndexedUser,
    Clear,
    LockTexture,
    LockBuffer,
    SetTarget,
    MakeDepth,
    Copy,
    Fill,
    Present,
    OpCount
};

// One input byte picks the entry, so a table may have at most 256 entries for all to be reachable.
// With the twelve SpecialFloats, byte 13 gives entry 1, infinity.
template <class T, size_t N> const T& Pick(FuzzBytes& in, const T (&table)[N]) {
    return table[in.Byte() % N];
}

// A state value: mostly small (the enumerations), sometimes any 32 bits.
DWORD StateValue(FuzzBytes& in) {
    // The top bit is a switch: byte 0x05 is the value 5, while a byte from 0x80 up is dropped and
    // the next 32-bit value is used instead.
    const uint8_t small = in.Byte();
    return small & 0x80 ? in.Get<uint32_t>() : small;
}

// Plays one input against one device. Make operations put objects into small slot arrays, later
// operations bind, lock, copy or draw with what the slots hold, and draws use whatever state has
// built up. The slots only borrow: objects_ keeps the reference to each created object until the
// destructor, so refilling a slot never frees an object that may still be bound.
class Session {
public:
    // Members are initialised in the order they are declared, and three of them read a byte, so
    // reordering the declarations would change how an input is read. owner_ needs both sizes and
    // setUp_ first, and device_ needs owner_. Sides run from 1 to 64: byte 64 gives 1 + 64 % 64 =
    // 1. The low bit of setUp_ chooses one or two threads.
    explicit Session(FuzzBytes& in)
        : in_(in), setUp_(in.Byte()), width_(1 + in.Byte() % MaxTargetSide),
          height_(1 + in.Byte() % MaxTargetSide), owner_(width_, height_, 1 + (setUp_ & 1)),
          device_(owner_.Get()) {}
    // The body runs before any member is destroyed, so the objects are released while owner_, and
    // the device it gave, still exist.
    ~Session() {
        for (IUnknown* object : objects_)
            object->Release();
    }

    void Run() {
        // Without a device the input is not played; the destructor then has nothing to release.
        if (!device_) return;
        for (unsigned op = 0; op < MaxOperations && draws_ < MaxDraws && !in_.AtEnd(); ++op)
            Step(static_cast<Op>(in_.Byte() % OpCount));
        // Each played input ends with a present, even when it spells none itself.
        device_->Present(nullptr, nullptr, nullptr, nullptr);
    }

private:
    // Takes over the reference a create call returned, which the destructor gives back. The typed
    // pointer is handed through so that it can go straight into a slot; null is not recorded.
    template <class T> T* Keep(T* object) {
        if (object) objects_.push_back(object);
        return object;
    }
    // Fills size bytes from the input; the rest stays as it was.
    void FillFromInput(void* data, size_t size) {
        // The input gives a 16-bit count first, then the bytes. The count is capped by size, so a
        // count of 500 for a 64-byte area copies no more than 64; callers must pass the true
        // extent of their memory.
        in_.Copy(data, std::min<size_t>(size, in_.Get<uint16_t>()));
    }
    // The sides are signed and taken as they come, so a rectangle may be empty, inverted or
    // outside its surface. The comma expressions fix the reading order: left, top, right, bottom.
    RECT Rect() {
        RECT rect{};
        rect.left = in_.Get<int16_t>(), rect.top = in_.Get<int16_t>();
        rect.right = in_.Get<int16_t>(), rect.bottom = in_.Get<int16_t>();
        return rect;
    }
    // A surface to draw into or copy with: a texture's level, the back buffer, a depth surface or none.
    IDirect3DSurface9* Surface() {
        // With four slots the choice is 0 to 9: 0 to 3 are textures, 4 to 7 depth surfaces, 8 the
        // back buffer and 9 none. Byte 16 gives 6, so depths_[2]. An empty slot also gives null,
        // so callers must accept null, and they do not release the result.
        const uint8_t which = in_.Byte() % (2 * Slots + 2);
        if (which < Slots) return textures_[which] ? textures_[which]->Level(0) : nullptr;
        if (which < 2 * Slots) return depths_[which - Slots];
        return which == 2 * Slots ? device_->ImplicitBackBuffer() : nullptr;
    }
    // How many vertices or indices the primitives consume, which sizes the arrays of user draws.
    // Ten triangles need 30 as a list but 12 as a strip or fan. A strip or fan of zero primitives
    // still counts 1 or 2, so its arrays are not empty.
    UINT PrimitiveReferences(D3DPRIMITIVETYPE type, UINT count) const {
        switch (type) {
        case D3DPT_POINTLIST:
            return count;
        case D3DPT_LINELIST:
            return 2 * count;
        case D3DPT_LINESTRIP:
            return count + 1;
        case D3DPT_TRIANGLELIST:
            return 3 * count;
        default:
            return count + 2;
        }
    }
    // Gives 1 to 6, the range from D3DPT_POINTLIST to D3DPT_TRIANGLEFAN.
    D3DPRIMITIVETYPE Type() { return static_cast<D3DPRIMITIVETYPE>(1 + in_.Byte() % 6); }

    // Carries out one operation, reading its fields as it goes. When a create or lock fails, the
    // fill that would follow is not read, and the next opcode starts at the very next byte.
    void Step(Op op) {
        switch (op) {
        case MakeTexture: {
            // The shape byte packs several choices: bits 0 and 1 make width and height powers of
            // two, bit 2 asks for a render target, and the upper half sets the level count. Shape
            // 0x25 means a power-of-two width, a free height, a render target and 1 + 2 % 3 = 3
            // levels.
            const uint8_t slot = in_.Byte() % Slots, shape = in_.Byte();
            const D3DFORMAT format = Pick(in_, TextureFormats);
            // Powers of two as the engine makes, or any side up to the bound.
            const UINT width = shape & 1 ? 1u << (in_.Byte() % 9) : 1 + in_.Byte() % MaxTextureSide;
            const UINT height = shape & 2 ? 1u << (in_.Byte() % 9) : 1 + in_.Byte() % MaxTextureSide;
            const DWORD usage = shape & 4 ? D3DUSAGE_RENDERTARGET : 0;
            IDirect3DTexture9* texture = nullptr;
            // Direct3D 9 does not allow render targets in the managed pool, so the usage decides
            // the pool.
            if (FAILED(device_->CreateTexture(width, height, 1 + (shape >> 4) % 3, usage, format,
                                              usage ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &texture, nullptr)))
                return;
            textures_[slot] = Keep(texture);
            IDirect3DSurface9* level = texture->Level(0);
            // The size is the pitch times the stored rows, not the height, because one row of a
            // DXT format covers four lines of texels. Only level 0 is filled.
            FillFromInput(level->Bits(), size_t{level->Pitch()} * d3d9pixels::RowCount(format, height));
            return;
        }
        case MakeVertexBuffer:
        case MakeIndexBuffer: {
            const uint8_t slot = in_.Byte() % Slots;
            const UINT length = 1 + in_.Get<uint16_t>() % MaxBufferBytes;
            IDirect3DBuffer9* buffer = nullptr;
            // Each branch keeps the typed pointer in its own slot array and the common base in
            // buffer, so one lock and fill below serves both kinds.
            if (op == MakeVertexBuffer) {
                IDirect3DVertexBuffer9* vertices = nullptr;
                if (FAILED(device_->CreateVertexBuffer(length, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr)))
                    return;
                buffer = vertexBuffers_[slot] = Keep(vertices);
            } else {
                const D3DFORMAT format = in_.Byte() & 1 ? D3DFMT_INDEX32 : D3DFMT_INDEX16;
                IDirect3DIndexBuffer9* indices = nullptr;
                if (FAILED(device_->CreateIndexBuffer(length, 0, format, D3DPOOL_MANAGED, &indices, nullptr)))
                    return;
                buffer = indexBuffers_[slot] = Keep(indices);
            }
            void* data = nullptr;
            // Offset and size 0 lock the whole buffer, so length is the right bound for the fill.
            if (SUCCEEDED(buffer->Lock(0, 0, &data, 0))) {
                FillFromInput(data, length);
                buffer->Unlock();
            }
            return;
        }
        case MakeDeclaration: {
            // Up to seven elements on streams 0 to 2. Offsets are neither aligned nor kept apart,
            // so elements may overlap or reach past the stride. Type 17 is D3DDECLTYPE_UNUSED, so
            // that value occurs too.
            std::vector<D3DVERTEXELEMENT9> elements(in_.Byte() % 8);
            for (D3DVERTEXELEMENT9& e : elements) {
                e.Stream = in_.Byte() % 3;
                e.Offset = in_.Byte();
                e.Type = in_.Byte() % 18;
                e.Method = 0;
                e.Usage = in_.Byte() % 14;
                e.UsageIndex = in_.Byte() % 5;
            }
            // The call below is given no element count, so this end marker is what stops the
            // device reading past the array.
            elements.push_back(D3DDECL_END());
            // A declaration has no slot: it is bound as soon as it is made, and a refused one
            // leaves the former declaration in use.
            IDirect3DVertexDeclaration9* declaration = nullptr;
            if (SUCCEEDED(device_->CreateVertexDeclaration(elements.data(), &declaration)))
                device_->SetVertexDeclaration(Keep(declaration));
            return;
        }
        case UseShaders: {
            // An empty name binds no shader (pre-transformed vertices draw without one).
            const char* vertex = Pick(in_, VertexShaders);
            const char* pixel = Pick(in_, PixelShaders);
            // These stay null when the name is empty or creation fails, and the two set calls
            // below then unbind the former shader instead of leaving it in place.
            IDirect3DVertexShader9* vs = nullptr;
            IDirect3DPixelShader9* ps = nullptr;
            if (*vertex && SUCCEEDED(device_->CreateVertexShader(
                               D3D9MakeShaderCode(D3DVS_VERSION(3, 0), vertex).data(), &vs)))
                Keep(vs);
            if (*pixel && SUCCEEDED(device_->CreatePixelShader(
                              D3D9MakeShaderCode(D3DPS_VERSION(3, 0), pixel).data(), &ps)))
                Keep(ps);
            device_->SetVertexShader(vs);
            device_->SetPixelShader(ps);
            return;
        }
        case SetState: {
            // Read into a variable first, because C++ does not fix the order in which arguments
            // are evaluated, and the same input could otherwise mean different things under
            // different compilers.
            const D3DRENDERSTATETYPE state = Pick(in_, RenderStates);
            device_->SetRenderState(state, StateValue(in_));
            return;
        }
        case SetSampler: {
            const DWORD sampler = in_.Byte() % 5;
            const D3DSAMPLERSTATETYPE type = Pick(in_, SamplerStates);
            device_->SetSamplerState(sampler, type, StateValue(in_));
            return;
        }
        case SetViewport: {
            D3DVIEWPORT9 viewport{};
            // Position and size reach 65535 on a target of at most 64 by 64, and the depth range
            // may be reversed, infinite or NaN.
            viewport.X = in_.Get<uint16_t>(), viewport.Y = in_.Get<uint16_t>();
            viewport.Width = in_.Get<uint16_t>(), viewport.Height = in_.Get<uint16_t>();
            viewport.MinZ = Pick(in_, SpecialFloats), viewport.MaxZ = Pick(in_, SpecialFloats);
            device_->SetViewport(&viewport);
            return;
        }
        case SetScissor: {
            const RECT rect = Rect();
            device_->SetScissorRect(&rect);
            return;
        }
        case SetFrequency: {
            const UINT stream = in_.Byte() % 3;
            const uint8_t setting = in_.Byte();
            // Indexed data drawn a few times, or per-instance data; never many instances.
            const UINT count = setting % 5;
            // Bit 0x40 wins over 0x80. Setting 0x43 is 67, so it means per-instance data with
            // count 67 % 5 = 2; 0x83 is 131, so indexed data with count 1. The count may also be
            // 0.
            const UINT flag = setting & 0x40   ? D3DSTREAMSOURCE_INSTANCEDATA
                              : setting & 0x80 ? D3DSTREAMSOURCE_INDEXEDDATA
                                               : 0;
            device_->SetStreamSourceFreq(stream, flag | count);
            return;
        }
        case SetStream: {
            const UINT stream = in_.Byte() % 3;
            const uint8_t slot = in_.Byte() % (Slots + 1);
            // The offset is not compared with the length of the chosen buffer, and the stride may
            // be 0 or smaller than the declaration needs.
            const UINT offset = in_.Get<uint16_t>() % MaxBufferBytes, stride = in_.Byte();
            device_->SetStreamSource(stream, slot < Slots ? vertexBuffers_[slot] : nullptr, offset, stride);
            return;
        }
        case SetIndexBuffer: {
            const uint8_t slot = in_.Byte() % (Slots + 1);
            // The extra slot value and a slot not yet filled both pass null, which unbinds the
            // index buffer.
            device_->SetIndices(slot < Slots ? indexBuffers_[slot] : nullptr);
            return;
        }
        case SetTextureStage: {
            const DWORD stage = in_.Byte() % 5;
            const uint8_t slot = in_.Byte() % (Slots + 1);
            device_->SetTexture(stage, slot < Slots ? textures_[slot] : nullptr);
            return;
        }
        case SetConstants: {
            const bool pixel = in_.Byte() & 1;
            // The range may run past register 255: start 250 with count 8 ends at 257. The array
            // holds four floats for each register, so it matches count whatever the start.
            const UINT start = in_.Byte(), count = 1 + in_.Byte() % 8;
            std::vector<float> values(4 * count);
            for (float& value : values) {
                // A byte below 16 picks a special value, wrapping after twelve, so 12 gives NaN
                // again. Any other byte is dropped, and the next four bytes are the float itself.
                const uint8_t special = in_.Byte();
                value = special < 16 ? SpecialFloats[special % std::size(SpecialFloats)] : in_.Get<float>();
            }
            if (pixel)
                device_->SetPixelShaderConstantF(start, values.data(), count);
            else
                device_->SetVertexShaderConstantF(start, values.data(), count);
            return;
        }
        case PoisonVertex: {
            IDirect3DVertexBuffer9* buffer = vertexBuffers_[in_.Byte() % Slots];
            const UINT offset = in_.Get<uint16_t>();
            const float value = Pick(in_, SpecialFloats);
            void* data = nullptr;
            // All fields are read before this test, so the operation takes the same number of
            // bytes whether or not the slot is filled.
            if (!buffer || FAILED(buffer->Lock(0, 0, &data, 0))) return;
            // Works in whole floats: offset 10 becomes float 2, at byte 8. Comparing float indices
            // also refuses a cut-off last float: a 10-byte buffer has floats 0 and 1 only, since
            // float 2 would end at byte 12.
            if (offset / 4 < buffer->Length() / 4)
                std::memcpy(static_cast<uint8_t*>(data) + offset / 4 * 4, &value, 4);
            buffer->Unlock();
            return;
        }
        case Draw: {
            // Counted before the call, so a draw the device refuses uses up the draw limit too.
            ++draws_;
            const D3DPRIMITIVETYPE type = Type();
            // The range goes to the device unchecked, also when no vertex buffer is bound.
            const UINT start = in_.Get<uint16_t>(), count = in_.Get<uint16_t>() % MaxPrimitives;
            device_->DrawPrimitive(type, start, count);
            return;
        }
        case DrawIndexed: {
            ++draws_;
            const D3DPRIMITIVETYPE type = Type();
            // The base is signed, so index plus base can be negative. The vertex range passed with
            // it is arbitrary and need not agree with what the index buffer holds.
            const INT base = in_.Get<int16_t>();
            const UINT minIndex = in_.Get<uint16_t>(), vertices = in_.Get<uint16_t>();
            const UINT start = in_.Get<uint16_t>(), count = in_.Get<uint16_t>() % MaxPrimitives;
            device_->DrawIndexedPrimitive(type, base, minIndex, vertices, start, count);
            return;
        }
        case DrawUser:
        case DrawIndexedUser: {
            ++draws_;
            const D3DPRIMITIVETYPE type = Type();
            // The stride is 4 to 67 bytes, often not a multiple of four. Both arrays are sized
            // from these values, so the memory handed over covers what the call may read.
            const UINT count = in_.Byte() % MaxUserPrimitives, stride = 4 + in_.Byte() % 64;
            const UINT references = PrimitiveReferences(type, count);
            if (op == DrawUser) {
                // The vector starts as zeros, so vertices the input does not supply are zero
                // bytes.
                std::vector<uint8_t> vertices(size_t{references} * stride);
                FillFromInput(vertices.data(), vertices.size());
                device_->DrawPrimitiveUP(type, count, vertices.data(), stride);
                return;
            }
            const UINT vertexCount = 1 + in_.Byte();
            std::vector<uint16_t> indices(references);
            FillFromInput(indices.data(), indices.size() * sizeof(uint16_t));
            // Unlike buffer draws, user draws hand over plain memory of exactly vertexCount
            // vertices, so each index is brought into range: index 300 with 16 vertices becomes
            // 12.
            for (uint16_t& index : indices)
                index %= vertexCount;
            std::vector<uint8_t> vertices(size_t{vertexCount} * stride);
            FillFromInput(vertices.data(), vertices.size());
            device_->DrawIndexedPrimitiveUP(type, 0, vertexCount, count, indices.data(), D3DFMT_INDEX16,
                                            vertices.data(), stride);
            return;
        }
        case Clear: {
            // The three bits are D3DCLEAR_TARGET, D3DCLEAR_ZBUFFER and D3DCLEAR_STENCIL, in any
            // combination, including none.
            const DWORD flags = in_.Byte() & 7;
            const uint8_t count = in_.Byte() % 3;
            D3DRECT rects[2]{};
            for (uint8_t i = 0; i < count; ++i) {
                const RECT r = Rect();
                rects[i] = {r.left, r.top, r.right, r.bottom};
            }
            const D3DCOLOR colour = in_.Get<uint32_t>();
            const float z = Pick(in_, SpecialFloats);
            // With no rectangles the pointer must be null as well, and the clear covers the whole
            // viewport. The last byte read is the stencil value.
            device_->Clear(count, count ? rects : nullptr, flags, colour, z, in_.Byte());
            return;
        }
        case LockTexture: {
            IDirect3DTexture9* texture = textures_[in_.Byte() % Slots];
            const bool whole = in_.Byte() & 1;
            const RECT rect = Rect();
            D3DLOCKED_RECT locked{};
            if (!texture || FAILED(texture->LockRect(0, &locked, whole ? nullptr : &rect, 0))) return;
            // Writes the locked rectangle's first row only: its extent is what the lock promised.
            D3DSURFACE_DESC desc{};
            texture->GetLevelDesc(0, &desc);
            const UINT columns = whole ? desc.Width : static_cast<UINT>(rect.right - rect.left);
            // Turns texel columns into bytes for the texture's format. The fill is also capped by
            // the locked pitch, so it cannot run longer than one row.
            const size_t rowBytes = d3d9pixels::RowPitch(desc.Format, columns);
            FillFromInput(locked.pBits, std::min<size_t>(rowBytes, static_cast<size_t>(locked.Pitch)));
            texture->UnlockRect(0);
            return;
        }
        case LockBuffer: {
            const uint8_t which = in_.Byte();
            // Bit 0 chooses the kind and the bits above it the slot: 5 gives indexBuffers_[2]. The
            // casts give both branches the common base type the conditional needs.
            IDirect3DBuffer9* buffer =
                which & 1 ? static_cast<IDirect3DBuffer9*>(indexBuffers_[(which >> 1) % Slots])
                          : static_cast<IDirect3DBuffer9*>(vertexBuffers_[(which >> 1) % Slots]);
            const UINT offset = in_.Get<uint16_t>(), size = in_.Get<uint16_t>();
            const DWORD flags = in_.Byte() & 1 ? D3DLOCK_DISCARD : 0;
            void* data = nullptr;
            if (!buffer || FAILED(buffer->Lock(offset, size, &data, flags))) return;
            const UINT length = buffer->Length();
            // Offset and size 0 lock the whole buffer.
            const UINT locked = offset == 0 && size == 0 ? length : size;
            // With size 0 and a non-zero offset, locked is 0: nothing is written, but the fill's
            // count is still read from the input.
            FillFromInput(data, locked);
            buffer->Unlock();
            return;
        }
        case SetTarget: {
            // Bit 0 chooses depth surface or render target, and the next two bits the target
            // index: 6 means target 3. Surface may return either kind or null, so a colour surface
            // can be offered as the depth surface and the other way round.
            const uint8_t which = in_.Byte();
            IDirect3DSurface9* surface = Surface();
            if (which & 1)
                device_->SetDepthStencilSurface(surface);
            else
                device_->SetRenderTarget((which >> 1) % 4, surface);
            return;
        }
        case MakeDepth: {
            const uint8_t slot = in_.Byte() % Slots;
            // Chosen without regard to the back buffer, so a depth surface may be smaller than the
            // target it is used with.
            const UINT width = 1 + in_.Byte() % MaxTargetSide, height = 1 + in_.Byte() % MaxTargetSide;
            IDirect3DSurface9* surface = nullptr;
            if (SUCCEEDED(device_->CreateDepthStencilSurface(width, height, Pick(in_, DepthFormats),
                                                             D3DMULTISAMPLE_NONE, 0, FALSE, &surface,
                                                             nullptr)))
                depths_[slot] = Keep(surface);
            return;
        }
        case Copy: {
            // 0 copies a rectangle to a point, 1 copies whole surfaces and 2 reads a render target
            // back. Source and destination are picked separately and may be the same surface.
            const uint8_t how = in_.Byte() % 3;
            IDirect3DSurface9* source = Surface();
            IDirect3DSurface9* destination = Surface();
            const RECT rect = Rect();
            // Values in braces are evaluated left to right, so x is read before y.
            const POINT point{in_.Get<int16_t>(), in_.Get<int16_t>()};
            if (!source || !destination) return;
            if (how == 0)
                device_->UpdateSurface(source, &rect, destination, &point);
            else if (how == 1)
                device_->UpdateSurface(source, nullptr, destination, nullptr);
            else
                device_->GetRenderTargetData(source, destination);
            return;
        }
        case Fill: {
            IDirect3DSurface9* surface = Surface();
            const bool whole = in_.Byte() & 1;
            const RECT rect = Rect();
            const D3DCOLOR colour = in_.Get<uint32_t>();
            // The fields are read even when there is no surface, which keeps the following
            // operations at the same place in the input.
            if (surface) device_->ColorFill(surface, whole ? nullptr : &rect, colour);
            return;
        }
        case Present:
            device_->Present(nullptr, nullptr, nullptr, nullptr);
            return;
        // Run's modulo cannot produce this value; the label only completes the enumeration.
        case OpCount:
            return;
        }
    }

    // Held by reference, so the input must outlive the session; each read moves the position that
    // the next field starts from.
    FuzzBytes& in_;
    const uint8_t setUp_;
    const UINT width_, height_;
    FuzzDevice owner_;
    IDirect3DDevice9* device_;
    // The one place that owns references. Objects replaced in a slot stay here until the end, so
    // memory grows with each make operation and is held down by MaxOperations.
    std::vector<IUnknown*> objects_;
    // The slots start as null, which the operations rely on to tell an empty slot from a filled
    // one.
    std::array<IDirect3DTexture9*, Slots> textures_{};
    std::array<IDirect3DSurface9*, Slots> depths_{};
    std::array<IDirect3DVertexBuffer9*, Slots> vertexBuffers_{};
    std::array<IDirect3DIndexBuffer9*, Slots> indexBuffers_{};
    unsigned draws_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in(data, size);
    // The session is a temporary, destroyed at the end of this statement, so its objects and
    // device owner are gone before the next input and while the input reader still exists.
    Session(in).Run();
    return 0;
}
