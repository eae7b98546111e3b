// Reading and binding GDataValues in SQLite value columns.
#include "userdata/stored_data_value.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>

namespace {
// Reals beyond the float range become infinities, as the hardware conversion gives them.
float NarrowToFloat(double value) {
    constexpr double largest = std::numeric_limits<float>::max();
    // Casting a double outside the float range is undefined in C++, so both ends are handled
    // first: 1e39 gives infinity. NaN fails both comparisons and goes through the cast.
    if (value > largest) return std::numeric_limits<float>::infinity();
    if (value < -largest) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}
} // namespace

// An integer keeps its low 32 bits, read as signed, before it becomes a float: 4294967295 gives -1
// and 4294967296 gives 0.
GDataValue ReadStoredValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        // The low 32 bits, as the value was written by a 32-bit engine.
        return GDataValue::FromNumber(static_cast<float>(
            static_cast<int32_t>(static_cast<uint32_t>(sqlite3_column_int64(statement, column)))));
    case SQLITE_FLOAT:
        return GDataValue::FromNumber(NarrowToFloat(sqlite3_column_double(statement, column)));
    case SQLITE_TEXT: {
        std::string text = ReadStoredText(statement, column);
        // The match is exact and case-sensitive, so True stays a text.
        if (text == "true") return GDataValue::FromBoolean(true);
        if (text == "false") return GDataValue::FromBoolean(false);
        return GDataValue::FromText(std::move(text));
    }
    default:
        return GDataValue();
    }
}

std::string ReadStoredText(sqlite3_stmt* statement, int column) {
    if (sqlite3_column_type(statement, column) != SQLITE_TEXT) return std::string();
    // The text is fetched before its length, so that the length counts the bytes of the UTF-8 form
    // just returned. Passing the length keeps zero bytes inside the text.
    const unsigned char* bytes = sqlite3_column_text(statement, column);
    const int length = sqlite3_column_bytes(statement, column);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length))
                 : std::string();
}

stx::sql::parameter StoredValueParameter(const GDataValue& value) {
    switch (value.kind) {
    case GDataValue::Number:
        // Widening a float to a double loses nothing.
        return static_cast<double>(value.number);
    case GDataValue::Boolean:
        return std::string(value.boolean ? "true" : "false");
    case GDataValue::String:
        return value.text;
    default:
        return std::monostate();
    }
}
