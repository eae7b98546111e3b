// The library's math table: angles in degrees, trigonometry through the deterministic module.
#include "script/library_registry.h"
#include "script/state.h"

#include "stx/det_math.h"

#include <algorithm>
#include <cmath>

namespace {

// Registers the script functions for numbers, nearly all taking float arguments and pushing one
// float. Plain functions of one float are turned into script functions by templates, which take
// them as template arguments because a table entry holds only a bare function pointer. Angles are
// converted to radians on the way in and back to degrees on the way out.
constexpr float degreesToRadians = 0.017453292f;
constexpr float radiansToDegrees = 57.295776f;

using FloatFunction = float (*)(float);

// Slots count from 0 here, while ToNumber counts from 1.
float Argument(LuaState* state, int slot) {
    return LuaLibraryNumber(*state, slot);
}

int PushNumberOrNil(LuaState* state, float value) {
    if (std::isnan(value))
        state->PushNil();
    else
        state->PushNumber(value);
    return 1;
}

template <FloatFunction f> int OneNumber(LuaState* state) {
    state->CheckArgCount(1, 1);
    state->PushNumber(f(Argument(state, 0)));
    return 1;
}

// Trigonometry of an angle in degrees. Only tan turns a result that is not a number into nil;
// sine and cosine of NaN or an infinity stay numbers.
template <FloatFunction f, bool nilForNaN> int OfDegrees(LuaState* state) {
    state->CheckArgCount(1, 1);
    // For sin of 30 the product is about 0.5236 radians, giving about 0.5.
    float result = f(Argument(state, 0) * degreesToRadians);
    if (nilForNaN) return PushNumberOrNil(state, result);
    state->PushNumber(result);
    return 1;
}

// Inverse trigonometry in degrees; nil outside the domain.
template <FloatFunction f> int ToDegrees(LuaState* state) {
    state->CheckArgCount(1, 1);
    // NaN times the factor is still NaN, so the nil test works after the conversion: asin of 2
    // gives nil, asin of 1 about 90.
    return PushNumberOrNil(state, f(Argument(state, 0)) * radiansToDegrees);
}

float Abs(float x) {
    return std::fabs(x);
}
float Ceil(float x) {
    return std::ceil(x);
}
float Floor(float x) {
    return std::floor(x);
}
float Round(float x) {
    // Halves go up, not away from zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give
    // -3.
    return std::floor(x + 0.5f);
}

int Mod(LuaState* state) {
    state->CheckArgCount(2, 2);
    float a = Argument(state, 0), b = Argument(state, 1);
    // The result takes the sign of the first argument: -5 and 3 give -2.
    state->PushNumber(std::fmod(a, b));
    return 1;
}

int Sqrt(LuaState* state) {
    state->CheckArgCount(1, 1);
    float x = Argument(state, 0);
    // NaN fails this comparison and is pushed as a number, not as nil.
    if (x < 0.0f)
        state->PushNil();
    else
        state->PushNumber(std::sqrt(x));
    return 1;
}

int Clamp(LuaState* state) {
    state->CheckArgCount(3, 3);
    float x = Argument(state, 0), low = Argument(state, 1), high = Argument(state, 2);
    // The upper bound is applied last and wins when the bounds are crossed: 5 with bounds 10 and 3
    // gives 3. std::clamp has undefined behaviour for such bounds.
    state->PushNumber(std::min(std::max(x, low), high));
    return 1;
}

// Any number of values, non-numbers counting as 0.
template <bool smallest> int Extreme(LuaState* state) {
    int count = state->FrameCount();
    // Starting from the first value rather than 0 keeps the maximum of -3 and -5 at -3. No
    // arguments give 0.
    float result = count > 0 ? state->ToNumber(1) : 0.0f;
    for (int n = 2; n <= count; ++n) {
        float x = state->ToNumber(n);
        result = smallest ? std::min(result, x) : std::max(result, x);
    }
    state->PushNumber(result);
    return 1;
}

// Length of a vector with any number of components: 3 and 4 give 5, no arguments give 0.
int Mag(LuaState* state) {
    float sum = 0.0f;
    for (int n = 1; n <= state->FrameCount(); ++n) {
        float x = state->ToNumber(n);
        sum += x * x;
    }
    state->PushNumber(std::sqrt(sum));
    return 1;
}

constexpr LuaLibraryFunction functions[] = {
    {"abs", OneNumber<Abs>},
    {"mod", Mod},
    {"sin", OfDegrees<stx::det::Sin, false>},
    {"cos", OfDegrees<stx::det::Cos, false>},
    {"tan", OfDegrees<stx::det::Tan, true>},
    {"asin", ToDegrees<stx::det::Asin>},
    {"acos", ToDegrees<stx::det::Acos>},
    {"atan", ToDegrees<stx::det::Atan>},
    {"sqrt", Sqrt},
    {"min", Extreme<true>},
    {"max", Extreme<false>},
    {"clamp", Clamp},
    {"ceil", OneNumber<Ceil>},
    {"floor", OneNumber<Floor>},
    {"round", OneNumber<Round>},
    {"mag", Mag},
};

} // namespace

std::span<const LuaLibraryFunction> LuaMathFunctions() {
    return functions;
}
