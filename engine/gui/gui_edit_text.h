// What the single-line and the multi-line edit share: the keys they act on, the key filter that lets
// scripts swallow keys, repairing the UTF-8 they are given, and plain text through the clipboard.
#pragma once

#include "script/collector.h"

#include <cstdint>
#include <string>

class GUIControl;
class LuaState;

constexpr int32_t GUIKeyBack = 8;
constexpr int32_t GUIKeyEnter = 13;
constexpr int32_t GUIKeyLeft = 0x10025;
constexpr int32_t GUIKeyUp = 0x10026;
constexpr int32_t GUIKeyRight = 0x10027;
constexpr int32_t GUIKeyDown = 0x10028;
constexpr int32_t GUIKeyDelete = 0x1002E;

// Codes that arrive as typed characters: 0x20 to 0xFF and the basic Cyrillic letters 0x410 to 0x44F.
bool GUIIsTypedCharacter(int32_t code);

// Whether the control may act on the key: OnKeyPressed, when set and the key has a name, is called
// with the control and that name and swallows the key by returning true. A handler that fails is
// reported by the script state and lets the key through.
bool GUIEditKeyFilter(LuaState& state, GUIControl& control, const CLuaObjectRef& onKeyPressed, int32_t code);

// The text with every byte that is not part of a well-formed UTF-8 sequence replaced by U+FFFD, so
// that every walk over an edit's text counts the same code points.
std::string GUIValidUtf8(std::string text);

// Places the text on the clipboard as plain text; nothing happens when the clipboard cannot be opened
// or the block cannot be had.
void GUICopyToClipboard(const std::string& text);
// The clipboard's plain text up to its first zero, made valid UTF-8. False, with nothing read, when
// the clipboard holds no plain text, cannot be opened, or its block cannot be locked.
bool GUIReadClipboard(std::string& text);

// The code points of pasted text that pass the key filter, in order, as UTF-8; `count` gets their
// number. The filter runs once per code point, as typing each would.
std::string GUIFilterPastedText(LuaState& state, GUIControl& control, const CLuaObjectRef& onKeyPressed,
                                const std::string& text, int32_t& count);
