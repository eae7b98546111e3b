// The software shaders: C++ functions that stand for the shader files' byte code, found by the
// implementation name a file carries (SHADERS.md).
#pragma once

#include "d3d9/d3d9_types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct D3D9Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

#if defined(__SSE2__)
// The four lanes at once: each lane's sum or product is the scalar one, so results do not change.
inline __m128 D3D9Lanes(const D3D9Vec4& a) { return _mm_loadu_ps(&a.x); }
inline D3D9Vec4 D3D9FromLanes(__m128 lanes) {
    D3D9Vec4 out;
    _mm_storeu_ps(&out.x, lanes);
    return out;
}
inline D3D9Vec4 operator+(D3D9Vec4 a, D3D9Vec4 b) { return D3D9FromLanes(_mm_add_ps(D3D9Lanes(a), D3D9Lanes(b))); }
inline D3D9Vec4 operator-(D3D9Vec4 a, D3D9Vec4 b) { return D3D9FromLanes(_mm_sub_ps(D3D9Lanes(a), D3D9Lanes(b))); }
inline D3D9Vec4 operator*(D3D9Vec4 a, D3D9Vec4 b) { return D3D9FromLanes(_mm_mul_ps(D3D9Lanes(a), D3D9Lanes(b))); }
inline D3D9Vec4 operator*(D3D9Vec4 a, float s) { return D3D9FromLanes(_mm_mul_ps(D3D9Lanes(a), _mm_set1_ps(s))); }
#else
inline D3D9Vec4 operator+(D3D9Vec4 a, D3D9Vec4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline D3D9Vec4 operator-(D3D9Vec4 a, D3D9Vec4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline D3D9Vec4 operator*(D3D9Vec4 a, D3D9Vec4 b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
inline D3D9Vec4 operator*(D3D9Vec4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
#endif
inline float Dot3(D3D9Vec4 a, D3D9Vec4 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Dot4(D3D9Vec4 a, D3D9Vec4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// The vertex inputs a shader reads, by meaning; the declaration decides where each comes from.
// Inputs the declaration lacks read (0, 0, 0, 1).
enum class D3D9Input : uint8_t {
    Position,
    Normal,
    TexCoord0,
    TexCoord1,
    TexCoord2,
    BlendIndices,
    BlendWeight,
    InstanceIndex, // BLENDINDICES1: the per-instance number of the instanced draws
    Color,
    Position1,
    Position2,
    Depth0,
    Depth1,
    Weights0, // COLOR1 .. COLOR4: the terrain's sixteen layer bytes
    Weights1,
    Weights2,
    Weights3,
    Count
};
constexpr size_t D3D9InputCount = static_cast<size_t>(D3D9Input::Count);

struct D3D9VertexInput {
    std::array<D3D9Vec4, D3D9InputCount> inputs;
    const D3D9Vec4& operator[](D3D9Input input) const { return inputs[static_cast<size_t>(input)]; }
};

// Values a vertex shader hands to the pixel shader, interpolated with perspective.
constexpr size_t D3D9VaryingCount = 4;

struct D3D9VertexOutput {
    D3D9Vec4 position; // clip space
    std::array<D3D9Vec4, D3D9VaryingCount> varyings;
};

// The constant registers a shader reads; a register number past the file reads (0, 0, 0, 0), so
// a shader that indexes by instance data cannot read outside them.
class D3D9Registers {
public:
    D3D9Registers(const std::array<float, 4>* registers, size_t count) : registers_(registers), count_(count) {}
    D3D9Vec4 operator[](size_t index) const {
        if (index >= count_) return {};
        const std::array<float, 4>& r = registers_[index];
        return {r[0], r[1], r[2], r[3]};
    }
    // The register a float names, as shaders index: truncated; negative or NaN read nothing.
    D3D9Vec4 At(float index) const {
        if (!(index >= 0.0f) || index >= static_cast<float>(count_)) return {};
        return (*this)[static_cast<size_t>(index)];
    }

private:
    const std::array<float, 4>* registers_;
    size_t count_;
};

class D3D9Sampler;

struct D3D9PixelContext {
    static constexpr size_t SamplerCount = 4;
    std::array<const D3D9Sampler*, SamplerCount> samplers{};
    D3D9Registers constants{nullptr, 0};
};

using D3D9VertexShaderFunction = void (*)(const D3D9VertexInput& in, const D3D9Registers& c, D3D9VertexOutput& out);
using D3D9PixelShaderFunction = D3D9Vec4 (*)(const D3D9PixelContext& context,
                                             const std::array<D3D9Vec4, D3D9VaryingCount>& varyings);

struct D3D9VertexShaderEntry {
    const char* name;
    D3D9VertexShaderFunction function;
    // How many varyings it writes: only those are interpolated.
    uint32_t varyings;
};

// The same shader for four pixels at once (d3d9_lanes.h): lane i of every value is pixel i, and each
// lane's result is the bytes the one-pixel function gives.
struct D3D9Vec4Lanes;
struct D3D9VaryingLanes;
using D3D9PixelShaderLanesFunction = D3D9Vec4Lanes (*)(const D3D9PixelContext& context,
                                                       const D3D9VaryingLanes& varyings);

// The varying components a pixel shader reads: bit 4 k + c for component c (x, y, z, w) of varying k.
constexpr uint16_t D3D9ReadsAll = 0xFFFF;
constexpr uint16_t D3D9Reads(size_t varying, uint16_t components) {
    return static_cast<uint16_t>(components << (4 * varying));
}
constexpr uint16_t D3D9X = 1, D3D9XY = 3, D3D9XYZ = 7, D3D9XYZW = 15;

struct D3D9PixelShaderEntry {
    const char* name;
    D3D9PixelShaderFunction function;
    // Null where the shader has no four-wide form.
    D3D9PixelShaderLanesFunction lanes = nullptr;
    // The four-wide form is handed only these components interpolated (the others read zero).
    uint16_t reads = D3D9ReadsAll;
};

// Null for a name no function stands for.
D3D9_API const D3D9VertexShaderEntry* D3D9FindVertexShader(std::string_view name);
D3D9_API const D3D9PixelShaderEntry* D3D9FindPixelShader(std::string_view name);
