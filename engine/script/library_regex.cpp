// string.regmatch and string.regreplace on PCRE2: patterns translated from the ECMAScript grammar,
// compiled once into a small per-thread cache, matched under a match limit, a depth limit and the
// state's time limit.
#include "script/library_regex.h"

#include "script/clock.h"
#include "script/global_state.h"
#include "script/library_registry.h"
#include "script/regex_syntax.h"
#include "script/run_deadline.h"
#include "script/state.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

// Backtracking memory one match may take, in kibibytes: the depth limit's frames fit in it.
constexpr uint32_t heapLimitKiB = 32 * 1024;
// The JIT's backtracking stack, the JIT's counterpart of the depth and heap limits.
constexpr size_t jitStackStart = 32 * 1024;
constexpr size_t jitStackMax = 1024 * 1024;
// A search tries at most this many start positions per call into PCRE2, so that a long subject is
// searched in steps between which the time limit is checked.
constexpr size_t searchWindow = 64;

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using Code = std::unique_ptr<pcre2_code, CodeDeleter>;
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

// How a pattern is used: the whole subject (regmatch), a search (regreplace), or a match that
// must start where it is tried (regreplace after an empty match).
enum Use { WholeSubject, Search, AtStart, useCount };

// One cached pattern: its translation and the PCRE2 code of each use, compiled when first needed.
struct CompiledRegex {
    LuaRegexTranslation translation;
    Code code[useCount];
};

// How the match under way was started, for the callouts of patterns with lookaheads.
struct CalloutContext {
    LuaRegexCalloutState state;
    bool wholeSubject = false; // string.regmatch
    bool firstSearch = false;  // regreplace's search from the subject's start
};

int OnCallout(pcre2_callout_block* block, void* data) {
    CalloutContext& context = *static_cast<CalloutContext*>(data);
    if (block->callout_string == nullptr || block->callout_string_length < 2) return 1;
    uint32_t lookahead = 0;
    for (PCRE2_SIZE i = 1; i < block->callout_string_length; ++i)
        lookahead = lookahead * 10 + static_cast<uint32_t>(block->callout_string[i] - '0');
    // The old reading saw no character before a lookahead's start only in a match of the whole
    // subject and in the first attempt of the first search.
    context.state.startSeesNothingBefore =
        context.wholeSubject || (context.firstSearch && block->start_match == 0);
    return LuaRegexCallout(context.state, static_cast<LuaRegexCalloutKind>(block->callout_string[0]),
                           lookahead, block->current_position);
}

// The match context with the limits and the callout, and the JIT stack it hands to PCRE2; one per
// thread.
class MatchSettings {
public:
    MatchSettings()
        : context_(pcre2_match_context_create(nullptr)),
          jitStack_(pcre2_jit_stack_create(jitStackStart, jitStackMax, nullptr)) {
        if (context_ == nullptr) return;
        pcre2_set_match_limit(context_, LuaRegexMatchLimit);
        pcre2_set_depth_limit(context_, LuaRegexDepthLimit);
        pcre2_set_heap_limit(context_, heapLimitKiB);
        if (jitStack_ != nullptr) pcre2_jit_stack_assign(context_, nullptr, jitStack_);
        pcre2_set_callout(context_, OnCallout, &callouts);
    }
    ~MatchSettings() {
        pcre2_jit_stack_free(jitStack_);
        pcre2_match_context_free(context_);
    }
    MatchSettings(const MatchSettings&) = delete;
    MatchSettings& operator=(const MatchSettings&) = delete;

    bool Valid() const { return context_ != nullptr; }

    pcre2_match_context* Context(PCRE2_SIZE offsetLimit) {
        pcre2_set_offset_limit(context_, offsetLimit);
        return context_;
    }

    CalloutContext callouts;

private:
    pcre2_match_context* context_;
    pcre2_jit_stack* jitStack_;
};

// Compiled patterns by their text, most recently used first.
class RegexCache {
public:
    CompiledRegex* Find(std::string_view pattern) {
        auto found = index_.find(std::string(pattern));
        if (found == index_.end()) return nullptr;
        entries_.splice(entries_.begin(), entries_, found->second);
        return &found->second->second;
    }

    CompiledRegex& Add(std::string_view pattern, LuaRegexTranslation translation) {
        if (entries_.size() >= LuaRegexCacheCapacity) {
            index_.erase(entries_.back().first);
            entries_.pop_back();
        }
        entries_.emplace_front(std::string(pattern), CompiledRegex{std::move(translation), {}});
        index_.emplace(entries_.front().first, entries_.begin());
        return entries_.front().second;
    }

    size_t Size() const { return entries_.size(); }
    bool Holds(std::string_view pattern) const { return index_.count(std::string(pattern)) != 0; }

private:
    using Entry = std::pair<std::string, CompiledRegex>;
    std::list<Entry> entries_;
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

thread_local RegexCache cache;
thread_local MatchSettings settings;

std::string Pcre2Message(int code) {
    PCRE2_UCHAR text[256];
    if (pcre2_get_error_message(code, text, sizeof text) < 0) return "error " + std::to_string(code);
    return reinterpret_cast<const char*>(text);
}

// A string's text up to its first NUL, which is what the library counts as its length.
std::string_view StringArgument(LuaState* state, int slot) {
    const char* text = LuaLibraryString(*state, slot).Text();
    return {text, std::strlen(text)};
}

// The pattern's cache entry, translated on first use; a pattern the grammar refuses is an error of
// the script call, with the text the library has always given.
CompiledRegex& Lookup(LuaState* state, std::string_view pattern) {
    if (pattern.size() > LuaRegexMaxPattern)
        state->RaiseError("Regular expression too long (limit=" + std::to_string(LuaRegexMaxPattern) + ")");
    if (CompiledRegex* found = cache.Find(pattern)) return *found;
    LuaRegexTranslation translation = LuaTranslateRegex(pattern);
    if (!translation.error.empty()) state->RaiseError("Regular expression error " + translation.error);
    return cache.Add(pattern, std::move(translation));
}

pcre2_code* CodeFor(LuaState* state, CompiledRegex& regex, Use use) {
    Code& code = regex.code[use];
    if (code) return code.get();
    // The translation writes every character as an escape, so these options decide nothing in
    // it; they keep ECMAScript's meaning of \u, \x and \U for any text that reaches PCRE2 unchanged.
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_compile_extra_options(context, PCRE2_EXTRA_ALT_BSUX);
    pcre2_set_parens_nest_limit(context, LuaRegexMaxPattern + 2);
    const std::string text =
        use == WholeSubject ? "(?:" + regex.translation.pcre2 + ")\\z" : regex.translation.pcre2;
    uint32_t options = PCRE2_ALT_BSUX | PCRE2_NEVER_UTF | PCRE2_NEVER_UCP | PCRE2_NEVER_BACKSLASH_C;
    options |= use == Search ? PCRE2_USE_OFFSET_LIMIT : PCRE2_ANCHORED;
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), options, &error,
                             &errorOffset, context));
    pcre2_compile_context_free(context);
    if (!code) state->RaiseError("Regular expression error " + Pcre2Message(error));
    pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE); // without the JIT the interpreter matches
    return code.get();
}

// One call into PCRE2. True with the offsets in `data` on a match, false on none; a limit reached
// ends the script call.
bool Match(LuaState* state, const CompiledRegex& regex, Use use, std::string_view subject, size_t start,
           pcre2_match_data* data, size_t lastStart) {
    if (data == nullptr || !settings.Valid()) state->RaiseError("not enough memory");
    pcre2_code* code = regex.code[use].get();
    CalloutContext& callouts = settings.callouts;
    callouts.wholeSubject = use == WholeSubject;
    callouts.firstSearch = use == Search && start == 0;
    callouts.state.mustNotBeEmpty = use == AtStart;
    callouts.state.lookaheadStarts.assign(regex.translation.lookaheads, 0);
    const uint32_t options = use == AtStart ? PCRE2_NOTEMPTY_ATSTART : 0;
    int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, options,
                         data, settings.Context(lastStart));
    if (rc >= 0) return true;
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    state->RaiseError("Regular expression too complex: " + Pcre2Message(rc));
}

// Appends `replacement` for one match, reading "$$", "$&", "$`", "$'", "$n" and "$nn" as
// ECMAScript's replace does; "$`" is the text since the previous match.
void AppendReplacement(std::string& out, std::string_view replacement, std::string_view subject,
                       size_t previousEnd, const PCRE2_SIZE* offsets, uint32_t groups) {
    auto appendGroup = [&](size_t n) {
        if (offsets[2 * n] != PCRE2_UNSET)
            out.append(subject.substr(offsets[2 * n], offsets[2 * n + 1] - offsets[2 * n]));
    };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (size_t i = 0; i < replacement.size();) {
        char c = replacement[i++];
        if (c != '$' || i == replacement.size()) {
            out += c;
            continue;
        }
        char next = replacement[i];
        if (next == '$') {
            out += '$';
            ++i;
        } else if (next == '&') {
            appendGroup(0);
            ++i;
        } else if (next == '`') {
            out.append(subject.substr(previousEnd, offsets[0] - previousEnd));
            ++i;
        } else if (next == '\'') {
            out.append(subject.substr(offsets[1]));
            ++i;
        } else if (isDigit(next)) {
            size_t n = static_cast<size_t>(next - '0');
            if (++i < replacement.size() && isDigit(replacement[i]))
                n = n * 10 + static_cast<size_t>(replacement[i++] - '0');
            if (n <= groups) appendGroup(n); // a group the pattern does not have inserts nothing
        } else {
            out += '$';
        }
    }
}

} // namespace

int LuaRegMatch(LuaState* state) {
    state->CheckArgCount(2, 2);
    std::string_view subject = StringArgument(state, 0);
    CompiledRegex& regex = Lookup(state, StringArgument(state, 1));
    MatchData data(pcre2_match_data_create_from_pattern(CodeFor(state, regex, WholeSubject), nullptr));
    state->PushBoolean(Match(state, regex, WholeSubject, subject, 0, data.get(), PCRE2_UNSET));
    return 1;
}

int LuaRegReplace(LuaState* state) {
    state->CheckArgCount(3, 3);
    std::string_view subject = StringArgument(state, 0);
    CompiledRegex& regex = Lookup(state, StringArgument(state, 1));
    std::string_view replacement = StringArgument(state, 2);
    MatchData data(pcre2_match_data_create_from_pattern(CodeFor(state, regex, Search), nullptr));
    const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data.get());
    const LuaRunDeadline deadline(state);

    // Every match is replaced, leftmost first. After an empty match the next one may not be empty
    // at the same place; failing that, the search goes on one byte further.
    std::string out;
    size_t previousEnd = 0;
    size_t from = 0;
    bool afterEmpty = false;
    while (true) {
        bool found = false;
        if (afterEmpty) {
            CodeFor(state, regex, AtStart);
            found = Match(state, regex, AtStart, subject, from, data.get(), PCRE2_UNSET);
            deadline.Check();
            if (!found) {
                afterEmpty = false;
                ++from;
                continue;
            }
        } else {
            for (size_t window = from; !found && window <= subject.size(); window += searchWindow) {
                found = Match(state, regex, Search, subject, window, data.get(), window + searchWindow - 1);
                deadline.Check();
            }
            if (!found) break;
        }
        out.append(subject.substr(previousEnd, offsets[0] - previousEnd));
        AppendReplacement(out, replacement, subject, previousEnd, offsets, regex.translation.groups);
        if (out.size() > state->global->maxStringLength) state->RaiseError("string size overflow");
        previousEnd = offsets[1];
        afterEmpty = offsets[0] == offsets[1];
        if (afterEmpty && offsets[1] == subject.size()) break;
        from = offsets[1];
    }
    out.append(subject.substr(previousEnd));
    if (out.size() > state->global->maxStringLength) state->RaiseError("string size overflow");
    state->Push(LuaValue::String(state->global->NewString(out.data(), out.size())));
    return 1;
}

size_t LuaRegexCacheSize() {
    return cache.Size();
}

bool LuaRegexCacheHolds(std::string_view pattern) {
    return cache.Holds(pattern);
}
