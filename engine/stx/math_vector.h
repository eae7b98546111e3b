// Small fixed-size vectors for positions, directions and colours.
#pragma once

#include <cmath>

namespace stx::math {

// Plain value types whose components start at zero, with the usual vector arithmetic as free
// functions. length is built on dot, and normalize on length; vector4 only carries four components
// and compares them.
template <class T> struct vector3 {
    T x{}, y{}, z{};

    constexpr vector3 operator+(const vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr vector3 operator-(const vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr vector3 operator-() const { return {-x, -y, -z}; }
    constexpr vector3 operator*(T s) const { return {x * s, y * s, z * s}; }
    // Compares component by component and exactly: there is no tolerance, and a vector with a NaN
    // component does not even equal itself.
    constexpr bool operator==(const vector3&) const = default;
};

template <class T> struct vector4 {
    T x{}, y{}, z{}, w{};

    constexpr bool operator==(const vector4&) const = default;
};

template <class T> constexpr T dot(const vector3<T>& a, const vector3<T>& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The order of the operands matters: x cross y gives (0, 0, 1), y cross x gives (0, 0, -1).
template <class T> constexpr vector3<T> cross(const vector3<T>& a, const vector3<T>& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

template <class T> T length(const vector3<T>& v) {
    return std::sqrt(dot(v, v));
}

// A zero vector gives NaN components, as the division by zero says.
template <class T> vector3<T> normalize(const vector3<T>& v) {
    const T inverse = T(1) / length(v);
    return v * inverse;
}

} // namespace stx::math
