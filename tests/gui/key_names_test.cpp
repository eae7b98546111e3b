// The key-name table both ways: named codes, one-character names, letter case, and the round trips.
#include "gui/key_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the conversion between key codes and key names in both directions, first with chosen
// examples and then over whole ranges. A code without a name gives an empty string, and an unknown
// name gives -1. The names listed here are the ones that must survive a trip to their code and
// back unchanged.
const char* const TableNames[] = {"LEFT",   "UP",       "RIGHT", "DOWN", "DELETE", "BACK",  "ENTER", "TAB",
                                  "ESC",    "PAUSE",    "F1",    "F2",   "F3",     "F4",    "F5",    "F6",
                                  "F7",     "F8",       "F9",    "CUT",  "COPY",   "PASTE", "CON0",  "CON1",
                                  "CON2",   "CON3",     "CON4",  "CON5", "CON6",   "CON7",  "CON8",  "CON9",
                                  "PAGEUP", "PAGEDOWN", "HOME",  "END",  "SPACE"};

TEST(KeyNames, CodesGiveTheirNames) {
    // Both 97 and 65 give "A", since letters are named in upper case. 0x10079 comes right after F9
    // and has no name.
    const struct {
        int32_t code;
        const char* name;
    } cases[] = {{32, "SPACE"},
                 {13, "ENTER"},
                 {8, "BACK"},
                 {9, "TAB"},
                 {10, ""},
                 {97, "A"},
                 {65, "A"},
                 {0x10079, ""},
                 {0x10078, "F9"},
                 {0x10070, "F1"},
                 {0x1001B, "ESC"},
                 {0x20001, "CUT"},
                 {0x2000D, "CON9"},
                 {0x10021, "PAGEUP"},
                 {0x10023, "END"},
                 {0x10024, "HOME"},
                 {0x1002E, "DELETE"},
                 {0x10025, "LEFT"},
                 {0, ""},
                 {-1, ""},
                 {256, ""},
                 {'1', "1"},
                 {'[', "["}};
    for (const auto& c : cases)
        EXPECT_EQ(KeyCodeToName(c.code), c.name) << "code " << c.code;
}

TEST(KeyNames, NamesGiveTheirCodesWhateverTheLetterCase) {
    // Names are matched whole, so "Escape" fails where "esc" succeeds. A single byte above 127 is
    // read as a signed value: 0xE9 is 233, and 233 - 256 = -23.
    const struct {
        const char* name;
        int32_t code;
    } cases[] = {{"space", 32},
                 {"Enter", 13},
                 {"con3", 0x20007},
                 {"CON3", 0x20007},
                 {"a", 65},
                 {"A", 65},
                 {"", -1},
                 {"F10", -1},
                 {"esc", 0x1001B},
                 {"Escape", -1},
                 {"pageDown", 0x10022},
                 {"\xE9", -23},
                 {"\x80", -128},
                 {"1", '1'}};
    for (const auto& c : cases)
        EXPECT_EQ(KeyNameToCode(c.name), c.code) << "name \"" << c.name << "\"";
}

TEST(KeyNames, TheTableHasThirtySevenNamesThatRoundTrip) {
    ASSERT_EQ(std::size(TableNames), 37u);
    for (const char* name : TableNames) {
        // An unknown name would give -1, so a positive code shows that the name was found.
        EXPECT_GT(KeyNameToCode(name), 0) << name;
        EXPECT_EQ(KeyCodeToName(KeyNameToCode(name)), name);
    }
}

TEST(KeyNames, PrintableCodesRoundTripExceptLowerCaseLetters) {
    for (int32_t code = 33; code <= 127; ++code) {
        // Lower-case letters cannot return to themselves: 97 becomes "A", which reads back as 65.
        if (code >= 'a' && code <= 'z') continue;
        EXPECT_EQ(KeyNameToCode(KeyCodeToName(code)), code) << "code " << code;
    }
}

TEST(KeyNames, HighBytesGiveOneByteNamesThatReadBackNegative) {
    for (int32_t code = 128; code <= 255; ++code) {
        const std::string name = KeyCodeToName(code);
        ASSERT_EQ(name.size(), 1u) << code;
        // The byte is read back as signed, so 128 returns as -128 and 200 as -56.
        EXPECT_EQ(KeyNameToCode(name), code - 256);
    }
}

} // namespace
