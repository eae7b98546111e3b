// Writing and strictly reading the reference text of a picked twin.
#include "objects/pick_reference.h"

#include <array>
#include <limits>

// Turns a pick reference into five comma-separated decimals and reads such text back into the same
// values. Writing is a plain join; reading cuts the text at its commas and hands the pieces to
// ParseField, which accepts a number only in the form std::to_string gives it. That strictness
// leaves one valid text per reference, so equal references have equal texts.
std::string FormatPickReference(const GPickReference& reference) {
    return std::to_string(reference.mapIndex) + "," + std::to_string(reference.sectionX) + "," +
           std::to_string(reference.sectionY) + "," + std::to_string(reference.player) + "," +
           std::to_string(reference.objectId);
}

namespace {

// One field in canonical decimal within [lowest, highest]; the digits are summed in 64 bits and
// refused once past the range, so no length of digits overflows.
bool ParseField(std::string_view field, int64_t lowest, int64_t highest, int64_t& value) {
    const bool negative = !field.empty() && field.front() == '-';
    if (negative) field.remove_prefix(1);
    if (field.empty() || (field.size() > 1 && field.front() == '0') || (negative && field == "0"))
        return false;
    // Negating in 64 bits gives 2147483648 for the 32-bit minimum. For the object ID lowest is 0,
    // so "-5" meets a limit of 0 and is refused.
    const int64_t limit = negative ? -lowest : highest;
    int64_t magnitude = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return false;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit) return false;
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

} // namespace

bool ParsePickReference(std::string_view text, GPickReference& reference) {
    std::array<int64_t, 5> values{};
    for (size_t k = 0; k < values.size(); ++k) {
        // The fifth field takes the remaining text whole, so in "1,2,3,4,5,6" it is "5,6" and its
        // comma fails as a non-digit.
        const size_t comma = k + 1 < values.size() ? text.find(',') : std::string_view::npos;
        if (k + 1 < values.size() && comma == std::string_view::npos) return false;
        const std::string_view field = text.substr(0, comma);
        const bool id = k + 1 == values.size();
        const int64_t lowest = id ? 0 : std::numeric_limits<int32_t>::lowest();
        const int64_t highest =
            id ? std::numeric_limits<uint32_t>::max() : std::numeric_limits<int32_t>::max();
        if (!ParseField(field, lowest, highest, values[k])) return false;
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    }
    // Assigned after the fifth field has parsed, so a failure part way leaves the caller's values
    // alone.
    reference = {static_cast<int32_t>(values[0]), static_cast<int32_t>(values[1]),
                 static_cast<int32_t>(values[2]), static_cast<int32_t>(values[3]),
                 static_cast<uint32_t>(values[4])};
    return true;
}
