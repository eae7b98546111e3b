// The library's string table: byte positions from 0, substring search and replacement; its regular
// expressions live in library_regex.cpp.
#include "script/global_state.h"
#include "script/library_regex.h"
#include "script/library_registry.h"
#include "script/state.h"

#include "stx/number_cast.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// A string's text up to its first NUL, which is what the library counts as its length.
std::string_view Text(const LuaString& s) {
    // The view borrows the string's characters and is usable only while that string lives.
    return {s.Text(), std::strlen(s.Text())};
}

std::string_view StringArgument(LuaState* state, int slot) {
    return Text(LuaLibraryString(*state, slot));
}

// A count argument clamped to 0 .. limit.
size_t Clamped(LuaState* state, int slot, size_t limit) {
    // Saturating first keeps huge floats within int64_t before the clamp. For a text of 5 bytes,
    // -2 becomes 0 and 9 becomes 5.
    int64_t n = stx::saturate_cast<int64_t>(LuaLibraryNumber(*state, slot));
    return static_cast<size_t>(std::clamp<int64_t>(n, 0, static_cast<int64_t>(limit)));
}

// Results longer than the state allows fail as concatenation does.
void CheckLength(LuaState* state, size_t length) {
    if (length > state->global->maxStringLength) state->RaiseError("string size overflow");
}

int PushText(LuaState* state, std::string_view text) {
    state->Push(LuaValue::String(state->global->NewString(text.data(), text.size())));
    return 1;
}

int Is(LuaState* state) {
    state->CheckArgCount(1, 1);
    state->PushBoolean(state->IsString(1));
    return 1;
}

int Length(LuaState* state) {
    state->CheckArgCount(1, 1);
    // Counts bytes, so a character encoded in several bytes counts several times.
    state->PushNumber(static_cast<float>(StringArgument(state, 0).size()));
    return 1;
}

int Left(LuaState* state) {
    state->CheckArgCount(2, 2);
    std::string_view s = StringArgument(state, 0);
    return PushText(state, s.substr(0, Clamped(state, 1, s.size())));
}

int Right(LuaState* state) {
    state->CheckArgCount(2, 2);
    std::string_view s = StringArgument(state, 0);
    // The clamp keeps the subtraction from wrapping below 0: "hello" with 2 starts at 3 and gives
    // "lo", with 9 it starts at 0 and gives the whole text.
    return PushText(state, s.substr(s.size() - Clamped(state, 1, s.size())));
}

int Advance(LuaState* state) {
    state->CheckArgCount(2, 2);
    std::string_view s = StringArgument(state, 0);
    // substr throws for a start beyond the end; the clamp allows at most the size itself, which
    // gives an empty text.
    return PushText(state, s.substr(Clamped(state, 1, s.size())));
}

int Find(LuaState* state) {
    state->CheckArgCount(2, 2);
    std::string_view s = StringArgument(state, 0);
    size_t at = s.find(StringArgument(state, 1));
    // Positions count from 0, so -1 can stand for not found. An empty search text is found at 0.
    state->PushNumber(at == std::string_view::npos ? -1.0f : static_cast<float>(at));
    return 1;
}

int Section(LuaState* state) {
    state->CheckArgCount(3, 3);
    std::string_view s = StringArgument(state, 0);
    size_t start = Clamped(state, 1, s.size());
    // The limit is what remains after start, so the order of these two lines matters: "hello" with
    // 3 and 9 gives start 3, count 2 and "lo".
    size_t count = Clamped(state, 2, s.size() - start);
    return PushText(state, s.substr(start, count));
}

int Replace(LuaState* state) {
    state->CheckArgCount(3, 3);
    // A nil subject counts as empty text instead of reaching the string check. IsNil counts
    // arguments from 1, StringArgument from 0, so both mean the first one.
    std::string_view s = state->IsNil(1) ? std::string_view() : StringArgument(state, 0);
    std::string_view from = StringArgument(state, 1);
    std::string_view to = StringArgument(state, 2);
    // An empty search text would match forever at the same place: the text stays as it is.
    if (from.empty()) return PushText(state, s);
    std::string result;
    size_t position = 0;
    // Matches are taken from left to right without overlap, and the search runs over the original
    // text, so inserted text is not searched again: replacing "aa" by "b" in "aaa" gives "ba".
    for (size_t found; (found = s.find(from, position)) != std::string_view::npos;
         position = found + from.size()) {
        result.append(s.substr(position, found - position));
        result.append(to);
        // Checking after every replacement ends the call early, before a long replacement text can
        // pile up far beyond the limit.
        CheckLength(state, result.size());
    }
    result.append(s.substr(position));
    return PushText(state, result);
}

constexpr LuaLibraryFunction functions[] = {
    {"is", Is},           {"length", Length},        {"left", Left},
    {"right", Right},     {"advance", Advance},      {"find", Find},
    {"section", Section}, {"regmatch", LuaRegMatch}, {"regreplace", LuaRegReplace},
    {"replace", Replace},
};

} // namespace

std::span<const LuaLibraryFunction> LuaStringFunctions() {
    return functions;
}
