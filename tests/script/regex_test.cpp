// string.regmatch and string.regreplace: a table of patterns, subjects and replacements with the
// results the library has always given, including its texts for invalid patterns.
#include "script_test_support.h"

#include "script/clock.h"
#include "script/library_regex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the table. The row leads with the pattern, while both library functions take the
// subject first, so the overload of Call that accepts a row swaps the two.
struct RegexCase {
    // Pattern, subject and replacement are C strings and so cannot hold a zero byte. That is why
    // the rows for "\\0" run against an empty subject and expect no match.
    const char* pattern;
    const char* subject;
    const char* replacement; // nullptr: string.regmatch, else string.regreplace
    const char* expected;    // "true"/"false", "=" and the replaced text, or "error: " and the text
};

// Calls the library function by name with text arguments; errors come back as "error: <text>"
// without the traceback.
std::string Call(test::OpenedState& s, const char* function, std::initializer_list<const char*> args) {
    LuaState& state = s.state;
    // Emptying the stack first lets every call start from the same layout, so the single result
    // can be read at index 1 whatever an earlier or failed call left behind.
    state.SetTopIndex(0);
    // The function is looked up by name for every call, first the "string" table in the globals
    // and then the function inside it, which is the route a script would take.
    LuaValue library = state.Globals().Get(LuaValue::String(s.global().NewStringFromText("string")));
    state.Push(
        s.global().Table(library.payload)->Get(LuaValue::String(s.global().NewStringFromText(function))));
    // The arguments go above the function in the order given, and their number is passed to the
    // call below. For regreplace that order is subject, pattern, replacement.
    for (const char* a : args)
        state.PushString(a);
    // The captured error texts do not belong to one state, so they are cleared here. Otherwise
    // Last() could be confused by a message from an earlier call.
    test::CapturedErrors::texts().clear();
    // A nonzero result means the call failed. The message is then taken from the captured texts,
    // and the stack is not read for a result.
    if (state.CallFunctionNamed(nullptr, static_cast<int>(args.size()), 1) != 0) {
        std::string text = test::CapturedErrors::Last();
        // The text is cut at " in C Function", where the traceback part starts. If that marker is
        // absent, find gives npos and substr keeps the whole message, so nothing is lost.
        return "error: " + text.substr(0, text.find(" in C Function"));
    }
    LuaValue v = state.ValueAt(1);
    // The leading "=" keeps a replaced text apart from the other outcomes: a replacement that
    // yields the word true comes back as "=true", while a successful regmatch comes back as
    // "true".
    if (v.IsString()) return "=" + test::StringOf(state, v);
    // A result that is not a string is taken as the boolean of regmatch, with a nonzero payload
    // meaning true.
    return v.payload ? "true" : "false";
}

// Runs one table row through the by-name Call above. The choice of function rests on the pointer
// and not on the text: an empty replacement is still a replacement, as in the row that turns "abc"
// into "ac" by deleting "b".
std::string Call(test::OpenedState& s, const RegexCase& c) {
    // regmatch asks whether the pattern covers the whole subject, not whether it occurs somewhere
    // in it: "abc" against "abcd" is false.
    if (c.replacement == nullptr) return Call(s, "regmatch", {c.subject, c.pattern});
    // regreplace replaces every match, empty ones included. With "a*" on "baaac" and "x", there is
    // an empty match before b, then b is copied, "aaa" becomes x, an empty match follows before c,
    // c is copied, and the end matches once more: "xbxxcx".
    return Call(s, "regreplace", {c.subject, c.pattern, c.replacement});
}

// Recorded from the library's results: ECMAScript grammar as the C++ standard library reads it,
// bytes as single characters, "$" forms of the replacement, and the error texts.
const RegexCase recordedCases[] = {
    {"abc", "abc", nullptr, "true"},
    {"abc", "abcd", nullptr, "false"},
    {"abc", "xabcx", "[$&]", "=x[abc]x"},
    {"a.c", "abc", nullptr, "true"},
    {"a.c", "a\nc", nullptr, "false"},
    {"a.c", "a\rc", nullptr, "false"},
    {".", "\t", nullptr, "true"},
    {"^abc$", "abc", nullptr, "true"},
    {"^a", "aaa", "x", "=xaa"},
    {"a$", "aaa", "x", "=aax"},
    {"$", "ab\n", "!", "=ab\n!"},
    {"^", "ab", "!", "=!ab"},
    {"a$", "a\n", nullptr, "false"},
    {"a\\n$", "a\n", nullptr, "true"},
    {"^b", "a\nb", "x", "=a\nb"},
    {"a$", "a\na", "x", "=a\nx"},
    {"[abc]+", "cab", nullptr, "true"},
    {"[^abc]+", "xyz", nullptr, "true"},
    {"[^abc]", "a\nb", "-", "=a-b"},
    {"[a-z]+_[0-9]+", "unit_12", nullptr, "true"},
    {"[a-]", "-a", "x", "=xx"},
    {"[-a]", "-a", "x", "=xx"},
    {"[a\\-z]", "-az", "x", "=xxx"},
    {"[]", "a", nullptr, "false"},
    {"[^]", "a", nullptr, "true"},
    {"[^]", "\n", nullptr, "true"},
    {"[]a]", "]a", "x", "=]a"},
    {"a]", "a]", nullptr, "true"},
    {"a}", "a}", nullptr, "true"},
    {"[\\]]", "]", nullptr, "true"},
    {"[a-c-e]", "-d", "x", "=xd"},
    {"[\\d-z]", "5", nullptr,
     "error: Regular expression error Invalid start of '[x-x]' range in regular expression"},
    {"[z-a]", "a", nullptr, "error: Regular expression error Invalid range in bracket expression."},
    {"[\\w]+", "ab_1", nullptr, "true"},
    {"[\\W]+", "ab_1 ", "x", "=ab_1x"},
    {"[[:alpha:]]+", "abZ", nullptr, "true"},
    {"[[:ALPHA:]]+", "abZ", nullptr, "true"},
    {"[[:digit:][:space:]]+", "1 2", nullptr, "true"},
    {"[[:w:]]+", "a_1", nullptr, "true"},
    {"[[:bogus:]]", "a", nullptr, "error: Regular expression error Invalid character class."},
    {"[[:alpha:]", "a", nullptr,
     "error: Regular expression error Unexpected character within '[...]' in regular expression"},
    {"[[.a.]]", "a", nullptr, "true"},
    {"[[.space.]]", " ", nullptr, "true"},
    {"[[=a=]]", "A", nullptr, "true"},
    {"[[=e=]]", "e", nullptr, "true"},
    {"[[.hyphen.]]", "-", nullptr, "true"},
    {"[[", "a", nullptr,
     "error: Regular expression error Incomplete '[[' character class in regular expression"},
    {"[a", "a", nullptr,
     "error: Regular expression error Unexpected character within '[...]' in regular expression"},
    {"[\\s]",
     "\x0b"
     "",
     nullptr, "true"},
    {"[\\b]",
     "\x08"
     "",
     nullptr, "true"},
    {"[.]", "a", nullptr, "false"},
    {"[\\x41-\\x43]+", "ABC", nullptr, "true"},
    {"[\\u0041]", "A", nullptr, "true"},
    {"[\\cJ]", "J", nullptr, "true"},
    {"[\\cJ]", "\n", nullptr, "false"},
    {"\\d+", "123", nullptr, "true"},
    {"\\D+", "abc", nullptr, "true"},
    {"\\s",
     " \t\n\r\x0c"
     "\x0b"
     "",
     "_", "=______"},
    {"\\S+", "a b", "_", "=_ _"},
    {"\\w+", "a_1 b", "<$&>", "=<a_1> <b>"},
    {"\\W", "a b", "_", "=a_b"},
    {"\\bfoo\\b", "a foo b", "X", "=a X b"},
    {"\\Boo", "foo oo", "X", "=fX oo"},
    {"\\b", "ab cd", "|", "=|ab| |cd|"},
    {"\\B", "ab cd", "|", "=a|b c|d"},
    {"\\n", "\n", nullptr, "true"},
    {"\\t", "\t", nullptr, "true"},
    {"\\r", "\r", nullptr, "true"},
    {"\\f",
     "\x0c"
     "",
     nullptr, "true"},
    {"\\v",
     "\x0b"
     "",
     nullptr, "true"},
    {"\\0", "", nullptr, "false"},
    {"\\x41", "A", nullptr, "true"},
    {"\\x4", "A", nullptr,
     "error: Regular expression error Invalid '\\xNN' control character in regular expression"},
    {"\\x4g", "A", nullptr,
     "error: Regular expression error Invalid '\\xNN' control character in regular expression"},
    {"\\u0041", "A", nullptr, "true"},
    {"\\u004", "A", nullptr,
     "error: Regular expression error Invalid '\\uNNNN' control character in regular expression"},
    {"\\U", "U", nullptr, "true"},
    {"\\A", "A", nullptr, "true"},
    {"\\z", "z", nullptr, "true"},
    {"\\Z", "Z", nullptr, "true"},
    {"\\G", "G", nullptr, "true"},
    {"\\K", "K", nullptr, "true"},
    {"\\Q", "Q", nullptr, "true"},
    {"\\E", "E", nullptr, "true"},
    {"\\Qa.b\\E", "Qa.bE", nullptr, "true"},
    {"\\p", "p", nullptr, "true"},
    {"\\h", "h", nullptr, "true"},
    {"\\R", "R", nullptr, "true"},
    {"\\X", "X", nullptr, "true"},
    {"\\N", "N", nullptr, "true"},
    {"\\e", "e", nullptr, "true"},
    {"\\a", "a", nullptr, "true"},
    {"\\g", "g", nullptr, "true"},
    {"\\k", "k", nullptr, "true"},
    {"\\cJ", "J", nullptr, "true"},
    {"\\cJ", "\n", nullptr, "false"},
    {"\\c", "c", nullptr,
     "error: Regular expression error invalid '\\cX' control character in regular expression"},
    {"\\.", ".", nullptr, "true"},
    {"\\/", "/", nullptr, "true"},
    {"\\-", "-", nullptr, "true"},
    {"\\", "a", nullptr, "error: Regular expression error Invalid escape at end of regular expression"},
    {"a\\", "a", nullptr, "error: Regular expression error Invalid escape at end of regular expression"},
    {"\\x", "x", nullptr,
     "error: Regular expression error Invalid '\\xNN' control character in regular expression"},
    {"\\xff",
     "\xff"
     "",
     nullptr, "true"},
    {"\\x80",
     "\x80"
     "",
     nullptr, "true"},
    {"\\o", "o", nullptr, "true"},
    {"\\ ", " ", nullptr, "true"},
    {"#", "#", nullptr, "true"},
    {"a b", "a b", nullptr, "true"},
    {"a*", "aaa", nullptr, "true"},
    {"a*", "baaac", "x", "=xbxxcx"},
    {"a+", "baaac", "x", "=bxc"},
    {"a?", "ba", "x", "=xbxx"},
    {"a*?", "aaa", "x", "=xxxxxxx"},
    {"a+?", "aaa", "x", "=xxx"},
    {"a??", "aa", "x", "=xxxxx"},
    {"a{2}", "aaaaa", "x", "=xxa"},
    {"a{2,}", "aaaaa", "x", "=x"},
    {"a{2,3}", "aaaaaaa", "x", "=xxa"},
    {"a{2,3}?", "aaaaaaa", "x", "=xxxa"},
    {"a{,3}", "a", nullptr, "error: Regular expression error Invalid range in '{}' in regular expression"},
    {"a{3,2}", "a", nullptr, "error: Regular expression error Invalid range in '{}' in regular expression"},
    {"a{", "a{", nullptr, "error: Regular expression error Invalid range in '{}' in regular expression"},
    {"a{1", "a", nullptr, "error: Regular expression error Mismatched '{' and '}' in regular expression"},
    {"a{1,", "a", nullptr, "error: Regular expression error Mismatched '{' and '}' in regular expression"},
    {"a{x}", "a", nullptr, "error: Regular expression error Invalid range in '{}' in regular expression"},
    {"{", "{", nullptr, "error: Regular expression error Mismatched '(' and ')' in regular expression"},
    {"}", "}", nullptr, "true"},
    {"a{0}", "b", nullptr, "false"},
    {"a{0}b", "b", nullptr, "true"},
    {"*a", "a", nullptr, "error: Regular expression error Mismatched '(' and ')' in regular expression"},
    {"+", "+", nullptr, "error: Regular expression error Mismatched '(' and ')' in regular expression"},
    {"?", "a", nullptr, "error: Regular expression error Mismatched '(' and ')' in regular expression"},
    {"a**", "aa", nullptr, "true"},
    {"a*+", "aa", nullptr, "true"},
    {"a++", "aa", nullptr, "true"},
    {"a?+", "a", nullptr, "true"},
    {"a{2}{2}", "aaaa", nullptr, "true"},
    {"a{2}*", "aaaa", nullptr, "true"},
    {"a***?", "aa", "x", "=xxx"},
    {"^*", "a", nullptr, "error: Regular expression error Mismatched '(' and ')' in regular expression"},
    {"$+", "a", nullptr, "error: Regular expression error Mismatched '(' and ')' in regular expression"},
    {"\\b*", "a", nullptr, "error: Regular expression error Mismatched '(' and ')' in regular expression"},
    {"(?=a)*", "a", nullptr, "error: Regular expression error Mismatched '(' and ')' in regular expression"},
    {"a|*", "a", nullptr, "error: Regular expression error Mismatched '(' and ')' in regular expression"},
    {"a{1000000}", "a", nullptr,
     "error: Regular expression error Number of NFA states exceeds limit. Please use shorter regex string, "
     "or use smaller brace expression, or make _GLIBCXX_REGEX_STATE_LIMIT larger."},
    {"(ab){20000}", "ab", nullptr,
     "error: Regular expression error Number of NFA states exceeds limit. Please use shorter regex string, "
     "or use smaller brace expression, or make _GLIBCXX_REGEX_STATE_LIMIT larger."},
    {"a{99999999999}", "a", nullptr,
     "error: Regular expression error Number of NFA states exceeds limit. Please use shorter regex string, "
     "or use smaller brace expression, or make _GLIBCXX_REGEX_STATE_LIMIT larger."},
    {"(a)(b)", "ab", "$2$1", "=ba"},
    {"(\\d+)", "a1b22", "<$1>", "=a<1>b<22>"},
    {"(a)|(b)", "ab", "[$1|$2]", "=[a|][|b]"},
    {"(a|ab)(c|bcd)(d*)", "abcd", "[$1,$2,$3]", "=[a,bcd,]"},
    {"a|b|c", "abcd", "x", "=xxxd"},
    {"|a", "ab", "x", "=xxxbx"},
    {"a|", "ab", "x", "=xxbx"},
    {"|", "ab", "x", "=xaxbx"},
    {"()", "ab", "x", "=xaxbx"},
    {"(|a)+", "aa", "[$1]", "=[][][][][]"},
    {"(?:a|b)+", "abab", nullptr, "true"},
    {"(?:ab)+c", "ababc", "[$&]", "=[ababc]"},
    {"(a)(?:b)(c)", "abc", "$2$1", "=ca"},
    {"(?=a)a", "a", nullptr, "true"},
    {"(?!b)a", "a", nullptr, "true"},
    {"a(?=b)", "abac", "x", "=xbac"},
    {"a(?!b)", "abac", "x", "=abxc"},
    {"(?=(a))a", "a", "[$1]", "=[a]"},
    {"(?<=a)b", "ab", nullptr,
     "error: Regular expression error Invalid '(?...)' zero-width assertion in regular expression"},
    {"(?<!a)b", "ab", nullptr,
     "error: Regular expression error Invalid '(?...)' zero-width assertion in regular expression"},
    {"(?<n>a)", "a", nullptr,
     "error: Regular expression error Invalid '(?...)' zero-width assertion in regular expression"},
    {"(?P<n>a)", "a", nullptr,
     "error: Regular expression error Invalid '(?...)' zero-width assertion in regular expression"},
    {"(?i)a", "A", nullptr,
     "error: Regular expression error Invalid '(?...)' zero-width assertion in regular expression"},
    {"(?>a)", "a", nullptr,
     "error: Regular expression error Invalid '(?...)' zero-width assertion in regular expression"},
    {"(?#c)a", "a", nullptr,
     "error: Regular expression error Invalid '(?...)' zero-width assertion in regular expression"},
    {"(?", "a", nullptr, "error: Regular expression error Mismatched '(' and ')' in regular expression"},
    {"(?|a)", "a", nullptr,
     "error: Regular expression error Invalid '(?...)' zero-width assertion in regular expression"},
    {"(*FAIL)", "a", nullptr, "error: Regular expression error Mismatched '(' and ')' in regular expression"},
    {"(*", "a", nullptr, "error: Regular expression error Mismatched '(' and ')' in regular expression"},
    {"(", "a", nullptr, "error: Regular expression error Mismatched '(' and ')' in regular expression"},
    {")", "a", nullptr, "error: Regular expression error Mismatched '(' and ')' in regular expression"},
    {"(a", "a", nullptr, "error: Regular expression error Mismatched '(' and ')' in regular expression"},
    {"a)", "a", nullptr, "error: Regular expression error Mismatched '(' and ')' in regular expression"},
    {"((a)", "a", nullptr, "error: Regular expression error Mismatched '(' and ')' in regular expression"},
    {"(()", "a", nullptr, "error: Regular expression error Mismatched '(' and ')' in regular expression"},
    {"(a)\\1", "aa", nullptr, "true"},
    {"(a)\\1", "ab", nullptr, "false"},
    {"(a)\\2", "aa", nullptr,
     "error: Regular expression error Back-reference index exceeds current sub-expression count."},
    {"(a\\1)", "aa", nullptr,
     "error: Regular expression error Back-reference referred to an opened sub-expression."},
    {"\\1(a)", "aa", nullptr,
     "error: Regular expression error Back-reference index exceeds current sub-expression count."},
    {"(a)|\\1b", "b", nullptr, "false"},
    {"(a)?\\1b", "b", nullptr, "false"},
    {"(a)*\\1", "", nullptr, "false"},
    {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)\\10", "abcdefghijj", nullptr, "true"},
    {"(a)\\10", "aa0", nullptr,
     "error: Regular expression error Back-reference index exceeds current sub-expression count."},
    {"(a)\\01",
     "a\x01"
     "1",
     nullptr, "false"},
    {"(a*)*b", "aaab", "[$1]", "=[]"},
    {"(a*)+", "aa", "[$1]", "=[][]"},
    {"(a|b)*c", "abac", "[$1]", "=[a]"},
    {"(a?)*", "aa", "[$1]", "=[][]"},
    {"(a*?)*", "aa", "[$1]", "=[][][][][]"},
    {"((a)|b)+", "ab", "[$1,$2]", "=[b,a]"},
    {"(a)|b", "b", "[$1]", "=[]"},
    {"(x)?y", "y", "[$1]", "=[]"},
    {"b", "abc", "$$", "=a$c"},
    {"b", "abc", "$&$&", "=abbc"},
    {"b", "abc", "$`", "=aac"},
    {"b", "abc", "$'", "=acc"},
    {"b", "abcbd", "[$`|$']", "=a[a|cbd]c[c|d]d"},
    {"b", "abc", "$", "=a$c"},
    {"b", "abc", "x$", "=ax$c"},
    {"b", "abc", "$x", "=a$xc"},
    {"(b)", "abc", "$0", "=abc"},
    {"(b)", "abc", "$1", "=abc"},
    {"(b)", "abc", "$2", "=ac"},
    {"(b)", "abc", "$01", "=abc"},
    {"(b)", "abc", "$10", "=ac"},
    {"(b)", "abc", "$11", "=ac"},
    {"(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", "bcdefghijkl", "$11-$1-$12", "=l-b-"},
    {"(b)", "abc", "$<1>", "=a$<1>c"},
    {"(b)", "abc", "${1}", "=a${1}c"},
    {"(b)", "abc", "\\1", "=a\\1c"},
    {"b", "abc", "$$1", "=a$1c"},
    {"b", "abc", "", "=ac"},
    {"x", "abc", "y", "=abc"},
    {"", "abc", "-", "=-a-b-c-"},
    {"", "", "-", "=-"},
    {"a*", "", "-", "=-"},
    {"a*", "baa", "-", "=-b--"},
    {"a*?", "ab", "-", "=---b-"},
    {"(?=b)", "abb", "-", "=a-b-b"},
    {"\\b", "", "-", "="},
    {"$", "", "-", "=-"},
    {"^", "", "-", "=-"},
    {"", "", nullptr, "true"},
    {"", "a", nullptr, "false"},
    {"a*", "", nullptr, "true"},
    {"^$", "", nullptr, "true"},
    {"x*",
     "\xc3"
     "\xa9"
     "",
     ".",
     "=.\xc3"
     ".\xa9"
     "."},
    {".",
     "\xc3"
     "\xa9"
     "",
     ".", "=.."},
    {"\xc3"
     "\xa9"
     "",
     "caf\xc3"
     "\xa9"
     "",
     "e", "=cafe"},
    {"[\xc3"
     "\xa9"
     "]",
     "\xc3"
     "",
     nullptr, "true"},
    {"[\xa9"
     "-\xc3"
     "]",
     "\xb0"
     "",
     nullptr, "true"},
    {"[\\x80-\\xff]+",
     "a\xc3"
     "\xa9"
     "z",
     "?", "=a?z"},
    {"[^a]",
     "\xc3"
     "",
     nullptr, "true"},
    {"\\w",
     "\xc3"
     "",
     nullptr, "false"},
    {"[a-\\xff]", "b", nullptr, "error: Regular expression error Invalid range in bracket expression."},
    {"\\xc3\\xa9",
     "\xc3"
     "\xa9"
     "",
     nullptr, "true"},
    {"caf.",
     "caf\xc3"
     "\xa9"
     "",
     nullptr, "false"},
    {"caf..",
     "caf\xc3"
     "\xa9"
     "",
     nullptr, "true"},
    {"\\u00e9",
     "\xc3"
     "\xa9"
     "",
     nullptr, "false"},
    {"\\u00e9",
     "\xe9"
     "",
     nullptr, "true"},
    {"\\u0100",
     "\x01"
     "",
     nullptr, "false"},
    {"[\\u00e9]",
     "\xe9"
     "",
     nullptr, "true"},
    {"\\s",
     "\xa0"
     "",
     nullptr, "false"},
    {"[[:alpha:]]",
     "\xe9"
     "",
     nullptr, "false"},
    {"[[:print:]]",
     "\x7f"
     "",
     nullptr, "false"},
    {"[[:punct:]]+", "!/~", nullptr, "true"},
    {"[[:blank:]]+", " \t", nullptr, "true"},
    {"[[:cntrl:]]",
     "\x1f"
     "",
     nullptr, "true"},
    {"[[:xdigit:]]+", "09afAF", nullptr, "true"},
    {"[[:graph:]]", " ", nullptr, "false"},
    {"[[:upper:]]", "a", nullptr, "false"},
    {"[[:lower:]]", "a", nullptr, "true"},
    {"[[:d:]]", "5", nullptr, "true"},
    {"[[:s:]]", " ", nullptr, "true"},
    {"[[:alnum:]]", "_", nullptr, "false"},
    {"[\\D]", "5", nullptr, "false"},
    {"[^\\d]", "a", nullptr, "true"},
    {"[^\\D]", "5", nullptr, "true"},
    {"[\\w-]", "-", nullptr, "true"},
    {"[\\w-a]", "-", nullptr,
     "error: Regular expression error Invalid start of '[x-x]' range in regular expression"},
    {"[a-\\w]", "-", nullptr,
     "error: Regular expression error Invalid end of '[x-x]' range in regular expression"},
    {"[--0]", "/", nullptr, "true"},
    {"[-----]", "-", nullptr, "true"},
    {"[a-b-c]", "-", nullptr, "true"},
    {"[\\0]", "", nullptr, "false"},
    {"[\\0-\\x7f]", "a", nullptr, "true"},
    {"[[]", "[", nullptr, "true"},
    {"[[a]", "[", nullptr, "true"},
    {"[a[]", "[", nullptr, "true"},
    {"[[.]", "a", nullptr, "error: Regular expression error Invalid collating element in regular expression"},
    {"[[.a]", "a", nullptr,
     "error: Regular expression error Invalid collating element in regular expression"},
    {"[[..]]", "a", nullptr, "error: Regular expression error Invalid collate element."},
    {"[[.ab.]]", "a", nullptr, "error: Regular expression error Invalid collate element."},
    {"[[:]]", "a", nullptr, "error: Regular expression error Invalid character class in regular expression"},
    {"[[=]", "a", nullptr, "error: Regular expression error Invalid collating element in regular expression"},
    {"[[=ab=]]", "a", nullptr, "error: Regular expression error Invalid equivalence class."},
    {"(\\w+)@(\\w+)\\.com", "mail bob@example.com now", "$2:$1", "=mail example:bob now"},
    {"(\\d{4})-(\\d{2})-(\\d{2})", "2024-01-31", "$3/$2/$1", "=31/01/2024"},
    {"\\s+", "  a  b  ", " ", "= a b "},
    {"^\\s+|\\s+$", "  trim me  ", "", "=trim me"},
    {"([A-Z])", "camelCaseName", "_$1", "=camel_Case_Name"},
    {"(a)(?=(b))", "abab", "[$1$2]", "=[ab]b[ab]b"},
    {"(?!a)", "aba", "-", "=a-ba-"},
    {"(?:)", "ab", "-", "=-a-b-"},
    {"(a+)+$", "aaaa", nullptr, "true"},
    {"(a|aa)+$", "aaaa", nullptr, "true"},
    {"(.*)(.*)", "abc", "[$1|$2]", "=[abc|][|]"},
    {"(.*?)(.*)", "abc", "[$1|$2]", "=[|abc][|]"},
    {"a(?=b)|ab", "ab", "[$&]", "=[a]b"},
    {"a(?=^b)b", "ab", nullptr, "true"},
    {"(?=^b)", "ab", "-", "=ab"},
    {"(?=^)", "ab", "-", "=-ab"},
    {"b(?=^)", "ab", "-", "=ab"},
    {"(?=\\bb)", "a b", "-", "=a -b"},
    {"(?=\\bb)", "ab", "-", "=ab"},
    {"a(?=\\bb)b", "ab", nullptr, "true"},
    {"a(?=\\Bb)b", "ab", nullptr, "false"},
    {"a(?=(?=^b))b", "ab", nullptr, "true"},
    {"(?=a|)", "ab", "-", "=-a-b-"},
    {"(?!a?)", "ab", "-", "=ab"},
    {"x*(?=a?)", "ab", "-", "=-a-b-"},
    {"(?!)\\n??|", "-1\n \nb", "x", "=x-x1xxx xxxbx"},
    {"(?=)", "ab", "-", "=-a-b-"},
    {"(?=a?)a?", "ab", "[$&]", "=[a][]b[]"},
    {"(?!(?=))b?", "ab", "[$&]", "=ab"},
    {"^(?=\\b)a", "ab", "-", "=-b"},
};

// Each row is an exact comparison, including the full error text, so a change in wording fails
// here just as a change in matching does. Scripts can see both.
TEST(RegexTest, ResultsMatchTheRecordedTable) {
    // All rows share one state, which also shows that a row ending in an error leaves the state
    // fit for the rows after it.
    test::OpenedState s;
    // EXPECT_EQ lets the loop go on after a failing row, so one run lists all rows that differ,
    // each with its pattern and subject.
    for (const RegexCase& c : recordedCases)
        EXPECT_EQ(Call(s, c), c.expected)
            << "pattern \"" << c.pattern << "\" subject \"" << c.subject << "\"";
}

// Patterns whose backtracking grows exponentially with the subject stop at the match limit with an
// error of the call instead of running for minutes.
TEST(RegexTest, CatastrophicPatternsEndAtTheMatchLimit) {
    // The cases below use one state throughout, so the last check can show that calls stopped by
    // the limit leave it usable.
    test::OpenedState s;
    // At 25 characters the nested repetition already has 2^24 ways to split the run into non-empty
    // pieces, about 16.8 million, so a plain search through them would be noticeable.
    const std::string as(25, 'a');
    // A required character missing from the subject is seen before any backtracking.
    EXPECT_EQ(Call(s, "regmatch", {as.c_str(), "(a*)*b"}), "false");
    // With no match the subject must come back unchanged, not as an error. Both functions have to
    // find out early that "b" is missing.
    EXPECT_EQ(Call(s, "regreplace", {as.c_str(), "(a*)*b", "x"}), "=" + as);

    // A run of 40 characters can be split into non-empty pieces in 2^39 ways, over 500 billion, so
    // these patterns cannot finish by trying them all.
    const std::string longer(40, 'a');
    // This is the whole message that Call returns once the traceback is cut off, so the
    // comparisons below are exact and not by prefix.
    const std::string tooComplex = "error: Regular expression too complex: match limit exceeded";
    // Each pattern ends in a class of several characters and not in one fixed character. No single
    // required character can then be looked up in advance, and the matcher really has to
    // backtrack. The subject holds none of the closing characters, so every attempt fails at its
    // end.
    const char* patterns[] = {"(a*)*[bc]",  "(a+)+[bc]",          "((a+)+)+[bc]", "(a|aa)+[bc]",
                              "(a|a)*[bc]", "(?:a*)*(?:a*)*[bc]", "(\\w*)*[!?]",  "([a-z]*)*[0-9]"};
    // The list varies how the ambiguity arises: nested repetition, alternatives that overlap, two
    // repeated groups side by side, and classes in place of a literal.
    for (const char* pattern : patterns) {
        // The pattern is the failure message here, because the expected text is the same for all
        // of them and would not tell which one differed.
        EXPECT_EQ(Call(s, "regmatch", {longer.c_str(), pattern}), tooComplex) << pattern;
        // The replacing function must report the limit as an error too. Taking the stopped search
        // for "no match" would return the subject unchanged and hide the failure.
        EXPECT_EQ(Call(s, "regreplace", {longer.c_str(), pattern, "x"}), tooComplex) << pattern;
    }
    // The same state goes on working after the failed calls.
    EXPECT_EQ(Call(s, "regmatch", {longer.c_str(), "a*"}), "true");
}

// Sizes at both ends: subjects far beyond the usual length, and patterns at and above the
// permitted length. In each case the call must give a result or a named error.
TEST(RegexTest, LongSubjectsAndPatterns) {
    test::OpenedState s;
    // 1 << 20 is 1048576 characters, long enough that any cost or stack depth growing with the
    // subject shows up.
    const std::string megabyte(1 << 20, 'a');
    // A simple repetition of one character must cover the full megabyte without meeting any of the
    // limits.
    EXPECT_EQ(Call(s, "regmatch", {megabyte.c_str(), "a*"}), "true");
    // The final "b" is missing from the subject. This must end as an ordinary "false", in contrast
    // to the nested form of the same pattern further down.
    EXPECT_EQ(Call(s, "regmatch", {megabyte.c_str(), "a*b"}), "false");
    // Every character is a match of its own, so this makes 1048576 replacements in one call and
    // builds a result as long as the subject.
    EXPECT_EQ(Call(s, "regreplace", {megabyte.c_str(), "a", "b"}), "=" + std::string(1 << 20, 'b'));
    // Here nothing matches, so the whole megabyte is copied through unchanged.
    EXPECT_EQ(Call(s, "regreplace", {megabyte.c_str(), "b", "c"}), "=" + megabyte);
    // Backtracking that deepens with every character stops at a limit, not at the end of the stack.
    EXPECT_EQ(
        Call(s, "regmatch", {megabyte.c_str(), "(a|b)*"}).rfind("error: Regular expression too complex: ", 0),
        0u);
    // The same pattern gave "false" on 25 characters in the test above. On a megabyte the missing
    // "b" does not settle the matter early, and the call ends at the match limit. Both outcomes
    // are expected, so neither check can stand in for the other.
    EXPECT_EQ(Call(s, "regmatch", {megabyte.c_str(), "(a*)*b"}),
              "error: Regular expression too complex: match limit exceeded");
    // Subjects of the old size limit still match in full.
    const std::string largest(4096, 'a');
    // This is the pattern that failed on the megabyte. At 4096 characters its backtracking must
    // still fit, so lowering the limits too far would break this line first.
    EXPECT_EQ(Call(s, "regmatch", {largest.c_str(), "(a|b)*"}), "true");

    // 64 * 1024 is 65536 characters, far above the permitted pattern length. The message spells
    // out 512, while the cases after it use LuaRegexMaxPattern, so a new limit also needs a new
    // text here.
    const std::string pattern(64 * 1024, 'a');
    EXPECT_EQ(Call(s, "regmatch", {"a", pattern.c_str()}), "error: Regular expression too long (limit=512)");
    // A pattern of exactly the maximum length is still accepted, so the limit is inclusive.
    // Literal characters match themselves, which lets the same string serve as subject and
    // pattern.
    const std::string largestPattern(LuaRegexMaxPattern, 'a');
    EXPECT_EQ(Call(s, "regmatch", {largestPattern.c_str(), largestPattern.c_str()}), "true");
    // Half the length opens groups and the other half closes them, the deepest nesting a pattern
    // of permitted length can hold. With a limit of 512 that is 256 groups inside one another.
    const std::string nested =
        std::string(LuaRegexMaxPattern / 2, '(') + std::string(LuaRegexMaxPattern / 2, ')');
    // The nested groups are all empty, so they match the empty text before a, between a and b, and
    // at the end. Three insertions into "ab" give "-a-b-".
    EXPECT_EQ(Call(s, "regreplace", {"ab", nested.c_str(), "-"}), "=-a-b-");
    // A group repeated so often that its compiled form passes PCRE2's size limit is refused.
    EXPECT_EQ(Call(s, "regmatch", {"ab", "(ab){10000}"}),
              "error: Regular expression error regular expression is too large");
    // A single "ab" satisfies the lower bound. The upper bound of 1000 shows that a large count as
    // such is allowed; 10000 repeats are refused as too large, and 20000 in the table with the
    // text about NFA states.
    EXPECT_EQ(Call(s, "regmatch", {"ab", "(ab){1,1000}"}), "true");
}

// A replacement that runs over many matches is bounded by the state's time limit.
TEST(RegexTest, ReplacementsStopAtTheTimeLimit) {
    // Time is simulated here, so the outcome depends on how often the library reads the clock and
    // not on the speed of the machine.
    test::OpenedState s;
    // The counter is static because the clock is set from a lambda without captures, which alone
    // converts to a plain function pointer. A local variable would need a capture.
    static uint32_t ticks = 0;
    // The clock is a global and outlives this test, so its present value is kept to be put back at
    // the end.
    LuaClockFunction saved = LuaMillisecondClock;
    // Each reading advances the time by one millisecond, so elapsed time equals the number of
    // readings.
    LuaMillisecondClock = [] { return ++ticks; };
    // With this clock a limit of 100 is used up after about a hundred readings within one call.
    s.state.executionTimeLimit = 100;
    // With 10000 characters and a limit of about 100 readings, the error appears only if the clock
    // is read at least about once per hundred characters. Checking it much more rarely would let
    // the call finish and fail the test.
    const std::string subject(10000, 'a');
    EXPECT_EQ(Call(s, "regreplace", {subject.c_str(), "a", "b"}), "error: Run time limit reached");
    // Searching a long subject without a match is checked as it goes, too.
    EXPECT_EQ(Call(s, "regreplace", {subject.c_str(), "b", "c"}), "error: Run time limit reached");
    // By now the clock has moved well past 100, yet this short call succeeds. The limit therefore
    // counts from the start of each call, and a call that ran out of time does not use up the next
    // one's share.
    EXPECT_EQ(Call(s, "regreplace", {"aaa", "a", "b"}), "=bbb");
    // The checks above are EXPECT and not ASSERT, so a failed comparison still reaches this line
    // and the fake clock does not leak into later tests.
    LuaMillisecondClock = saved;
}

// The limit concerns the text being built. Subject and replacement each fit easily, and only their
// product is too long.
TEST(RegexTest, ReplacementsLongerThanTheStateAllowsFail) {
    test::OpenedState s;
    // The limit is lowered on this state alone, after it has been opened, so other tests keep
    // their own.
    s.global().maxStringLength = 1000;
    // One hundred matches of one character, each replaced by 16, would give 1600 characters. The
    // limit of 1000 is passed at the 63rd replacement, since 62 * 16 is 992 and 63 * 16 is 1008.
    const std::string subject(100, 'a');
    EXPECT_EQ(Call(s, "regreplace", {subject.c_str(), "a", "0123456789abcdef"}),
              "error: string size overflow");
}

// Follows the order of use through the cache with patterns made up for this test. The cache
// functions take no state, so the cache is shared, and patterns from earlier tests may still be in
// it when this one begins.
TEST(RegexTest, CompiledPatternsAreCachedLeastRecentlyUsedFirstOut) {
    // The state is needed only to make the calls; what is examined is the shared cache behind
    // them.
    test::OpenedState s;
    // Each number gives a different pattern text, and so an entry of its own. The patterns also
    // demand an underscore and digits after the number, so the subject "cache_1" matches none of
    // them and "false" is the expected answer throughout.
    auto pattern = [](size_t n) { return "cache_" + std::to_string(n) + "_[0-9]+"; };
    // Using as many new patterns as the cache has places pushes out whatever was there before.
    // After this loop the order from oldest to newest is 0, 1, 2 and so on, regardless of the
    // tests that ran earlier.
    for (size_t n = 0; n < LuaRegexCacheCapacity; ++n)
        ASSERT_EQ(Call(s, "regmatch", {"cache_1", pattern(n).c_str()}), "false");
    // The oldest is used again, so the second oldest is the one a new pattern pushes out.
    ASSERT_EQ(Call(s, "regreplace", {"x", pattern(0).c_str(), "y"}), "=x");
    // After pattern 0 was used again, the order from oldest is 1, 2, and so on up to the last,
    // then 0. This new pattern finds the cache full and takes the place of pattern 1.
    ASSERT_EQ(Call(s, "regmatch", {"cache_1", pattern(LuaRegexCacheCapacity).c_str()}), "false");
    // Pattern 0 was entered first, so a cache that dropped entries by age of entry would have lost
    // it. Its survival also shows that regreplace and regmatch share the same entries, since it
    // was entered through one and renewed through the other.
    EXPECT_TRUE(LuaRegexCacheHolds(pattern(0)));
    // Exactly one entry had to go, and it is the one unused for longest.
    EXPECT_FALSE(LuaRegexCacheHolds(pattern(1)));
    // The newcomer itself must be kept, not merely compiled for its one call.
    EXPECT_TRUE(LuaRegexCacheHolds(pattern(LuaRegexCacheCapacity)));
    // One entry went out for one that came in, so the cache is exactly full.
    EXPECT_EQ(LuaRegexCacheSize(), LuaRegexCacheCapacity);
    // Three times as many patterns as places run through the cache. The results are of no interest
    // here, only that the size does not grow with the number of different patterns seen.
    for (size_t n = 0; n < 3 * LuaRegexCacheCapacity; ++n)
        Call(s, "regmatch", {"a", pattern(n).c_str()});
    // The size is compared for equality, so a cache that emptied itself on overflow and was only
    // partly refilled would be noticed as well.
    EXPECT_EQ(LuaRegexCacheSize(), LuaRegexCacheCapacity);
    // Invalid patterns are refused each time and take no place.
    EXPECT_EQ(Call(s, "regmatch", {"a", "(x"}),
              "error: Regular expression error Mismatched '(' and ')' in regular expression");
    // A failed compilation must leave no entry behind. Otherwise a later call could find the
    // broken pattern in the cache and skip the error, and a useful pattern would have been pushed
    // out for it.
    EXPECT_FALSE(LuaRegexCacheHolds("(x"));
}

} // namespace
