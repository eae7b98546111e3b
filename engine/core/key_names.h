// Key names as scripts write them (KeyPressed) and the engine key codes they stand for.
#pragma once

#include "base/engine_global.h"

#include <cstdint>
#include <map>
#include <string>

// Engine key codes: a character or plain virtual key below 0x10000; SpecialKeyBase + virtual key for
// Pause, Escape, Page Up, Page Down, End, Home, the arrows, Delete and F1 to F9; the Ctrl codes above.
constexpr uint32_t SpecialKeyBase = 0x10000;
constexpr uint32_t KeyCodeCut = 0x20001;
constexpr uint32_t KeyCodeCopy = 0x20002;
constexpr uint32_t KeyCodePaste = 0x20003;
// Ctrl with a digit key: the digit's virtual key ('0' to '9') plus this, so 0x20004 to 0x2000D.
constexpr uint32_t CtrlDigitOffset = 131028;

bool IsSpecialVirtualKey(uint32_t virtualKey);

// The names of the keys with their codes, built once with the engine globals.
using KeyNameTable = std::map<std::string, uint32_t>;
extern EngineGlobal<KeyNameTable> key_name_table;
KeyNameTable BuildKeyNameTable();

// The code of a name after normalising it (letter case, blanks and underscores do not count); a
// single character names itself; 0 for an unknown name.
uint32_t KeyNameToCode(const std::string& name);
