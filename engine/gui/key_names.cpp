// The key-name table: built once, on first use, from one list, and never changed afterwards.
#include "gui/key_names.h"

#include <map>
#include <utility>

namespace {

// Two ordered maps answer key lookups in both directions. BuildKeyNameMaps fills the code-to-name
// map first and derives the name-to-code map from it, so the two cannot disagree. KeyCodeToName
// and KeyNameToCode reach them through Maps(), try the table first and fall back to treating the
// key as a plain character.
struct KeyNameMaps {
    std::map<int32_t, std::string> names;
    std::map<std::string, int32_t> codes;
};

KeyNameMaps BuildKeyNameMaps() {
    constexpr int32_t special = static_cast<int32_t>(SpecialKeyBase);
    std::pair<const char*, int32_t> list[] = {{"LEFT", special + 0x25},
                                              {"UP", special + 0x26},
                                              {"RIGHT", special + 0x27},
                                              {"DOWN", special + 0x28},
                                              {"DELETE", special + 0x2E},
                                              {"BACK", 8},
                                              {"ENTER", 13},
                                              {"TAB", 9},
                                              {"ESC", special + 0x1B},
                                              {"PAUSE", special + 0x13}};
    KeyNameMaps maps;
    for (const auto& [name, code] : list)
        maps.names.emplace(code, name);
    // F1 is 0x6F + 1 = 0x70 (112) and F9 is 0x78 (120), the same range that IsSpecialVirtualKey
    // accepts.
    for (int32_t f = 1; f <= 9; ++f)
        maps.names.emplace(special + 0x6F + f, "F" + std::to_string(f));
    maps.names.emplace(static_cast<int32_t>(KeyCodeCut), "CUT");
    maps.names.emplace(static_cast<int32_t>(KeyCodeCopy), "COPY");
    maps.names.emplace(static_cast<int32_t>(KeyCodePaste), "PASTE");
    // CON0 gets 131028 + 48 = 131076 (0x20004), and CON9 gets 131085 (0x2000D).
    for (int32_t digit = 0; digit <= 9; ++digit)
        maps.names.emplace(static_cast<int32_t>(CtrlDigitOffset) + '0' + digit,
                           "CON" + std::to_string(digit));
    maps.names.emplace(special + 0x21, "PAGEUP");
    maps.names.emplace(special + 0x22, "PAGEDOWN");
    maps.names.emplace(special + 0x24, "HOME");
    maps.names.emplace(special + 0x23, "END");
    maps.names.emplace(32, "SPACE");
    // Runs after the last name is added, because a name entered later would have no way back to
    // its code.
    for (const auto& [code, name] : maps.names)
        maps.codes.emplace(name, code);
    return maps;
}

const KeyNameMaps& Maps() {
    static const KeyNameMaps maps = BuildKeyNameMaps();
    return maps;
}

char UpperLetter(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

bool IsSpecialVirtualKey(uint32_t key) {
    // These are the virtual keys that the table lists above SpecialKeyBase, so a key added to one
    // place needs adding to the other.
    return key == 19 || key == 27 || (key >= 33 && key <= 40) || key == 46 || (key >= 112 && key <= 120);
}

std::string KeyCodeToName(int32_t code) {
    const auto found = Maps().names.find(code);
    if (found != Maps().names.end()) return found->second;
    // Code 97 gives "A", which KeyNameToCode turns into 65, so lower-case letters do not survive
    // the round trip. Codes from 128 up give a single raw byte.
    if (code >= 32 && code <= 255) return std::string(1, UpperLetter(static_cast<char>(code)));
    return {};
}

int32_t KeyNameToCode(const std::string& name) {
    std::string upper = name;
    for (char& c : upper)
        c = UpperLetter(c);
    const auto found = Maps().codes.find(upper);
    if (found != Maps().codes.end()) return found->second;
    if (upper.size() == 1) return static_cast<int8_t>(upper[0]);
    return -1;
}
