// Deterministic float mathematics: trigonometry, powers, exponentials and logarithms that give the
// same bits on every processor.
//
// The C library picks its implementations of sinf, powf and friends by processor features at run
// time, so lockstep peers could disagree. These functions use only IEEE basic operations (+, -, *,
// /, square root) in double precision with fixed polynomials and exact scaling, so every peer
// running the same binary computes the same float. Results are within one unit in the last place
// of the exact value over the ranges the tests cover; arguments of sine, cosine and tangent above
// 2^20 radians stay deterministic but lose accuracy (their reduction uses a fixed-length pi).
#pragma once

namespace stx::det {

float Sin(float radians);
float Cos(float radians);
float Tan(float radians);
float Asin(float x); // NaN outside -1 .. 1
float Acos(float x); // NaN outside -1 .. 1
float Atan(float x);
float Atan2(float y, float x);
float Exp(float x);
float Log(float x); // natural logarithm; -inf at 0, NaN below
float Log10(float x);
float Pow(float base, float exponent);

} // namespace stx::det
