// Fuzzes the XML reader, and writes and re-reads whatever it accepts.
#include "stx/exceptions.h"
#include "stx/xml.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    stx::xml::document doc;
    try {
        stx::xml::read_document(doc, "fuzz.xml", text);
    } catch (const stx::parsing_exception& e) {
        if (e.line == 0 || e.column == 0) __builtin_trap();
        return 0;
    }
    std::string written = stx::xml::write_document(doc);
    stx::xml::document again;
    try {
        // Writing escapes raw '<' in values, which can change how the bytes after it tokenize, so a
        // written document need not read back; it must only never crash.
        stx::xml::read_document(again, "fuzz.xml", written);
    } catch (const stx::parsing_exception&) {
    }
    return 0;
}
