// Writing and reading "InterfaceData.dat".
#include "scenario/interface_data_file.h"

#include "base/engine_log.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/string.h"
#include "script/table.h"
#include "stx/file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

constexpr const char* LinePrefix = "InterfaceData[\"";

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
    if (std::isinf(number)) return number > 0 ? "1e999" : "-1e999";
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(number));
    return text;
}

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
        if (at >= line.size()) return std::nullopt;
        const char next = line[at];
        if (next >= '0' && next <= '9') {
            int code = 0;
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
        default:
            text += next;
            break;
        }
    }
    return std::nullopt;
}

std::optional<LuaValue> ReadValue(LuaState& state, const std::string& line, size_t at) {
    const std::string rest = line.substr(at);
    if (rest == "true") return LuaValue::Boolean(true);
    if (rest == "false") return LuaValue::Boolean(false);
    if (!rest.empty() && rest[0] == '"') {
        size_t position = at + 1;
        std::optional<std::string> text = ReadQuoted(line, position);
        if (!text || position != line.size()) return std::nullopt;
        return LuaValue::String(state.global->NewString(text->data(), text->size()));
    }
    if (rest.empty()) return std::nullopt;
    char* end = nullptr;
    const float number = std::strtof(rest.c_str(), &end);
    if (*end != '\0' || std::isnan(number) || rest.find_first_of("xXnN") != std::string::npos)
        return std::nullopt;
    return LuaValue::Number(number);
}

} // namespace

std::string WriteInterfaceDataText(LuaState& state) {
    std::string out;
    LuaTable* table = InterfaceDataTable(state, false);
    if (!table) return out;
    LuaValue key, value;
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
            keyText = std::string(state.global->String(key.payload)->Text(),
                                  state.global->String(key.payload)->length);
        } else if (key.IsNumber()) {
            char number[LuaApiNumberBufferSize];
            keyText.assign(number, LuaFormatNumberForApi(key.AsNumber(), number));
        }
        out += LinePrefix;
        AppendEscaped(out, keyText);
        out += "\"]" + valueText + "\r\n";
    }
    return out;
}

int ReadInterfaceDataText(LuaState& state, const std::string& text, const std::string& sourceName) {
    int restored = 0;
    size_t start = 0;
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
        if (line.compare(0, at, LinePrefix) == 0 && (key = ReadQuoted(line, at)) &&
            line.compare(at, 2, "]=") == 0)
            value = ReadValue(state, line, at + 2);
        if (!value) {
            engine_log << sourceName << " line " << lineNumber << ": not an interface data entry, skipped"
                       << std::endl;
            continue;
        }
        // Re-fetched: interning the strings above may have moved the state's tables.
        LuaTable* table = InterfaceDataTable(state, true);
        table->Set(LuaValue::String(state.global->NewString(key->data(), key->size())), *value);
        ++restored;
    }
    return restored;
}

void RestoreInterfaceData(LuaState& state, const std::string& userFolder) {
    std::string text;
    const std::string saved = userFolder + "\\" + InterfaceDataFile;
    if (stx::file::read_all(saved, text))
        ReadInterfaceDataText(state, text, saved);
    else if (stx::file::read_all(InterfaceDataFile, text))
        ReadInterfaceDataText(state, text, InterfaceDataFile);
}

void SaveInterfaceData(LuaState& state, const std::string& userFolder) {
    const std::string path = userFolder + "\\" + InterfaceDataFile;
    if (!stx::file::write_all(path, WriteInterfaceDataText(state)))
        engine_log << "Could not write \"" << path << "\"" << std::endl;
}
