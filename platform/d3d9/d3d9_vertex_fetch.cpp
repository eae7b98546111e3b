// Vertex element decoding for the software rasteriser.
#include "d3d9/d3d9_vertex_fetch.h"

#include "d3d9/d3d9_objects.h"
#include "d3d9/d3d9_pixels.h"

#include <algorithm>
#include <cstring>

namespace {

// Marks an element with no shader input. The constructor drops such elements, so this value never
// reaches Fetch as an array index.
constexpr uint8_t NoInput = 0xFF;

uint8_t InputOf(BYTE usage, BYTE index) {
    auto slot = [](D3D9Input input) { return static_cast<uint8_t>(input); };
    switch (usage) {
    case D3DDECLUSAGE_POSITION:
    // Transformed and untransformed positions share a slot. If a declaration has two elements for
    // one slot, Fetch lets the later one win.
    case D3DDECLUSAGE_POSITIONT:
        return index == 0   ? slot(D3D9Input::Position)
               : index == 1 ? slot(D3D9Input::Position1)
               : index == 2 ? slot(D3D9Input::Position2)
                            : NoInput;
    case D3DDECLUSAGE_DEPTH:
        return index == 0 ? slot(D3D9Input::Depth0) : index == 1 ? slot(D3D9Input::Depth1) : NoInput;
    case D3DDECLUSAGE_NORMAL:
        return index == 0 ? slot(D3D9Input::Normal) : NoInput;
    case D3DDECLUSAGE_TEXCOORD:
        return index == 0   ? slot(D3D9Input::TexCoord0)
               : index == 1 ? slot(D3D9Input::TexCoord1)
               : index == 2 ? slot(D3D9Input::TexCoord2)
                            : NoInput;
    case D3DDECLUSAGE_BLENDINDICES:
        // The second set of blend indices feeds the instance index input.
        return index == 0 ? slot(D3D9Input::BlendIndices) : index == 1 ? slot(D3D9Input::InstanceIndex) : NoInput;
    case D3DDECLUSAGE_BLENDWEIGHT:
        return index == 0 ? slot(D3D9Input::BlendWeight) : NoInput;
    case D3DDECLUSAGE_COLOR:
        // Colours 1 to 4 go to four consecutive slots, colour 3 to Weights0 + 2, so the
        // enumerators after Weights0 must stay in sequence.
        return index == 0 ? slot(D3D9Input::Color)
               : index <= 4 ? static_cast<uint8_t>(slot(D3D9Input::Weights0) + index - 1)
                            : NoInput;
    default:
        return NoInput;
    }
}

// Zero means the type is not supported, and the constructor then drops the element. Fetch checks
// bounds with this size, so it must equal the number of bytes Decode reads for the type.
size_t TypeSize(BYTE type) {
    switch (type) {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_UBYTE4N:
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_FLOAT16_2:
        return 4;
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_SHORT4N:
    case D3DDECLTYPE_USHORT4N:
    case D3DDECLTYPE_FLOAT16_4:
        return 8;
    case D3DDECLTYPE_FLOAT3:
        return 12;
    case D3DDECLTYPE_FLOAT4:
        return 16;
    default:
        return 0;
    }
}

D3D9Vec4 Decode(BYTE type, const uint8_t* p) {
    // Components the type does not supply keep these values: a FLOAT2 of (3, 4) becomes (3, 4, 0,
    // 1).
    float f[4] = {0, 0, 0, 1};
    int16_t s[4];
    uint16_t u[4];
    switch (type) {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_FLOAT3:
    case D3DDECLTYPE_FLOAT4:
        // The four float types are 4 to 16 bytes long, so the copy fits f and leaves the remaining
        // defaults alone.
        std::memcpy(f, p, TypeSize(type));
        break;
    case D3DDECLTYPE_D3DCOLOR:
        // A D3DCOLOR lies in memory as blue, green, red, alpha, so red and blue trade places here.
        f[0] = p[2] / 255.0f;
        f[1] = p[1] / 255.0f;
        f[2] = p[0] / 255.0f;
        f[3] = p[3] / 255.0f;
        break;
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_UBYTE4N: {
        // Plain UBYTE4 keeps whole numbers from 0 to 255, as blend indices need; the N form is
        // scaled to 0 to 1.
        const float scale = type == D3DDECLTYPE_UBYTE4 ? 1.0f : 1.0f / 255.0f;
        for (int i = 0; i < 4; ++i)
            f[i] = p[i] * scale;
        break;
    }
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_SHORT4N: {
        const int n = type == D3DDECLTYPE_SHORT2 || type == D3DDECLTYPE_SHORT2N ? 2 : 4;
        const bool normalised = type == D3DDECLTYPE_SHORT2N || type == D3DDECLTYPE_SHORT4N;
        std::memcpy(s, p, 2 * n);
        // Dividing by 32767 takes -32768 slightly below -1, hence the clamp.
        for (int i = 0; i < n; ++i)
            f[i] = normalised ? std::max(s[i] / 32767.0f, -1.0f) : static_cast<float>(s[i]);
        break;
    }
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_USHORT4N: {
        const int n = type == D3DDECLTYPE_USHORT2N ? 2 : 4;
        std::memcpy(u, p, 2 * n);
        for (int i = 0; i < n; ++i)
            f[i] = u[i] / 65535.0f;
        break;
    }
    case D3DDECLTYPE_FLOAT16_2:
    case D3DDECLTYPE_FLOAT16_4: {
        const int n = type == D3DDECLTYPE_FLOAT16_2 ? 2 : 4;
        std::memcpy(u, p, 2 * n);
        for (int i = 0; i < n; ++i)
            f[i] = d3d9pixels::HalfToFloat(u[i]);
        break;
    }
    default:
        break;
    }
    return {f[0], f[1], f[2], f[3]};
}

} // namespace

// Resolves the declaration once, so that Fetch only has to compute addresses. The elements hold
// raw pointers into the buffers or the user's memory, which must stay in place for as long as
// Fetch is called.
D3D9VertexFetch::D3D9VertexFetch(const D3D9DrawCall& call, const D3D9DeviceState& state, const void* userVertices,
                                 size_t userVertexBytes) {
    const bool user = call.call == D3D9Call::DrawPrimitiveUP || call.call == D3D9Call::DrawIndexedPrimitiveUP;
    // Set before the early return below, so InstanceCount is right even without a declaration.
    instances_ = D3D9InstanceCount(call, state);
    const bool instanced = call.call == D3D9Call::DrawIndexedPrimitive &&
                           (state.streams[0].frequency & D3DSTREAMSOURCE_INDEXEDDATA) != 0;
    if (!state.declaration) return;
    for (const D3DVERTEXELEMENT9& e : state.declaration->Elements()) {
        // Stream 0xFF is the declaration's end marker.
        if (e.Stream == 0xFF) break;
        const uint8_t input = InputOf(e.Usage, e.UsageIndex);
        // The stream test also protects the index into state.streams below.
        if (input == NoInput || TypeSize(e.Type) == 0 || e.Stream >= D3D9DeviceState::StreamCount) continue;
        Element element{nullptr, 0, e.Offset, 0, e.Type, input, 0};
        if (user) {
            // An UP draw has a single block of vertex memory, which stands in for stream 0.
            // Elements of other streams are left out and read the default.
            if (e.Stream != 0) continue;
            element.data = static_cast<const uint8_t*>(userVertices);
            element.size = userVertexBytes;
            element.stride = call.userStride;
        } else {
            const D3D9StreamBinding& stream = state.streams[e.Stream];
            // An element without a readable buffer is dropped rather than failing the draw; its
            // input keeps the default from Fetch.
            if (!stream.buffer || stream.buffer->IsLocked()) continue;
            element.data = stream.buffer->Bytes().data();
            element.size = stream.buffer->Bytes().size();
            element.offset += stream.offset;
            element.stride = stream.stride;
            // The mask removes the two flag bits from the frequency. A divisor of zero is raised
            // to 1, because zero in Element means per vertex.
            if (instanced && (stream.frequency & D3DSTREAMSOURCE_INSTANCEDATA))
                element.divisor = std::max<UINT>(stream.frequency & 0x3FFFFFFFu, 1);
        }
        elements_.push_back(element);
    }
}

uint32_t D3D9InstanceCount(const D3D9DrawCall& call, const D3D9DeviceState& state) {
    const UINT frequency = state.streams[0].frequency;
    if (call.call != D3D9Call::DrawIndexedPrimitive || !(frequency & D3DSTREAMSOURCE_INDEXEDDATA)) return 1;
    // A count of 0 still draws one instance, and a count of 5000 is cut to 4096.
    return std::clamp<uint32_t>(frequency & 0x3FFFFFFFu, 1, D3D9VertexFetch::MaxInstances);
}

void D3D9VertexFetch::Fetch(uint32_t vertex, uint32_t instance, D3D9VertexInput& in) const {
    // Filling everything first gives the skipped elements their default and clears what the
    // previous vertex left in a reused in.
    in.inputs.fill(D3D9Vec4{0, 0, 0, 1});
    for (const Element& e : elements_) {
        // With a divisor of 2, instances 4 and 5 both read element 2.
        const uint64_t index = e.divisor ? instance / e.divisor : vertex;
        // The 64-bit index keeps a large vertex number times the stride from wrapping before the
        // bounds test. A stride of 0 gives every vertex the same element.
        const uint64_t start = e.offset + index * e.stride;
        const size_t bytes = TypeSize(e.type);
        // The whole element must fit. In a 100-byte buffer with stride 32 and offset 12, a FLOAT3
        // of vertex 2 ends at byte 88 and is read, while vertex 3 would start at 108 and is
        // skipped.
        if (!e.data || start + bytes > e.size) continue;
        in.inputs[e.input] = Decode(e.type, e.data + start);
    }
}

void D3D9VertexNumbers(const D3D9DrawCall& call, const D3D9DeviceState& state, const void* userIndices,
                       uint64_t references, std::vector<uint32_t>& numbers) {
    // References not reached or rejected below keep this marker.
    numbers.assign(references, D3D9NoVertex);
    auto put = [&](uint64_t i, int64_t vertex) {
        // Takes a signed 64-bit number so that a negative base vertex shows up as out of range
        // instead of wrapping. The marker value itself is refused as a vertex number.
        if (vertex >= 0 && vertex < int64_t{D3D9NoVertex}) numbers[i] = static_cast<uint32_t>(vertex);
    };
    if (call.call != D3D9Call::DrawIndexedPrimitive && call.call != D3D9Call::DrawIndexedPrimitiveUP) {
        for (uint64_t i = 0; i < references; ++i)
            put(i, int64_t{call.baseVertex} + static_cast<int64_t>(i));
        return;
    }
    const uint8_t* data = nullptr;
    uint64_t bytes = 0;
    bool wide = false;
    if (call.call == D3D9Call::DrawIndexedPrimitiveUP) {
        wide = call.userIndexFormat == D3DFMT_INDEX32;
        data = static_cast<const uint8_t*>(userIndices);
        // No size comes with user indices, so it is derived from the draw: the caller's memory
        // must hold this many.
        bytes = references * (wide ? 4 : 2);
    } else if (state.indices && !state.indices->IsLocked()) {
        wide = state.indices->Format() == D3DFMT_INDEX32;
        data = state.indices->Bytes().data();
        bytes = state.indices->Bytes().size();
    }
    const uint64_t size = wide ? 4 : 2;
    // Without readable indices data is null, the loop does not run, and all references stay
    // D3D9NoVertex.
    for (uint64_t i = 0; i < references && data; ++i) {
        const uint64_t at = (uint64_t{call.startIndex} + i) * size;
        // Later references lie still farther on, so the first one past the end finishes the loop.
        if (at + size > bytes) break;
        uint32_t index = 0;
        if (wide) {
            std::memcpy(&index, data + at, 4);
        } else {
            uint16_t narrow;
            std::memcpy(&narrow, data + at, 2);
            index = narrow;
        }
        // The sum is formed in 64 bits: index 5 with base vertex -8 gives -3, which put rejects.
        put(i, int64_t{index} + call.baseVertex);
    }
}
