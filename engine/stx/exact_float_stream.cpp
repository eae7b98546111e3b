// A number facet that writes floats in their shortest round-trip form.
#include "stx/exact_float_stream.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <locale>

namespace stx {

namespace {

// Overrides how a stream formats doubles, which is also the path a float takes through <<. A
// finite value that survives the trip through float is written by to_chars in its shortest form,
// and the rest goes to the standard facet.
class exact_float_put : public std::num_put<char> {
protected:
    iter_type do_put(iter_type out, std::ios_base& stream, char_type fill, double value) const override {
        const float narrow = static_cast<float>(value);
        // The double 0.1 differs from 0.1f, so it takes the standard path, while 0.5 does not.
        if (!std::isfinite(value) || static_cast<double>(narrow) != value)
            return std::num_put<char>::do_put(out, stream, fill, value);
        char text[32];
        const std::to_chars_result written = std::to_chars(text, text + sizeof text, narrow);
        return std::copy(text, written.ptr, out);
    }
};

} // namespace

void write_exact_floats(std::ostream& out) {
    // The new locale owns the facet and deletes it with its last copy.
    out.imbue(std::locale(out.getloc(), new exact_float_put));
}

} // namespace stx
