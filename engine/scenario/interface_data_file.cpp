// Writing and reading "InterfaceData.dat".
#include "scenario/interface_data_file.h"

#include "base/engine_log.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/string.h"
#include "script/table.h"
#include "stx/exceptions.h"
#include "stx/file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// Shared by writer and reader, which compares it byte for byte; a change here makes every line
// saved before it unreadable.
constexpr const char* LinePrefix = "InterfaceData[\"";

// Quotes, backslashes and control bytes are escaped, so a line break inside a string never reaches
// the file raw and the reader can split the text at '\n'. Byte 10, for example, becomes \010.
// Bytes from 128 up are copied as they are, which is why the test uses the unsigned value.
void AppendEscaped(std::string& out, const std::string& text) {
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (byte < 32 || byte == 127) {
            // Always three digits, so a digit that follows is never taken into the escape.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03u", byte);
            out += escape;
        } else {
            out += c;
        }
    }
}

std::string NumberText(float number) {
    // The usual text "inf" would be refused by ReadValue because of its n; 1e999 is beyond the
    // range of float, so strtof turns it back into infinity.
    if (std::isinf(number)) return number > 0 ? "1e999" : "-1e999";
    char text[32];
    // Nine significant digits are enough to read back exactly the same float.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(number));
    return text;
}

// A global that holds something other than a table counts as missing: without create the result is
// null, with create a new table takes its place.
LuaTable* InterfaceDataTable(LuaState& state, bool create) {
    LuaStackGuard guard(state);
    state.GetGlobal("InterfaceData");
    if (LuaTable* table = state.ToTable(-1)) return table;
    if (!create) return nullptr;
    LuaTable& table = state.global->NewTable();
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText("InterfaceData")),
                        LuaValue::Table(table.index));
    return &table;
}

// Reads an escaped string body up to its closing quote; `at` ends after the quote.
std::optional<std::string> ReadQuoted(const std::string& line, size_t& at) {
    std::string text;
    while (at < line.size()) {
        const char c = line[at++];
        if (c == '"') return text;
        if (c != '\\') {
            text += c;
            continue;
        }
        // A backslash at the end of the line has nothing to escape, so the whole string is
        // refused, as is one without a closing quote.
        if (at >= line.size()) return std::nullopt;
        const char next = line[at];
        if (next >= '0' && next <= '9') {
            int code = 0;
            // Takes at most three digits, read as decimal: \065 is 'A', and in \0651 the final 1
            // is ordinary text. A code above 255 does not fit a byte and refuses the string.
            for (int i = 0; i < 3 && at < line.size() && line[at] >= '0' && line[at] <= '9'; ++i)
                code = code * 10 + (line[at++] - '0');
            if (code > 255) return std::nullopt;
            text += static_cast<char>(code);
            continue;
        }
        ++at;
        switch (next) {
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        case 't':
            text += '\t';
            break;
        // Covers the escaped quote and backslash that AppendEscaped writes; any other character
        // after a backslash stands for itself.
        default:
            text += next;
            break;
        }
    }
    return std::nullopt;
}

// The value must take up the whole rest of the line; anything left over refuses it, so "true"
// followed by a space is not a boolean.
std::optional<LuaValue> ReadValue(LuaState& state, const std::string& line, size_t at) {
    const std::string rest = line.substr(at);
    if (rest == "true") return LuaValue::Boolean(true);
    if (rest == "false") return LuaValue::Boolean(false);
    if (!rest.empty() && rest[0] == '"') {
        size_t position = at + 1;
        std::optional<std::string> text = ReadQuoted(line, position);
        // ReadQuoted leaves the position just after the closing quote, which must also be the end
        // of the line.
        if (!text || position != line.size()) return std::nullopt;
        return LuaValue::String(state.global->NewString(text->data(), text->size()));
    }
    if (rest.empty()) return std::nullopt;
    char* end = nullptr;
    const float number = std::strtof(rest.c_str(), &end);
    // strtof also accepts hexadecimal numbers, "inf" and "nan"; each of those spellings contains
    // an x or an n, so the character test shuts them out. The test of *end catches trailing text
    // and input that is no number at all.
    if (*end != '\0' || std::isnan(number) || rest.find_first_of("xXnN") != std::string::npos)
        return std::nullopt;
    return LuaValue::Number(number);
}

} // namespace

// Writes one line for each string, number or boolean value; other values are skipped and do not
// count towards the limit. A missing table gives empty text, and truncated may be null.
std::string WriteInterfaceDataText(LuaState& state, bool* truncated) {
    std::string out;
    if (truncated) *truncated = false;
    LuaTable* table = InterfaceDataTable(state, false);
    if (!table) return out;
    LuaValue key, value;
    int entries = 0;
    while (table->Next(key, value)) {
        std::string valueText;
        if (value.IsString()) {
            valueText = "=\"";
            const LuaString* text = state.global->String(value.payload);
            AppendEscaped(valueText, std::string(text->Text(), text->length));
            valueText += '"';
        } else if (value.IsNumber()) {
            if (std::isnan(value.AsNumber())) continue; // no text reads back as NaN
            valueText = "=" + NumberText(value.AsNumber());
        } else if (value.tag == LuaTagBoolean) {
            valueText = value.IsTrue() ? "=true" : "=false";
        } else {
            continue;
        }
        std::string keyText;
        if (key.IsString()) {
            // Built with the stored length, so a zero byte inside the key does not cut it short.
            keyText = std::string(state.global->String(key.payload)->Text(),
                                  state.global->String(key.payload)->length);
        } else if (key.IsNumber()) {
            // The number goes between quotes like any other key, so reading the file back gives a
            // string key.
            char number[LuaApiNumberBufferSize];
            keyText.assign(number, LuaFormatNumberForApi(key.AsNumber(), number));
        }
        std::string line = LinePrefix;
        AppendEscaped(line, keyText);
        line += "\"]" + valueText + "\r\n";
        // Tested before the line is added, so the text ends with a whole line and stays within
        // both bounds. A table with exactly the maximum number of entries is not reported as
        // truncated, because only one further entry sets the flag.
        if (entries == InterfaceDataMaxEntries || out.size() + line.size() > InterfaceDataMaxBytes) {
            if (truncated) *truncated = true;
            break;
        }
        out += line;
        ++entries;
    }
    return out;
}

int ReadInterfaceDataText(LuaState& state, const std::string& text, const std::string& sourceName) {
    int restored = 0;
    size_t start = 0;
    // Empty and skipped lines are counted too, so the number in the log matches the line in the
    // file.
    for (int lineNumber = 1; start < text.size(); ++lineNumber) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        size_t at = std::char_traits<char>::length(LinePrefix);
        std::optional<std::string> key;
        std::optional<LuaValue> value;
        // The order of the tests matters: ReadQuoted starts at the end of the prefix and moves
        // `at` past the closing quote, where "]=" must follow. The value then begins two
        // characters later.
        if (line.compare(0, at, LinePrefix) == 0 && (key = ReadQuoted(line, at)) &&
            line.compare(at, 2, "]=") == 0)
            value = ReadValue(state, line, at + 2);
        if (!value) {
            engine_log << sourceName << " line " << lineNumber << ": not an interface data entry, skipped"
                       << std::endl;
            continue;
        }
        // Reached only by a well-formed entry, so malformed lines do not use up the limit. A
        // repeated key counts each time, and its last value wins.
        if (restored == InterfaceDataMaxEntries) {
            engine_log << sourceName << " line " << lineNumber << ": more than " << InterfaceDataMaxEntries
                       << " interface data entries, the rest is not read" << std::endl;
            break;
        }
        // Re-fetched: interning the strings above may have moved the state's tables.
        LuaTable* table = InterfaceDataTable(state, true);
        table->Set(LuaValue::String(state.global->NewString(key->data(), key->size())), *value);
        ++restored;
    }
    return restored;
}

void RestoreInterfaceData(LuaState& state, const std::string& userFolder) {
    const std::string saved = userFolder + "\\" + InterfaceDataFile;
    const std::shared_ptr<stx::file::reader> file = stx::file::open_reader(saved);
    // Without a saved file the script state is left as it is.
    if (!file) return;
    // One byte more than the bound tells a file that holds too much from one that is just full.
    std::string text(InterfaceDataMaxBytes + 1, '\0');
    try {
        // The buffer is cut to the number of bytes read, so its zero filling is never parsed.
        text.resize(file->read_some(text.data(), static_cast<uint32_t>(text.size())));
    } catch (const stx::critical_exception& error) {
        engine_log << saved << ": " << error.what() << std::endl;
        return;
    }
    // When there is no line break within the bound, rfind gives npos, and npos + 1 is 0: the text
    // becomes empty and nothing is restored.
    if (text.size() > InterfaceDataMaxBytes) {
        engine_log << saved << ": more than " << InterfaceDataMaxBytes
                   << " bytes of interface data, the rest is not read" << std::endl;
        // Only whole lines: a cut line would be refused as malformed.
        text.resize(text.rfind('\n', InterfaceDataMaxBytes - 1) + 1);
    }
    ReadInterfaceDataText(state, text, saved);
}

// Entries beyond the bounds are reported and the rest is still written. A failed write is only
// logged; the caller gets no result to check.
void SaveInterfaceData(LuaState& state, const std::string& userFolder) {
    const std::string path = userFolder + "\\" + InterfaceDataFile;
    bool truncated = false;
    const std::string text = WriteInterfaceDataText(state, &truncated);
    if (truncated)
        engine_log << path << ": InterfaceData holds more than " << InterfaceDataMaxEntries << " entries or "
                   << InterfaceDataMaxBytes << " bytes, the rest is not saved" << std::endl;
    if (!stx::file::write_all(path, text)) engine_log << "Could not write \"" << path << "\"" << std::endl;
}
