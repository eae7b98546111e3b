// The formation walk table's rows eight slots at a time, for processors with 256-bit registers; the
// table picks them at run time. Every lane rounds the same subtraction, products, sum and square
// root as the four-lane code, so the table holds the same bits either way.
#pragma once

#include <cstddef>

namespace slot_walk_wide {

// Whether this processor runs the eight-lane form.
bool available();

// The walks from every member i to every slot s, row i at out + i * stride; stride is a multiple of 8.
void fill_rows(const float* px, const float* py, const float* sx, const float* sy, size_t stride, float* out);

} // namespace slot_walk_wide
