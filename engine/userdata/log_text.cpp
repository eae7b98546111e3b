// Quoting outside text for log lines.
#include "userdata/log_text.h"

#include <cstdio>

std::string QuotedForLog(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as below
        // 0x20; as unsigned it passes unchanged. A newline becomes \x0A.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '"' || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}
