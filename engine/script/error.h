// How script errors leave the language: every text goes through one process-wide hook, then a
// LuaException unwinds to the nearest protected entry point.
#pragma once

#include <exception>
#include <string>

using LuaErrorHookFunction = void (*)(const char* text);

// Receives every error text of the script language.
extern LuaErrorHookFunction LuaErrorHook;
// What building a global state points LuaErrorHook at (while it is set): the engine sets it to its
// script error report at set-up; tests set their own.
extern LuaErrorHookFunction LuaDefaultErrorHook;

// Passes a complete error text to the hook (nothing happens while no hook is set).
void LuaSendToErrorHook(const std::string& text);

constexpr int LuaStatusRunTime = 1;
constexpr int LuaStatusCompile = 3;

// Carries no message: its text already went to the hook when it was thrown.
class LuaException : public std::exception {
public:
    explicit LuaException(int status) : status(status) {}
    const char* what() const noexcept override { return "script error"; }
    int status;
};

// "Lua Internal Error <text>\r\n" to the hook, without traceback, then LuaException status 1.
[[noreturn]] void LuaInternalError(const char* text);
