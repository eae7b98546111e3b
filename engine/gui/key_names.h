// Key codes and the one table that turns them into the upper-case names scripts use, and back.
#pragma once

#include <cstdint>
#include <string>

// Engine key codes: a character (8, 9, 13, 32 to 255) names itself; SpecialKeyBase + virtual key for
// Pause, Escape, Page Up, Page Down, End, Home, the arrows, Delete and F1 to F9; the Ctrl codes above.
constexpr uint32_t SpecialKeyBase = 0x10000;
constexpr uint32_t KeyCodeCut = 0x20001;
constexpr uint32_t KeyCodeCopy = 0x20002;
constexpr uint32_t KeyCodePaste = 0x20003;
// Ctrl with a digit key: the digit's virtual key ('0' to '9') plus this, so 0x20004 to 0x2000D.
constexpr uint32_t CtrlDigitOffset = 131028;

// The virtual keys that reach the interface as SpecialKeyBase + key.
bool IsSpecialVirtualKey(uint32_t virtualKey);

// The name of a code: the table's name; else for 32 to 255 the character itself, upper-cased from a
// to z; else "".
std::string KeyCodeToName(int32_t code);
// The code of a name, letter case ignored: the table's code; else a one-byte name's byte read as a
// signed 8-bit number ("a" gives 65, a byte of 128 or more a negative number); else -1.
int32_t KeyNameToCode(const std::string& name);
