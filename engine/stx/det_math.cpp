// Deterministic float mathematics over double-precision polynomials and exact scaling.
#include "stx/det_math.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace stx::det {
namespace {

// Only exact operations of <cmath> are used below (nearbyint, trunc, ldexp, frexp, fmod, sqrt,
// fabs, copysign): each has one correct result, so no processor can differ.
constexpr double pi = 3.14159265358979311600e+00;
constexpr double halfPi = 1.57079632679489655800e+00;
constexpr double twoOverPi = 6.36619772367581382433e-01;
// pi/2 in three parts of 33 bits each, so n * part is exact for the quotients used.
constexpr double halfPi1 = 1.57079632673412561417e+00;
constexpr double halfPi2 = 6.07710050630396597660e-11;
constexpr double halfPi3 = 2.02226624871116645580e-21;
constexpr double twoPi = 6.28318530717958623200e+00;
constexpr double ln2 = 6.93147180559945286227e-01;
constexpr double ln2High = 6.93147180369123816490e-01; // trailing zeros: n * ln2High is exact
constexpr double ln2Low = 1.90821492927058770002e-10;
constexpr double ln10 = 2.30258509299404590109e+00;
constexpr double sqrtHalf = 7.07106781186547572737e-01;
// Below this, quotients by pi/2 fit the 20 bits that keep the split reduction exact.
constexpr double reductionLimit = 1048576.0;

constexpr float floatNaN = std::numeric_limits<float>::quiet_NaN();

// Sine and cosine of r in [-pi/4, pi/4]: Taylor series, truncation below 1e-16 relative.
double SinKernel(double r) {
    double r2 = r * r;
    double p = 1.0 / 1307674368000.0; // 1/15!
    p = p * -r2 + 1.0 / 6227020800.0;
    p = p * -r2 + 1.0 / 39916800.0;
    p = p * -r2 + 1.0 / 362880.0;
    p = p * -r2 + 1.0 / 5040.0;
    p = p * -r2 + 1.0 / 120.0;
    p = p * -r2 + 1.0 / 6.0;
    return r - r * r2 * p;
}

double CosKernel(double r) {
    double r2 = r * r;
    double p = 1.0 / 87178291200.0; // 1/14!
    p = p * -r2 + 1.0 / 479001600.0;
    p = p * -r2 + 1.0 / 3628800.0;
    p = p * -r2 + 1.0 / 40320.0;
    p = p * -r2 + 1.0 / 720.0;
    p = p * -r2 + 1.0 / 24.0;
    p = p * -r2 + 1.0 / 2.0;
    return 1.0 - r2 * p;
}

// x = quadrant * pi/2 + r with r in [-pi/4, pi/4]; returns r and the quadrant modulo 4.
double Reduce(double x, int& quadrant) {
    if (std::fabs(x) >= reductionLimit) x = std::fmod(x, twoPi);
    double n = std::nearbyint(x * twoOverPi);
    double r = ((x - n * halfPi1) - n * halfPi2) - n * halfPi3;
    quadrant = static_cast<int>(static_cast<int64_t>(n) & 3);
    return r;
}

// 1/k! for k = 0 .. 13, computed at compile time.
constexpr auto inverseFactorials = [] {
    struct Table {
        double value[14];
    } table{};
    double factorial = 1.0;
    for (int k = 0; k < 14; ++k) {
        if (k > 0) factorial *= k;
        table.value[k] = 1.0 / factorial;
    }
    return table;
}();

// atan of t >= 0 (infinity included).
double AtanPositive(double t) {
    bool inverted = t > 1.0;
    if (inverted) t = 1.0 / t;
    // Two halvings of the angle, atan(t) = 2 atan(t / (1 + sqrt(1 + t^2))), leave t <= tan(pi/16),
    // where 13 terms of the series reach double precision.
    t = t / (1.0 + std::sqrt(1.0 + t * t));
    t = t / (1.0 + std::sqrt(1.0 + t * t));
    double t2 = t * t;
    constexpr int terms = 13;
    double s = 1.0 / (2 * terms - 1);
    for (int k = terms - 2; k >= 0; --k)
        s = 1.0 / (2 * k + 1) - t2 * s;
    double a = 4.0 * t * s;
    return inverted ? halfPi - a : a;
}

double ExpDouble(double x) {
    if (x != x) return x;
    if (x > 709.8) return std::numeric_limits<double>::infinity();
    if (x < -745.2) return 0.0;
    double n = std::nearbyint(x / ln2);
    double r = (x - n * ln2High) - n * ln2Low; // |r| <= ln2 / 2
    double p = inverseFactorials.value[13];
    for (int k = 12; k >= 0; --k)
        p = p * r + inverseFactorials.value[k];
    return std::ldexp(p, static_cast<int>(n));
}

// Natural logarithm of a finite x > 0.
double LogPositive(double x) {
    int exponent;
    double m = std::frexp(x, &exponent);
    if (m < sqrtHalf) {
        m *= 2.0;
        --exponent;
    }
    // log m = 2 atanh s with s = (m - 1) / (m + 1), |s| <= 0.172: 12 terms reach double precision.
    double s = (m - 1.0) / (m + 1.0);
    double s2 = s * s;
    constexpr int terms = 12;
    double sum = 1.0 / (2 * terms - 1);
    for (int k = terms - 2; k >= 0; --k)
        sum = 1.0 / (2 * k + 1) + s2 * sum;
    return 2.0 * s * sum + exponent * ln2;
}

bool IsOddInteger(double y) {
    return std::fabs(y) < 9007199254740992.0 && std::fmod(y, 2.0) != 0.0 && std::trunc(y) == y;
}

} // namespace

float Sin(float radians) {
    if (!std::isfinite(radians)) return floatNaN;
    int quadrant;
    double r = Reduce(radians, quadrant);
    double s = quadrant & 1 ? CosKernel(r) : SinKernel(r);
    return static_cast<float>(quadrant & 2 ? -s : s);
}

float Cos(float radians) {
    if (!std::isfinite(radians)) return floatNaN;
    int quadrant;
    double r = Reduce(radians, quadrant);
    double c = quadrant & 1 ? -SinKernel(r) : CosKernel(r);
    return static_cast<float>(quadrant & 2 ? -c : c);
}

float Tan(float radians) {
    if (!std::isfinite(radians)) return floatNaN;
    int quadrant;
    double r = Reduce(radians, quadrant);
    double s = SinKernel(r), c = CosKernel(r);
    return static_cast<float>(quadrant & 1 ? -c / s : s / c);
}

float Atan(float x) {
    if (x != x) return x;
    double a = AtanPositive(std::fabs(static_cast<double>(x)));
    return static_cast<float>(std::copysign(a, static_cast<double>(x)));
}

float Asin(float x) {
    double d = x;
    if (!(std::fabs(d) <= 1.0)) return floatNaN;
    // (1 - x)(1 + x) is exact for a float x; at |x| = 1 the quotient is infinite and atan gives pi/2.
    double a = AtanPositive(std::fabs(d) / std::sqrt((1.0 - std::fabs(d)) * (1.0 + std::fabs(d))));
    return static_cast<float>(std::copysign(a, d));
}

float Acos(float x) {
    double d = x;
    if (!(std::fabs(d) <= 1.0)) return floatNaN;
    // acos x = 2 atan sqrt((1 - x) / (1 + x)), accurate near both ends; x = -1 gives 2 atan(inf) = pi.
    return static_cast<float>(2.0 * AtanPositive(std::sqrt((1.0 - d) / (1.0 + d))));
}

float Atan2(float y, float x) {
    if (x != x || y != y) return floatNaN;
    double dy = y, dx = x;
    double angle;
    if (std::isinf(dx) && std::isinf(dy))
        angle = dx > 0 ? pi / 4 : 3 * pi / 4;
    else if (dx == 0.0 && dy == 0.0)
        angle = std::signbit(dx) ? pi : 0.0;
    else if (std::fabs(dy) <= std::fabs(dx) && !std::isinf(dy))
        angle = dx > 0 ? AtanPositive(std::fabs(dy) / dx) : pi - AtanPositive(std::fabs(dy) / -dx);
    else
        angle = halfPi - std::copysign(AtanPositive(std::fabs(dx) / std::fabs(dy)), dx);
    return static_cast<float>(std::copysign(angle, dy));
}

float Exp(float x) {
    return static_cast<float>(ExpDouble(x));
}

float Log(float x) {
    if (x != x) return x;
    if (x < 0.0f) return floatNaN;
    if (x == 0.0f) return -std::numeric_limits<float>::infinity();
    if (std::isinf(x)) return x;
    return static_cast<float>(LogPositive(x));
}

float Log10(float x) {
    if (!(x > 0.0f) || std::isinf(x)) return Log(x);
    return static_cast<float>(LogPositive(x) / ln10);
}

float Pow(float base, float exponent) {
    double b = base, y = exponent;
    if (y == 0.0 || b == 1.0) return 1.0f;
    if (b != b || y != y) return floatNaN;
    bool negate = false;
    if (b < 0.0) {
        // A negative base has a real power only for integral exponents (or an infinite base).
        if (!std::isinf(b) && std::trunc(y) != y) return floatNaN;
        negate = IsOddInteger(y);
        b = -b;
    }
    double result;
    if (b == 0.0) {
        // A zero keeps its sign under odd integer powers: (-0)^3 = -0, (-0)^-1 = -inf.
        result = y > 0 ? 0.0 : std::numeric_limits<double>::infinity();
        negate = std::signbit(static_cast<double>(base)) && IsOddInteger(y);
    } else if (std::isinf(y)) {
        if (b == 1.0) return 1.0f;
        result = (b > 1.0) == (y > 0) ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (std::isinf(b)) {
        result = y > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else {
        result = ExpDouble(y * LogPositive(b));
    }
    return static_cast<float>(negate ? -result : result);
}

} // namespace stx::det
