// Pixels of one triangle that passed the depth and stencil tests, shaded four at a time by a pixel
// shader's four-wide form and then written in the order they came. Within a triangle no pixel comes
// twice, so holding up to three pixels back changes nothing; the batch is flushed before the next
// triangle.
#pragma once

#include "d3d9/d3d9_lanes.h"
#include "d3d9/d3d9_output_merger.h"
#include "d3d9/d3d9_triangles.h"

#include <cstdint>

class D3D9PixelBatch {
public:
    D3D9PixelBatch(const D3D9OutputMerger& merger, const D3D9PixelContext& context, const D3D9PixelShaderEntry& shader,
                   uint32_t varyings)
        : merger_(merger), context_(context), shade_(shader.lanes) {
        // Only the components the shader reads are interpolated.
        for (uint32_t k = 0; k < varyings && k < D3D9VaryingCount; ++k)
            for (uint32_t c = 0; c < 4; ++c)
                if (shader.reads >> (4 * k + c) & 1) {
                    components_[componentCount_] = {k, c};
                    D3D9Vec4Lanes& lanes = lanes_[k];
                    out_[componentCount_++] = c == 0 ? &lanes.x : c == 1 ? &lanes.y : c == 2 ? &lanes.z : &lanes.w;
                }
    }
    // It points into itself.
    D3D9PixelBatch(const D3D9PixelBatch&) = delete;
    D3D9PixelBatch& operator=(const D3D9PixelBatch&) = delete;

    // The triangle the next pixels belong to; its values are spread over the lanes once.
    void Begin(const D3D9Triangle& t) {
        for (size_t corner = 0; corner < 3; ++corner) {
            inverseW_[corner] = D3D9PixelFloats::All(t.inverseW[corner]);
            for (uint32_t i = 0; i < componentCount_; ++i) {
                const D3D9Vec4& v = t.varyings[corner][components_[i].varying];
                const float value[4] = {v.x, v.y, v.z, v.w};
                corners_[corner][i] = D3D9PixelFloats::All(value[components_[i].component]);
            }
        }
    }

    void Add(int32_t x, int32_t y, float z, float w0, float w1, float w2) {
        x_[count_] = x;
        y_[count_] = y;
        z_[count_] = z;
        w0_[count_] = w0;
        w1_[count_] = w1;
        w2_[count_] = w2;
        if (++count_ == 4) Flush();
    }

#if defined(__SSE2__)
    // The pixels x .. x + 3 of row y, all to be written: shaded together at once, whatever is held.
    void AddFour(int32_t x, int32_t y, D3D9PixelFloats z, D3D9PixelFloats w0, D3D9PixelFloats w1,
                 D3D9PixelFloats w2) {
        merger_.WriteFourInRow(x, y, z.v, Shade(w0, w1, w2));
    }
#endif

    // Shades and writes the pixels held; lanes past them repeat the first pixel and are not written.
    void Flush() {
        if (count_ == 0) return;
        for (int i = count_; i < 4; ++i) {
            w0_[i] = w0_[0];
            w1_[i] = w1_[0];
            w2_[i] = w2_[0];
        }
        merger_.WriteFour(x_, y_, z_, Shade(D3D9PixelFloats::Of(w0_), D3D9PixelFloats::Of(w1_), D3D9PixelFloats::Of(w2_)),
                          count_);
        count_ = 0;
    }

private:
    struct Component {
        uint32_t varying, component;
    };

    D3D9Vec4Lanes Shade(D3D9PixelFloats w0, D3D9PixelFloats w1, D3D9PixelFloats w2) {
        // As the one-pixel loop: the sums in the same order, each lane its own pixel.
        const D3D9PixelFloats w =
            D3D9PixelFloats::All(1.0f) / (w0 * inverseW_[0] + w1 * inverseW_[1] + w2 * inverseW_[2]);
        for (uint32_t i = 0; i < componentCount_; ++i)
            *out_[i] = (corners_[0][i] * w0 + corners_[1][i] * w1 + corners_[2][i] * w2) * w;
        return shade_(context_, lanes_);
    }

    const D3D9OutputMerger& merger_;
    const D3D9PixelContext& context_;
    D3D9PixelShaderLanesFunction shade_;
    Component components_[4 * D3D9VaryingCount] = {};
    D3D9PixelFloats* out_[4 * D3D9VaryingCount] = {};
    uint32_t componentCount_ = 0;
    int count_ = 0;
    D3D9PixelFloats inverseW_[3];
    D3D9PixelFloats corners_[3][4 * D3D9VaryingCount];
    // Components the shader does not read stay zero.
    D3D9VaryingLanes lanes_{};
    int32_t x_[4] = {}, y_[4] = {};
    float z_[4] = {}, w0_[4] = {}, w1_[4] = {}, w2_[4] = {};
};
