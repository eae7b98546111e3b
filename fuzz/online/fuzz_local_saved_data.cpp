// Fuzzes reading the local saved data file; whatever it accepts, the entries the store could hold are
// written, read back and written again, and both texts must be the same.
#include "stx/xml.h"
#include "userdata/local_saved_data.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    local_saved_data::entry_map read;
    try {
        read = local_saved_data::read_text(text, "fuzz");
    } catch (const stx::parsing_exception& error) {
        if (error.line == 0 || error.column == 0) __builtin_trap();
        return 0;
    }
    // What the setters would let into the store: writable keys and texts; an empty string has no text
    // node and so does not come back.
    local_saved_data::entry_map storable;
    for (const auto& [key, value] : read) {
        const bool isString = value.type == local_saved_data::type_string;
        if (!stx::xml::is_writable_name(key)) continue;
        if (isString && (value.string_value.empty() || !stx::xml::is_writable_text(value.string_value)))
            continue;
        storable[key] = value;
    }
    std::string written = local_saved_data::write_text(storable);
    const std::string first = written;
    local_saved_data::entry_map again;
    try {
        again = local_saved_data::read_text(written, "fuzz");
    } catch (const stx::parsing_exception&) {
        __builtin_trap(); // the store wrote a file it cannot read
    }
    if (local_saved_data::write_text(again) != first) __builtin_trap();
    return 0;
}
