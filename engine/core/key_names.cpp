// The key-name table and the special-key test.
#include "core/key_names.h"

#include <cctype>

// Translates key names into engine key codes. A name is first normalised, then a single character
// gives its own code and a longer name is looked up in this table, so the keys in the table must
// be written in normalised form.
constinit EngineGlobal<KeyNameTable> key_name_table;

// The last range covers F1 to F9 only; F10 to F12 keep their plain codes in the table.
bool IsSpecialVirtualKey(uint32_t key) {
    return key == 19 || key == 27 || (key >= 33 && key <= 40) || key == 46 || (key >= 112 && key <= 120);
}

namespace {

// Hyphens are dropped too, so "Page-Down" becomes "PAGEDOWN".
std::string Normalise(const std::string& name) {
    std::string out;
    for (const char c : name)
        if (c != ' ' && c != '_' && c != '-')
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

KeyNameTable BuildKeyNameTable() {
    KeyNameTable table = {
        {"BACKSPACE", 8}, {"TAB", 9},      {"ENTER", 13}, {"RETURN", 13}, {"SHIFT", 16},
        {"CTRL", 17},     {"CONTROL", 17}, {"ALT", 18},   {"SPACE", 32},  {"INSERT", 45},
        {"F10", 121},     {"F11", 122},    {"F12", 123},
    };
    const std::pair<const char*, uint32_t> special[] = {
        {"PAUSE", 19}, {"ESCAPE", 27}, {"ESC", 27}, {"PAGEUP", 33}, {"PAGEDOWN", 34}, {"END", 35},
        {"HOME", 36},  {"LEFT", 37},   {"UP", 38},  {"RIGHT", 39},  {"DOWN", 40},     {"DELETE", 46},
    };
    for (const auto& [name, key] : special)
        table[name] = SpecialKeyBase + key;
    // F1 gets SpecialKeyBase + 112 and F9 SpecialKeyBase + 120.
    for (uint32_t f = 1; f <= 9; ++f)
        table["F" + std::to_string(f)] = SpecialKeyBase + 111 + f;
    return table;
}

uint32_t KeyNameToCode(const std::string& name) {
    const std::string normal = Normalise(name);
    // "a" gives 65, the code of "A". "-" normalises to nothing and ends as 0.
    if (normal.size() == 1) return static_cast<unsigned char>(normal[0]);
    if (!key_name_table.exists()) return 0;
    const auto found = key_name_table->find(normal);
    return found == key_name_table->end() ? 0 : found->second;
}
