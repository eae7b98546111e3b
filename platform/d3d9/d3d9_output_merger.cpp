// Depth, stencil, alpha test, blending and target writes for the software rasteriser.
#include "d3d9/d3d9_output_merger.h"

#include "d3d9/d3d9_objects.h"
#include "d3d9/d3d9_pixels.h"
#include "d3d9/d3d9_sampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using d3d9merge::Compare;
using d3d9merge::Depth24;
using d3d9merge::Saturate;
using d3d9merge::ToByte;

// Both formats keep depth in the upper 24 bits of a 32-bit pixel, above a low byte that depth
// writes must preserve. This shared layout is what lets them use the integer and lane paths.
bool IsDepth24(D3DFORMAT format) { return format == D3DFMT_D24S8 || format == D3DFMT_D24X8; }

// The depth a pixel would store, read back: comparisons and writes see the same quantised value,
// so a second pass at the same depth passes an "equal" test.
float StoredDepth(D3DFORMAT format, float z) {
    // A scratch pixel goes through the same helpers as a real depth pixel, so the returned value
    // carries the format's own rounding.
    uint8_t pixel[4] = {};
    d3d9pixels::WriteDepthStencil(format, pixel, D3DCLEAR_ZBUFFER, z, 0);
    return d3d9pixels::ReadDepth(format, pixel);
}

// std::min and std::max, for one pixel and lane by lane for four.
float Min(float a, float b) { return std::min(a, b); }
float Max(float a, float b) { return std::max(a, b); }
#if defined(__SSE2__)
// Picks lane by lane with bit operations, so each mask lane must be all ones or all zeros, as the
// SSE comparisons produce.
D3D9PixelFloats Select(__m128 mask, D3D9PixelFloats yes, D3D9PixelFloats no) {
    return {_mm_or_ps(_mm_and_ps(mask, yes.v), _mm_andnot_ps(mask, no.v))};
}
// Yields b just where b < a, as std::min does. A comparison with NaN is false and keeps a, so
// Min(1, NaN) is 1 and Min(NaN, 1) is NaN on both the scalar and the lane path.
D3D9PixelFloats Min(D3D9PixelFloats a, D3D9PixelFloats b) { return Select(_mm_cmplt_ps(b.v, a.v), b, a); }
// Tests a < b rather than b > a in spirit with std::max: equal or NaN lanes keep a, so four pixels
// blend exactly like one.
D3D9PixelFloats Max(D3D9PixelFloats a, D3D9PixelFloats b) { return Select(_mm_cmplt_ps(a.v, b.v), b, a); }
#endif

// A blend factor for one pixel (Vec = D3D9Vec4) or four (D3D9Vec4Lanes).
template <class Vec> Vec Factor(DWORD factor, const Vec& s, const Vec& d, const D3D9Vec4& constant) {
    using Types = D3D9PixelTypes<Vec>;
    // A plain float or four lanes of 1, depending on Vec; the arithmetic below then reads the same
    // for both.
    const auto one = Types::Spread(1.0f);
    switch (factor) {
    case D3DBLEND_ZERO:
        return Types::Spread(D3D9Vec4{0, 0, 0, 0});
    case D3DBLEND_ONE:
        return Types::Spread(D3D9Vec4{1, 1, 1, 1});
    case D3DBLEND_SRCCOLOR:
        return s;
    case D3DBLEND_INVSRCCOLOR:
        return {one - s.x, one - s.y, one - s.z, one - s.w};
    case D3DBLEND_SRCALPHA:
        return {s.w, s.w, s.w, s.w};
    case D3DBLEND_INVSRCALPHA:
        return {one - s.w, one - s.w, one - s.w, one - s.w};
    case D3DBLEND_DESTALPHA:
        return {d.w, d.w, d.w, d.w};
    case D3DBLEND_INVDESTALPHA:
        return {one - d.w, one - d.w, one - d.w, one - d.w};
    case D3DBLEND_DESTCOLOR:
        return d;
    case D3DBLEND_INVDESTCOLOR:
        return {one - d.x, one - d.y, one - d.z, one - d.w};
    // Colour is limited by the room left in the destination's alpha: source alpha 0.75 over
    // destination alpha 0.75 gives min(0.75, 0.25) = 0.25. The alpha channel's own factor stays 1.
    case D3DBLEND_SRCALPHASAT: {
        const auto f = Min(s.w, one - d.w);
        return {f, f, f, one};
    }
    case D3DBLEND_BLENDFACTOR:
        return Types::Spread(constant);
    case D3DBLEND_INVBLENDFACTOR:
        // The constant is the same for every pixel, so it is inverted once as a scalar and then
        // spread over the lanes.
        return Types::Spread(D3D9Vec4{1 - constant.x, 1 - constant.y, 1 - constant.z, 1 - constant.w});
    // An unrecognised factor acts as ONE, leaving its operand unscaled.
    default:
        return Types::Spread(D3D9Vec4{1, 1, 1, 1});
    }
}

// Joins two operands that the caller has already scaled, or left raw for MIN and MAX. Min and Max
// resolve to the scalar or the lane overload by F. An unrecognised operation adds, and nothing is
// clamped here.
template <class F> F Combine(DWORD operation, F s, F d) {
    switch (operation) {
    case D3DBLENDOP_SUBTRACT:
        return s - d;
    case D3DBLENDOP_REVSUBTRACT:
        return d - s;
    case D3DBLENDOP_MIN:
        return Min(s, d);
    case D3DBLENDOP_MAX:
        return Max(s, d);
    default:
        return s + d;
    }
}

// Decides whether shader colours skip the clamp to 0 .. 1 before blending; a float target may hold
// values outside that range.
bool IsFloatFormat(D3DFORMAT format) {
    return format == D3DFMT_A16B16G16R16F || format == D3DFMT_G16R16F || format == D3DFMT_R32F ||
           format == D3DFMT_A32B32G32R32F || format == D3DFMT_R16F;
}

// Viewport X and Y are unsigned and may lie anywhere; the rectangle is kept in 64 bits until clamped.
int32_t ClampToSize(int64_t value, int64_t size) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, size)); }

} // namespace

// Turns the device state into flags, a clip rectangle and base addresses once per merger, so the
// per-pixel methods need not look at render states. A null, locked or non-colour target returns
// before any state is taken over. The order matters: the depth surface must be settled on before
// the clip rectangle and the fast-path flags, which depend on it.
D3D9OutputMerger::D3D9OutputMerger(const D3D9DeviceState& state, IDirect3DSurface9* target) {
    if (!target || target->IsLocked() || !d3d9pixels::IsColorFormat(target->Desc().Format)) return;
    const auto& rs = state.renderStates;
    target_ = target;
    targetFormat_ = target->Desc().Format;
    floatTarget_ = IsFloatFormat(targetFormat_);
    // Starts as the target's size and shrinks to the overlap with an attached depth surface, so a
    // pixel inside the clip rectangle exists in both.
    int64_t width = target->Desc().Width, height = target->Desc().Height;

    depthTest_ = rs[D3DRS_ZENABLE] != D3DZB_FALSE;
    depthWrite_ = rs[D3DRS_ZWRITEENABLE] != 0;
    stencil_ = rs[D3DRS_STENCILENABLE] != 0;
    IDirect3DSurface9* depth = state.depthStencil;
    // A depth surface is attached just when it is usable and a test needs it. An unused one
    // therefore neither narrows the clip rectangle nor has its pending work forced by the PixelAt
    // call below.
    if (depth && !depth->IsLocked() && d3d9pixels::IsDepthFormat(depth->Desc().Format) &&
        (depthTest_ || stencil_)) {
        depth_ = depth;
        depthFormat_ = depth->Desc().Format;
        width = std::min<int64_t>(width, depth->Desc().Width);
        height = std::min<int64_t>(height, depth->Desc().Height);
        // Stencil operations are dropped for a depth format without stencil bits; the depth test
        // goes on alone.
        stencil_ = stencil_ && d3d9pixels::HasStencil(depthFormat_);
    } else {
        // Without a usable depth surface both tests are switched off and pixels are drawn as if
        // they passed.
        depthTest_ = false;
        stencil_ = false;
    }
    depthFunction_ = rs[D3DRS_ZFUNC];
    minZ_ = state.viewport.MinZ;
    maxZ_ = state.viewport.MaxZ;

    const D3DVIEWPORT9& vp = state.viewport;
    // X and Y are widened before the addition: X = 4294967295 with width 10 would wrap to a right
    // edge of 9 in 32 bits. Right and bottom are exclusive edges.
    int64_t left = vp.X, top = vp.Y, right = int64_t{vp.X} + vp.Width, bottom = int64_t{vp.Y} + vp.Height;
    if (rs[D3DRS_SCISSORTESTENABLE]) {
        // The scissor can only narrow the viewport. Rectangles that do not overlap leave right at
        // or below left, which is an empty area.
        left = std::max<int64_t>(left, state.scissor.left);
        top = std::max<int64_t>(top, state.scissor.top);
        right = std::min<int64_t>(right, state.scissor.right);
        bottom = std::min<int64_t>(bottom, state.scissor.bottom);
    }
    // Clamping makes an off-surface viewport empty: X = 700 and width 100 on a 640-wide target
    // give left = right = 640.
    clipLeft_ = ClampToSize(left, width);
    clipTop_ = ClampToSize(top, height);
    clipRight_ = ClampToSize(right, width);
    clipBottom_ = ClampToSize(bottom, height);

    stencilFunction_ = rs[D3DRS_STENCILFUNC];
    stencilFail_ = rs[D3DRS_STENCILFAIL];
    stencilDepthFail_ = rs[D3DRS_STENCILZFAIL];
    stencilPass_ = rs[D3DRS_STENCILPASS];
    // Stencil values are eight bits wide, so the reference and both masks are cut to the low byte
    // before they are compared or merged.
    stencilReference_ = rs[D3DRS_STENCILREF] & 0xFF;
    stencilMask_ = rs[D3DRS_STENCILMASK] & 0xFF;
    stencilWriteMask_ = rs[D3DRS_STENCILWRITEMASK] & 0xFF;

    alphaTest_ = rs[D3DRS_ALPHATESTENABLE] != 0;
    alphaFunction_ = rs[D3DRS_ALPHAFUNC];
    // The test compares against alpha converted to a byte, so the reference is reduced to the same
    // 0 .. 255 range.
    alphaReference_ = rs[D3DRS_ALPHAREF] & 0xFF;

    blend_ = rs[D3DRS_ALPHABLENDENABLE] != 0;
    sourceBlend_ = rs[D3DRS_SRCBLEND];
    destinationBlend_ = rs[D3DRS_DESTBLEND];
    blendOperation_ = rs[D3DRS_BLENDOP];
    separateAlpha_ = rs[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
    sourceBlendAlpha_ = rs[D3DRS_SRCBLENDALPHA];
    destinationBlendAlpha_ = rs[D3DRS_DESTBLENDALPHA];
    blendOperationAlpha_ = rs[D3DRS_BLENDOPALPHA];
    blendFactor_ = D3D9FromColor(rs[D3DRS_BLENDFACTOR]);
    // Bits 1, 2, 4 and 8 enable red, green, blue and alpha, matching the tests on x, y, z and w in
    // the write methods.
    writeMask_ = rs[D3DRS_COLORWRITEENABLE] & 0xF;

    if (depth_) {
        // PixelAt first settles the surface: held-back draws and a remembered fill reach memory
        // now. Taking the address without that would let a late fill overwrite pixels written
        // through it.
        depthBits_ = depth_->PixelAt(0, 0);
        depthPitch_ = depth_->Pitch();
    }
    targetBits_ = target_->PixelAt(0, 0);
    targetPitch_ = target_->Pitch();
    const bool depth24 = depth_ && IsDepth24(depthFormat_);
    // Marks the case where a 24-bit integer comparison decides the pixel, with no stencil to test
    // or update.
    plainDepth_ = depth24 && depthTest_ && !stencil_;
    // A depth write needs the depth test to be on as well; ZWRITEENABLE alone writes nothing.
    plainDepthWrite_ = depth24 && depthTest_ && depthWrite_;
    halfTarget_ = targetFormat_ == D3DFMT_A16B16G16R16F;
    // True when a colour can be stored without reading the target or dropping a pixel: no alpha
    // test, stencil or blending, and all four channels enabled. Depth must be either the 24-bit
    // layout or not written, because the plain path knows no other depth format.
    plainWrite_ = (targetFormat_ == D3DFMT_A8R8G8B8 || targetFormat_ == D3DFMT_X8R8G8B8 || halfTarget_) &&
                  !alphaTest_ && !stencil_ && !blend_ && writeMask_ == 0xF && (depth24 || !(depthTest_ && depthWrite_));
    // Looser than the plain case: alpha test, blending and a partial write mask are allowed, since
    // WriteFourSlowly does them in lanes. Stencil updates and other depth formats still go pixel
    // by pixel.
    fourWrite_ = (targetFormat_ == D3DFMT_A8R8G8B8 || targetFormat_ == D3DFMT_X8R8G8B8 || halfTarget_) && !stencil_ &&
                 (depth24 || !(depthTest_ && depthWrite_));
}

#if defined(__SSE2__)
namespace {

// Four colours as A16B16G16R16F pixels: red and green, then blue and alpha, in the two halves of each
// pixel's 64 bits; pixels 0 and 1 in first, 2 and 3 in second.
void HalfPixels(const D3D9Vec4Lanes& colours, __m128i& first, __m128i& second) {
    const __m128i red = d3d9merge::Halves(colours.x.v), green = d3d9merge::Halves(colours.y.v),
                  blue = d3d9merge::Halves(colours.z.v);
    // Most shaders write an alpha of one: its half is 0x3C00.
    const bool opaque = _mm_movemask_ps(_mm_cmpeq_ps(colours.w.v, _mm_set1_ps(1.0f))) == 0xF;
    // When all four alphas are exactly 1 the conversion is skipped and the known half is used
    // directly.
    const __m128i alpha = opaque ? _mm_set1_epi32(0x3C00) : d3d9merge::Halves(colours.w.v);
    // Each half sits in the low 16 bits of its lane, so green and alpha move up by 16. In
    // little-endian memory the pixel then reads red, green, blue, alpha.
    const __m128i rg = _mm_or_si128(red, _mm_slli_epi32(green, 16)), ba = _mm_or_si128(blue, _mm_slli_epi32(alpha, 16));
    // Interleaving pairs each pixel's rg with its ba: first becomes rg0, ba0, rg1, ba1, and second
    // holds pixels 2 and 3 in the same way.
    first = _mm_unpacklo_epi32(rg, ba);
    second = _mm_unpackhi_epi32(rg, ba);
}

} // namespace
#endif

// Writes the first count of four pixels by the cheapest path the state allows. It does no depth or
// stencil test, so the pixels passed in must already have passed theirs.
void D3D9OutputMerger::WriteFour(const int32_t* x, const int32_t* y, const float* z, const D3D9Vec4Lanes& colours,
                                 int count) const {
#if defined(__SSE2__)
    if (plainWrite_) {
        for (int i = 0; i < count; ++i)
            WritePlainDepth(x[i], y[i], z[i]);
        // The low count bits select the lanes to store: count = 3 gives mask 7, so lane 3 is left
        // out.
        StoreFour(x, y, colours, (1 << count) - 1);
        return;
    }
    if (fourWrite_) {
        WriteFourSlowly(x, y, z, colours, count);
        return;
    }
#endif
    // The general path unpacks the lanes and sends each pixel through Write on its own.
    const std::array<D3D9Vec4, 4> pixels = D3D9PixelsOf(colours);
    for (int i = 0; i < count; ++i)
        Write(x[i], y[i], z[i], pixels[static_cast<size_t>(i)]);
}

#if defined(__SSE2__)
// Handles pixels x to x + 3 of one row as a block. All four get written in the plain case, so all
// must lie inside the clip rectangle and have passed their tests.
void D3D9OutputMerger::WriteFourInRow(int32_t x, int32_t y, __m128 z, const D3D9Vec4Lanes& colours) const {
    if (!plainWrite_) {
        // The lane path still takes coordinates per pixel; passing true for inRow lets it return
        // to whole-row stores if no pixel is dropped.
        const int32_t xs[4] = {x, x + 1, x + 2, x + 3}, ys[4] = {y, y, y, y};
        alignas(16) float zs[4];
        _mm_store_ps(zs, z);
        if (fourWrite_)
            WriteFourSlowly(xs, ys, zs, colours, 4, true);
        else
            WriteFour(xs, ys, zs, colours, 4);
        return;
    }
    WritePlainDepthsInRow(x, y, z);
    StoreFourInRow(x, y, colours);
}

void D3D9OutputMerger::WritePlainDepthsInRow(int32_t x, int32_t y, __m128 z) const {
    if (!plainDepthWrite_) return;
    auto* depth = reinterpret_cast<__m128i*>(DepthAt(x, y));
    // The low byte of each stored pixel is kept and merged back: new depth 0x123456 over an old
    // 0xABCDEF07 stores 0x12345607.
    const __m128i stencil = _mm_and_si128(_mm_loadu_si128(depth), _mm_set1_epi32(0xFF));
    // Clamped to the viewport's depth range before conversion, as the depth test does, so tested
    // and stored depths agree.
    const __m128i depths = d3d9merge::Depth24Lanes(d3d9merge::ClampLanes(z, minZ_, maxZ_));
    _mm_storeu_si128(depth, _mm_or_si128(_mm_slli_epi32(depths, 8), stencil));
}

void D3D9OutputMerger::StoreFourInRow(int32_t x, int32_t y, const D3D9Vec4Lanes& colours) const {
    if (halfTarget_) {
        // Half-float pixels take 8 bytes, so four of them fill two 16-byte stores; the 8-bit
        // formats need just one. The stores are unaligned because x may start anywhere in the row.
        __m128i first, second;
        HalfPixels(colours, first, second);
        auto* target = reinterpret_cast<__m128i*>(TargetAt(x, y, 8));
        _mm_storeu_si128(target, first);
        _mm_storeu_si128(target + 1, second);
        return;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(TargetAt(x, y, 4)),
                     d3d9merge::PackBgraLanes(colours.x.v, colours.y.v, colours.z.v, colours.w.v,
                                              targetFormat_ == D3DFMT_X8R8G8B8));
}
#endif

#if defined(__SSE2__)
// WriteSlowly of four pixels, lane by lane the same arithmetic.
void D3D9OutputMerger::WriteFourSlowly(const int32_t* x, const int32_t* y, const float* z, D3D9Vec4Lanes colour,
                                       int count, bool inRow) const {
    // One bit per pixel still alive; the alpha test clears bits, and later steps skip those lanes.
    int pass = (1 << count) - 1;
    if (alphaTest_) {
        alignas(16) int32_t alpha[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(alpha), d3d9merge::ByteLanes(colour.w.v));
        for (int i = 0; i < count; ++i)
            if (!Compare<uint32_t>(alphaFunction_, static_cast<uint32_t>(alpha[i]), alphaReference_)) pass &= ~(1 << i);
    }
    // Four side by side that all pass are written as the plain write writes them.
    const bool wholeRow = inRow && pass == 0xF;
    if (wholeRow)
        WritePlainDepthsInRow(x[0], y[0], _mm_loadu_ps(z));
    else
        for (int i = 0; i < count; ++i)
            if (pass >> i & 1) WritePlainDepth(x[i], y[i], z[i]);
    // Comes after the depth writes, so a pass with colour writes masked off still fills the depth
    // buffer.
    if (pass == 0 || writeMask_ == 0) return;
    if (!floatTarget_)
        for (D3D9PixelFloats* channel : {&colour.x, &colour.y, &colour.z, &colour.w})
            channel->v = d3d9merge::SaturateLanes(channel->v);
    const size_t bytes = halfTarget_ ? 8 : 4;
    D3D9Vec4Lanes destination{};
    if ((blend_ || writeMask_ != 0xF) && halfTarget_) {
        // Lanes past count read the first pixel again.
        const uint8_t* pixels[4];
        for (int i = 0; i < 4; ++i)
            pixels[i] = TargetAt(x[i < count ? i : 0], y[i < count ? i : 0], bytes);
        destination = D3D9FromHalf4Lanes(pixels);
    } else if (blend_ || writeMask_ != 0xF) {
        // Lanes past count stay zero; they are blended along with the rest but never stored, as
        // pass has no bit for them.
        std::array<D3D9Vec4, 4> pixels{};
        for (int i = 0; i < count; ++i)
            pixels[static_cast<size_t>(i)] = ReadTarget(TargetAt(x[i], y[i], bytes));
        destination = D3D9LanesOf(pixels);
    }
    D3D9Vec4Lanes out = blend_ ? Blend(colour, destination) : colour;
    // A disabled channel gets its old value back: mask 7 stores new red, green and blue with the
    // target's own alpha. The destination was read above whenever the mask is partial.
    if (!(writeMask_ & 1)) out.x = destination.x;
    if (!(writeMask_ & 2)) out.y = destination.y;
    if (!(writeMask_ & 4)) out.z = destination.z;
    if (!(writeMask_ & 8)) out.w = destination.w;
    if (wholeRow)
        StoreFourInRow(x[0], y[0], out);
    else
        StoreFour(x, y, out, pass);
}

// Converts all four lanes into aligned scratch memory, then copies just the pixels whose bit is
// set in written. Coordinates of unset lanes are not read, so callers may pass fewer than four.
void D3D9OutputMerger::StoreFour(const int32_t* x, const int32_t* y, const D3D9Vec4Lanes& colours, int written) const {
    alignas(16) uint64_t halves[4];
    alignas(16) uint32_t packed[4];
    if (halfTarget_) {
        __m128i first, second;
        HalfPixels(colours, first, second);
        _mm_store_si128(reinterpret_cast<__m128i*>(halves), first);
        _mm_store_si128(reinterpret_cast<__m128i*>(halves + 2), second);
    } else {
        _mm_store_si128(reinterpret_cast<__m128i*>(packed),
                        d3d9merge::PackBgraLanes(colours.x.v, colours.y.v, colours.z.v, colours.w.v,
                                                 targetFormat_ == D3DFMT_X8R8G8B8));
    }
    const size_t bytes = halfTarget_ ? 8 : 4;
    for (int i = 0; i < 4; ++i)
        if (written >> i & 1)
            std::memcpy(TargetAt(x[i], y[i], bytes), halfTarget_ ? static_cast<const void*>(&halves[i]) : &packed[i],
                        bytes);
}
#endif

// Applies one stencil operation to a pixel of the depth surface. The new value is computed over
// the full byte first and the write mask is applied last.
void D3D9OutputMerger::UpdateStencil(uint8_t* pixel, DWORD operation) const {
    if (operation == D3DSTENCILOP_KEEP) return;
    const uint32_t value = d3d9pixels::ReadStencil(depthFormat_, pixel) & 0xFF;
    uint32_t next = value;
    switch (operation) {
    case D3DSTENCILOP_ZERO:
        next = 0;
        break;
    case D3DSTENCILOP_REPLACE:
        next = stencilReference_;
        break;
    case D3DSTENCILOP_INCRSAT:
        // Saturates: 255 stays 255, whereas INCR below wraps it to 0.
        next = std::min<uint32_t>(value + 1, 0xFF);
        break;
    case D3DSTENCILOP_DECRSAT:
        next = value == 0 ? 0 : value - 1;
        break;
    case D3DSTENCILOP_INVERT:
        next = ~value & 0xFF;
        break;
    case D3DSTENCILOP_INCR:
        next = (value + 1) & 0xFF;
        break;
    case D3DSTENCILOP_DECR:
        // Unsigned subtraction wraps 0 to 0xFFFFFFFF, and the mask turns that into 255.
        next = (value - 1) & 0xFF;
        break;
    default:
        return;
    }
    // Bits outside the write mask keep their old value: value 0xA5, next 0x3C and mask 0x0F give
    // 0xAC.
    next = (value & ~stencilWriteMask_) | (next & stencilWriteMask_);
    d3d9pixels::WriteDepthStencil(depthFormat_, pixel, D3DCLEAR_STENCIL, 0.0f, next);
}

// Tests stencil first, then depth, and applies the matching failure operation itself. The pass
// operation is left to WriteSlowly, which runs after the alpha test. It needs an attached depth
// surface.
bool D3D9OutputMerger::TestDepthStencilSlowly(int32_t x, int32_t y, float z) const {
    uint8_t* pixel = depth_->PixelAt(static_cast<UINT>(x), static_cast<UINT>(y));
    if (stencil_) {
        const uint32_t stored = d3d9pixels::ReadStencil(depthFormat_, pixel) & stencilMask_;
        // The reference is the left operand, so LESS passes when the masked reference is below the
        // masked stored value.
        if (!Compare(stencilFunction_, stencilReference_ & stencilMask_, stored)) {
            UpdateStencil(pixel, stencilFail_);
            return false;
        }
    }
    bool depthPasses = true;
    if (depthTest_ && IsDepth24(depthFormat_)) {
        uint32_t stored;
        std::memcpy(&stored, pixel, 4);
        // Compares as 24-bit integers; the shift drops the low byte so stencil contents cannot
        // sway the result.
        depthPasses = Compare(depthFunction_, Depth24(std::clamp(z, minZ_, maxZ_)), stored >> 8);
    } else if (depthTest_) {
        // The incoming depth is rounded to the format before comparing; an unrounded value could
        // fail an EQUAL test against its own earlier write.
        depthPasses = Compare(depthFunction_, StoredDepth(depthFormat_, std::clamp(z, minZ_, maxZ_)),
                              d3d9pixels::ReadDepth(depthFormat_, pixel));
    }
    if (!depthPasses) {
        if (stencil_) UpdateStencil(pixel, stencilDepthFail_);
        return false;
    }
    return true;
}

D3D9Vec4 D3D9OutputMerger::ReadTarget(const uint8_t* pixel) const {
    switch (targetFormat_) {
    case D3DFMT_A8R8G8B8:
        return D3D9FromBgra(pixel, D3D9ByteToFloat(pixel[3]));
    case D3DFMT_X8R8G8B8:
        // The X byte is not alpha, so destination alpha reads as 1 and DESTALPHA factors leave
        // their operand unscaled.
        return D3D9FromBgra(pixel, 1.0f);
    case D3DFMT_A16B16G16R16F:
        return D3D9FromHalf4(pixel);
    default:
        break;
    }
    // Other formats use a texel reader when there is one; the fallback goes through a packed
    // D3DCOLOR with eight bits per channel.
    if (const D3D9TexelReader read = D3D9TexelReaderFor(targetFormat_)) return read(pixel, 0, 0, 0);
    return D3D9FromColor(d3d9pixels::ReadColor(targetFormat_, pixel));
}

void D3D9OutputMerger::WriteTarget(uint8_t* pixel, const D3D9Vec4& c) const {
    switch (targetFormat_) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: {
        const uint32_t packed = d3d9merge::PackBgra(c, targetFormat_ == D3DFMT_X8R8G8B8);
        std::memcpy(pixel, &packed, 4);
        return;
    }
    case D3DFMT_A16B16G16R16F:
        d3d9merge::StoreHalf4(pixel, c);
        return;
    case D3DFMT_G16R16F: {
        const uint16_t h[2] = {d3d9pixels::FloatToHalf(c.x), d3d9pixels::FloatToHalf(c.y)};
        std::memcpy(pixel, h, 4);
        return;
    }
    case D3DFMT_R32F:
        std::memcpy(pixel, &c.x, 4);
        return;
    case D3DFMT_A32B32G32R32F:
        // Copies the vector as it lies in memory, so D3D9Vec4 must stay four consecutive floats in
        // x, y, z, w order.
        std::memcpy(pixel, &c, 16);
        return;
    default:
        // Formats without a case of their own are handed over as packed A8R8G8B8, with x as red, y
        // as green, z as blue and w as alpha.
        d3d9pixels::WriteColor(targetFormat_, pixel,
                               (uint32_t{ToByte(c.w)} << 24) | (uint32_t{ToByte(c.x)} << 16) |
                                   (uint32_t{ToByte(c.y)} << 8) | ToByte(c.z));
    }
}

// Scales source and destination by their factors and combines them per channel. With SRCALPHA and
// INVSRCALPHA, a source red of 1 at alpha 0.25 over 0.5 gives 0.25 + 0.375 = 0.625. The same code
// serves one pixel and four lanes.
template <class Vec> Vec D3D9OutputMerger::Blend(const Vec& s, const Vec& d) const {
    const Vec sf = Factor(sourceBlend_, s, d, blendFactor_), df = Factor(destinationBlend_, s, d, blendFactor_);
    const Vec a = s * sf, b = d * df;
    Vec out{Combine(blendOperation_, a.x, b.x), Combine(blendOperation_, a.y, b.y),
                 Combine(blendOperation_, a.z, b.z), Combine(blendOperation_, a.w, b.w)};
    if (separateAlpha_) {
        // Just the w of each alpha factor is used, so a colour factor such as SRCCOLOR means
        // source alpha here.
        const auto sa = Factor(sourceBlendAlpha_, s, d, blendFactor_).w,
                   da = Factor(destinationBlendAlpha_, s, d, blendFactor_).w;
        out.w = Combine(blendOperationAlpha_, s.w * sa, d.w * da);
    }
    // The colour operation's MIN and MAX ignore the factors.
    if (blendOperation_ == D3DBLENDOP_MIN || blendOperation_ == D3DBLENDOP_MAX) {
        out.x = Combine(blendOperation_, s.x, d.x);
        out.y = Combine(blendOperation_, s.y, d.y);
        out.z = Combine(blendOperation_, s.z, d.z);
        // With separate alpha on, the value computed from the alpha operation above must stand.
        if (!separateAlpha_) out.w = Combine(blendOperation_, s.w, d.w);
    }
    return out;
}

// Finishes one pixel that has already passed TestDepthStencilSlowly or its equivalent: alpha test,
// stencil and depth updates, then colour. A pixel failing the alpha test returns before anything
// is written.
void D3D9OutputMerger::WriteSlowly(int32_t x, int32_t y, float z, D3D9Vec4 colour) const {
    if (alphaTest_ && !Compare<uint32_t>(alphaFunction_, ToByte(colour.w), alphaReference_)) return;
    if (depth_) {
        uint8_t* pixel = depth_->PixelAt(static_cast<UINT>(x), static_cast<UINT>(y));
        // Runs before the depth write, which rereads the pixel and keeps its low byte; loading the
        // pixel earlier would put the old stencil value back.
        if (stencil_) UpdateStencil(pixel, stencilPass_);
        if (depthTest_ && depthWrite_ && IsDepth24(depthFormat_)) {
            uint32_t stored;
            std::memcpy(&stored, pixel, 4);
            stored = (Depth24(std::clamp(z, minZ_, maxZ_)) << 8) | (stored & 0xFFu);
            std::memcpy(pixel, &stored, 4);
        } else if (depthTest_ && depthWrite_) {
            d3d9pixels::WriteDepthStencil(depthFormat_, pixel, D3DCLEAR_ZBUFFER, std::clamp(z, minZ_, maxZ_), 0);
        }
    }
    // Depth and stencil are already updated here, so depth-only passes work with every colour
    // channel masked off.
    if (writeMask_ == 0) return;
    uint8_t* pixel = target_->PixelAt(static_cast<UINT>(x), static_cast<UINT>(y));
    // Unsigned targets hold 0 .. 1: the shader's colour is clamped before it blends.
    if (!floatTarget_)
        colour = {Saturate(colour.x), Saturate(colour.y), Saturate(colour.z), Saturate(colour.w)};
    // The target is read just when blending or a partial mask uses it; otherwise the zero
    // destination never reaches the output.
    const bool needsDestination = blend_ || writeMask_ != 0xF;
    const D3D9Vec4 destination = needsDestination ? ReadTarget(pixel) : D3D9Vec4{};
    D3D9Vec4 out = blend_ ? Blend(colour, destination) : colour;
    if (!(writeMask_ & 1)) out.x = destination.x;
    if (!(writeMask_ & 2)) out.y = destination.y;
    if (!(writeMask_ & 4)) out.z = destination.z;
    if (!(writeMask_ & 8)) out.w = destination.w;
    WriteTarget(pixel, out);
}
