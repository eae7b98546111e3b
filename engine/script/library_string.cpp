// The library's string table: byte positions from 0, substring search and replacement, and
// regular expressions in the ECMAScript grammar.
#include "script/global_state.h"
#include "script/library_registry.h"
#include "script/state.h"

#include "stx/number_cast.h"

#include <algorithm>
#include <cstring>
// g++ 12 reports -Wmaybe-uninitialized inside libstdc++'s regex automaton (a known false positive of
// its std::function moves); the library's own code is not at fault.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#include <string>
#include <string_view>

namespace {

// std::regex matches by recursion and cannot be interrupted: the subject and pattern lengths are
// capped so that a match stays within the stack and the time a frame can spend.
constexpr size_t maxRegexSubject = 4096;
constexpr size_t maxRegexPattern = 512;

// A string's text up to its first NUL, which is what the library counts as its length.
std::string_view Text(const LuaString& s) {
    return {s.Text(), std::strlen(s.Text())};
}

std::string_view StringArgument(LuaState* state, int slot) {
    return Text(LuaLibraryString(*state, slot));
}

// A count argument clamped to 0 .. limit.
size_t Clamped(LuaState* state, int slot, size_t limit) {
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
    return PushText(state, s.substr(s.size() - Clamped(state, 1, s.size())));
}

int Advance(LuaState* state) {
    state->CheckArgCount(2, 2);
    std::string_view s = StringArgument(state, 0);
    return PushText(state, s.substr(Clamped(state, 1, s.size())));
}

int Find(LuaState* state) {
    state->CheckArgCount(2, 2);
    std::string_view s = StringArgument(state, 0);
    size_t at = s.find(StringArgument(state, 1));
    state->PushNumber(at == std::string_view::npos ? -1.0f : static_cast<float>(at));
    return 1;
}

int Section(LuaState* state) {
    state->CheckArgCount(3, 3);
    std::string_view s = StringArgument(state, 0);
    size_t start = Clamped(state, 1, s.size());
    size_t count = Clamped(state, 2, s.size() - start);
    return PushText(state, s.substr(start, count));
}

int Replace(LuaState* state) {
    state->CheckArgCount(3, 3);
    std::string_view s = state->IsNil(1) ? std::string_view() : StringArgument(state, 0);
    std::string_view from = StringArgument(state, 1);
    std::string_view to = StringArgument(state, 2);
    // An empty search text would match forever at the same place: the text stays as it is.
    if (from.empty()) return PushText(state, s);
    std::string result;
    size_t position = 0;
    for (size_t found; (found = s.find(from, position)) != std::string_view::npos;
         position = found + from.size()) {
        result.append(s.substr(position, found - position));
        result.append(to);
        CheckLength(state, result.size());
    }
    result.append(s.substr(position));
    return PushText(state, result);
}

std::regex CompileRegex(LuaState* state, std::string_view subject, std::string_view pattern) {
    if (pattern.size() > maxRegexPattern)
        state->RaiseError("Regular expression too long (limit=" + std::to_string(maxRegexPattern) + ")");
    if (subject.size() > maxRegexSubject)
        state->RaiseError("Regular expression subject too long (limit=" + std::to_string(maxRegexSubject) +
                          ")");
    try {
        return std::regex(pattern.begin(), pattern.end(), std::regex::ECMAScript);
    } catch (const std::regex_error& e) {
        state->RaiseError(std::string("Regular expression error ") + e.what());
    }
}

int RegMatch(LuaState* state) {
    state->CheckArgCount(2, 2);
    std::string_view s = StringArgument(state, 0);
    std::regex expression = CompileRegex(state, s, StringArgument(state, 1));
    bool matched;
    try {
        matched = std::regex_match(s.begin(), s.end(), expression);
    } catch (const std::regex_error& e) {
        state->RaiseError(std::string("Regular expression error ") + e.what());
    }
    state->PushBoolean(matched);
    return 1;
}

int RegReplace(LuaState* state) {
    state->CheckArgCount(3, 3);
    std::string_view s = StringArgument(state, 0);
    std::regex expression = CompileRegex(state, s, StringArgument(state, 1));
    std::string_view replacement = StringArgument(state, 2);
    std::string result;
    try {
        std::regex_replace(std::back_inserter(result), s.begin(), s.end(), expression,
                           std::string(replacement));
    } catch (const std::regex_error& e) {
        state->RaiseError(std::string("Regular expression error ") + e.what());
    }
    CheckLength(state, result.size());
    return PushText(state, result);
}

constexpr LuaLibraryFunction functions[] = {
    {"is", Is},           {"length", Length},     {"left", Left},
    {"right", Right},     {"advance", Advance},   {"find", Find},
    {"section", Section}, {"regmatch", RegMatch}, {"regreplace", RegReplace},
    {"replace", Replace},
};

} // namespace

std::span<const LuaLibraryFunction> LuaStringFunctions() {
    return functions;
}
