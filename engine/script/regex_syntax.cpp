// ECMAScript regular expressions read token by token and written again in PCRE2's syntax.
#include "script/regex_syntax.h"

#include <bitset>
#include <cstdint>
#include <cstdio>
#include <locale>
#include <regex> // for std::regex_traits alone: the class names and collating names scripts have used
#include <vector>

namespace {

using Traits = std::regex_traits<char>;
using ByteSet = std::bitset<256>;

// Raised inside the reader; its text becomes the translation's error.
struct SyntaxError {
    // Points at a string literal in every throw here, so nothing has to be owned or freed while
    // the error travels up to Run.
    const char* text;
};

constexpr const char* errorParen = "Mismatched '(' and ')' in regular expression";
constexpr const char* errorBrace = "Mismatched '{' and '}' in regular expression";
constexpr const char* errorBadBrace = "Invalid range in '{}' in regular expression";
constexpr const char* errorEscape = "Invalid escape in regular expression";
constexpr const char* errorBracketEnd = "Unexpected character within '[...]' in regular expression";
constexpr const char* errorSize =
    "Number of NFA states exceeds limit. Please use shorter regex string, or use "
    "smaller brace expression, or make _GLIBCXX_REGEX_STATE_LIMIT larger.";

// The old reading built an automaton and refused expressions past this many states; counting them
// the same way keeps exactly those expressions refused.
constexpr uint64_t maxStates = 100000;
// PCRE2's largest repeat count.
constexpr int64_t maxRepeat = 65535;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Setting bit 0x20 folds upper case to lower, so 'F' and 'f' both give 15. The character must
// already be known to be a digit of the radix in use; the scanner checks that before it builds the
// token.
int DigitValue(char c) {
    return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

// A count or a code as the old reading computed it: wrapping arithmetic, cut to 32 bits.
int32_t IntValue(const std::string& digits, int radix) {
    // "4294967297" wraps to 1, and "2147483648" comes out as -2147483648. Callers must therefore
    // expect a negative result: the back-reference code refuses it and Interval takes it as no
    // copies.
    uint64_t v = 0;
    for (char c : digits)
        v = v * static_cast<uint64_t>(radix) + static_cast<uint64_t>(DigitValue(c));
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// Characters, hex codes, back-references, classes, bracket names and counts carry their text in
// Scanner::value. WordBound and LookaheadBegin carry 'p' for the plain form and 'n' for the
// negated one. Other tokens leave value as it was.
enum class Token {
    Eof,
    OrdChar,
    HexNum,
    Backref,
    QuotedClass,
    WordBound,
    LineBegin,
    LineEnd,
    AnyChar,
    Star,
    Plus,
    Opt,
    Or,
    GroupBegin,
    NoGroupBegin,
    LookaheadBegin,
    GroupEnd,
    BracketBegin,
    BracketNegBegin,
    BracketEnd,
    BracketDash,
    CollSymbol,
    ClassName,
    EquivName,
    IntervalBegin,
    IntervalEnd,
    DupCount,
    Comma,
};

// Splits the pattern into tokens one ahead of the reader; inside brackets and braces the same
// characters mean other things.
class Scanner {
public:
    // Keeps iterators into the pattern, so the pattern's bytes must outlive the scanner. No token
    // is read until the first Advance.
    explicit Scanner(std::string_view pattern) : at_(pattern.begin()), end_(pattern.end()) {}

    Token token = Token::Eof;
    std::string value;

    void Advance() {
        // The end gives Eof in any mode. An unclosed bracket or brace is noticed by the reader,
        // which finds Eof where it needs a closing token.
        if (at_ == end_) {
            token = Token::Eof;
        } else if (mode_ == Mode::Normal) {
            ScanNormal();
        } else if (mode_ == Mode::Bracket) {
            ScanInBracket();
        } else {
            ScanInBrace();
        }
    }

private:
    // The mode changes while the opening or closing character itself is scanned. The reader has
    // one token of lookahead, so the very next token must already be read by the new rules.
    enum class Mode { Normal, Bracket, Brace };

    void Set(Token t, char c) {
        token = t;
        value.assign(1, c);
    }

    void ScanNormal() {
        char c = *at_++;
        switch (c) {
        case '\\':
            if (at_ == end_) throw SyntaxError{"Invalid escape at end of regular expression"};
            EatEscape();
            return;
        case '(':
            if (at_ == end_ || *at_ != '?') {
                token = Token::GroupBegin;
            } else if (++at_ == end_) {
                throw SyntaxError{errorParen};
            } else if (*at_ == ':') {
                ++at_;
                token = Token::NoGroupBegin;
            } else if (*at_ == '=' || *at_ == '!') {
                // The character after "(?" is tested and stepped over in one go: '=' gives 'p' and
                // '!' gives 'n'.
                Set(Token::LookaheadBegin, *at_++ == '=' ? 'p' : 'n');
            } else {
                throw SyntaxError{"Invalid '(?...)' zero-width assertion in regular expression"};
            }
            return;
        case ')':
            token = Token::GroupEnd;
            return;
        case '[':
            mode_ = Mode::Bracket;
            token = Token::BracketBegin;
            // A '^' negates just when it stands directly after the '['. Further inside,
            // ScanInBracket returns it as an ordinary character.
            if (at_ != end_ && *at_ == '^') {
                token = Token::BracketNegBegin;
                ++at_;
            }
            return;
        case '{':
            mode_ = Mode::Brace;
            token = Token::IntervalBegin;
            return;
        case '^':
            token = Token::LineBegin;
            return;
        case '$':
            token = Token::LineEnd;
            return;
        case '.':
            token = Token::AnyChar;
            return;
        case '*':
            token = Token::Star;
            return;
        case '+':
            token = Token::Plus;
            return;
        case '?':
            token = Token::Opt;
            return;
        case '|':
            token = Token::Or;
            return;
        default:
            Set(Token::OrdChar, c);
        }
    }

    void ScanInBracket() {
        char c = *at_++;
        if (c == '-') {
            token = Token::BracketDash;
        } else if (c == '[') {
            if (at_ == end_) throw SyntaxError{"Incomplete '[[' character class in regular expression"};
            if (*at_ == '.') {
                token = Token::CollSymbol;
                EatClass(*at_++);
            } else if (*at_ == ':') {
                token = Token::ClassName;
                EatClass(*at_++);
            } else if (*at_ == '=') {
                token = Token::EquivName;
                EatClass(*at_++);
            } else {
                // A '[' that opens no named class is an ordinary member, so "[[a]" matches '[' or
                // 'a'.
                Set(Token::OrdChar, c);
            }
        } else if (c == ']') {
            // The bracket closes even when nothing stands in it: "[]" becomes a set that matches
            // no byte, and "[^]" one that matches every byte.
            token = Token::BracketEnd;
            mode_ = Mode::Normal;
        } else if (c == '\\') {
            EatEscape();
        } else {
            Set(Token::OrdChar, c);
        }
    }

    void ScanInBrace() {
        char c = *at_++;
        if (IsDigit(c)) {
            Set(Token::DupCount, c);
            while (at_ != end_ && IsDigit(*at_))
                value += *at_++;
        } else if (c == ',') {
            token = Token::Comma;
        } else if (c == '}') {
            mode_ = Mode::Normal;
            token = Token::IntervalEnd;
        } else {
            // Blanks are refused too, as in "a{2, 3}". Since '{' outside brackets begins an
            // interval wherever it stands, a literal one has to be escaped or put in brackets.
            throw SyntaxError{errorBadBrace};
        }
    }

    // "[:name:]", "[.name.]" or "[=name=]" after the opening "[x".
    void EatClass(char delimiter) {
        value.clear();
        while (at_ != end_ && *at_ != delimiter)
            value += *at_++;
        // The name ends at the first delimiter, and a ']' must follow at once, so "[[:a:b:]]" is
        // refused. The end is tested again before the second read because the delimiter may be the
        // last character.
        if (at_ == end_ || *at_++ != delimiter || at_ == end_ || *at_++ != ']')
            throw SyntaxError{delimiter == ':' ? "Invalid character class in regular expression"
                                               : "Invalid collating element in regular expression"};
    }

    void EatEscape() {
        if (at_ == end_) throw SyntaxError{errorEscape};
        char c = *at_++;
        // "\b" is a backspace inside brackets and a word boundary outside them.
        static constexpr std::pair<char, char> controls[] = {
            {'0', '\0'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'v', '\v'}};
        // This table is searched before the digits are looked at, so "\0" is a NUL and not a
        // back-reference, and "\01" is a NUL followed by the character '1'.
        for (auto [name, code] : controls) {
            if (c == name && (c != 'b' || mode_ == Mode::Bracket)) {
                Set(Token::OrdChar, code);
                return;
            }
        }
        switch (c) {
        case 'b':
        case 'B':
            // Inside brackets "\B" still arrives here, and BracketBody refuses the token, because
            // a word boundary is not a set of characters.
            Set(Token::WordBound, c == 'b' ? 'p' : 'n');
            return;
        case 'd':
        case 'D':
        case 's':
        case 'S':
        case 'w':
        case 'W':
            Set(Token::QuotedClass, c);
            return;
        case 'c':
            // The old reading took "\cX" as the letter X itself, not as a control character.
            if (at_ == end_) throw SyntaxError{"invalid '\\cX' control character in regular expression"};
            Set(Token::OrdChar, *at_++);
            return;
        case 'x':
        case 'u': {
            // The number of digits is exact: "\x414" is the character 0x41 followed by '4', and
            // "\x4" at the end of the pattern is an error.
            const int count = c == 'x' ? 2 : 4;
            value.clear();
            for (int n = 0; n < count; ++n) {
                if (at_ == end_ || !IsHexDigit(*at_))
                    throw SyntaxError{count == 2
                                          ? "Invalid '\\xNN' control character in regular expression"
                                          : "Invalid '\\uNNNN' control character in regular expression"};
                value += *at_++;
            }
            token = Token::HexNum;
            return;
        }
        default:
            if (IsDigit(c)) {
                // Takes every digit that follows, so "\12" refers to group 12 and not to group 1
                // followed by '2'. Atom checks whether that group exists.
                Set(Token::Backref, c);
                while (at_ != end_ && IsDigit(*at_))
                    value += *at_++;
                return;
            }
            Set(Token::OrdChar, c); // any other escaped character stands for itself
        }
    }

    std::string_view::iterator at_;
    std::string_view::iterator end_;
    Mode mode_ = Mode::Normal;
};

// A bracket expression's parts, tested byte by byte as the old reading tested them: characters
// and range ends compare as the platform's (signed) char.
struct Bracket {
    // Applied last, to the finished union of all the parts below, not to each part.
    bool negated = false;
    std::vector<char> chars;
    std::vector<std::pair<char, char>> ranges;
    Traits::char_class_type classes{};
    // Kept apart from classes because negated masks cannot be merged: "[\D\S]" accepts a byte that
    // fails either mask, while one combined mask would demand that it fail both.
    std::vector<Traits::char_class_type> negatedClasses;
    std::vector<std::string> equivalents;

    ByteSet Members(const Traits& traits) const {
        ByteSet set;
        for (int byte = 0; byte < 256; ++byte) {
            char c = static_cast<char>(byte);
            bool in = false;
            for (char x : chars)
                in = in || x == c;
            for (auto [low, high] : ranges)
                in = in || (low <= c && c <= high);
            in = in || traits.isctype(c, classes);
            // Comparing sort keys builds a string for the byte, so it is done just for bytes not
            // yet accepted, and just when the bracket has an equivalence class.
            if (!in && !equivalents.empty()) {
                std::string key = traits.transform_primary(&c, &c + 1);
                for (const std::string& e : equivalents)
                    in = in || e == key;
            }
            for (Traits::char_class_type m : negatedClasses)
                in = in || !traits.isctype(c, m);
            set[byte] = in != negated;
        }
        return set;
    }
};

// Characters are written as hex codes whatever they are, so '*' becomes "\x2a" and no byte of the
// pattern can be read as PCRE2 syntax. The four characters and their terminator fit the buffer.
std::string Byte(unsigned char c) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", c);
    return text;
}

// A byte set as one PCRE2 item: a byte, a class of ranges, or a class that matches nothing.
std::string SetText(const ByteSet& set) {
    // Excludes every byte there is, which gives PCRE2 a valid class that fails wherever it is
    // tried.
    if (set.none()) return "[^\\x00-\\xff]";
    if (set.count() == 1) {
        for (int b = 0; b < 256; ++b)
            if (set[b]) return Byte(static_cast<unsigned char>(b));
    }
    std::string text = "[";
    for (int b = 0; b < 256;) {
        if (!set[b]) {
            ++b;
            continue;
        }
        int last = b;
        while (last + 1 < 256 && set[last + 1])
            ++last;
        text += Byte(static_cast<unsigned char>(b));
        // A run of three or more gets a dash, two neighbours are written side by side, and a
        // single byte stands alone: a, b, c give "\x61-\x63", while a, b give "\x61\x62".
        if (last > b) text += (last > b + 1 ? "-" : "") + Byte(static_cast<unsigned char>(last));
        b = last + 1;
    }
    return text + "]";
}

// A piece of the translated pattern: its PCRE2 text and the states the old reading's copy of it
// would hold (a repeat copies the piece once per count).
struct Piece {
    std::string text;
    uint64_t states = 0;
    // Set by Repeat, whose text ends in a bare quantifier. Interval leaves it false because its
    // result is already wrapped in a group.
    bool quantified = false;
};

class Translator {
public:
    // The classic locale is set explicitly, so what "\w" or "[:alpha:]" covers does not depend on
    // the global locale of the process.
    explicit Translator(std::string_view pattern) : scan_(pattern) { traits_.imbue(std::locale::classic()); }

    LuaRegexTranslation Run() {
        LuaRegexTranslation result;
        try {
            scan_.Advance(); // the first token, which may already be an error
            AddStates(1);    // the whole match's group
            Piece body = Disjunction();
            // Any token that cannot begin a term ends the outermost Disjunction, so a stray ")"
            // and also a leading "*" are reported here with the parenthesis message.
            if (!Match(Token::Eof)) throw SyntaxError{errorParen};
            AddStates(2);
            // The result is filled after the last step that can throw, so a failed translation
            // carries its error without a partial pattern.
            result.pcre2 = std::move(body.text);
            // groups_ starts at 1 for the whole match, which is taken off again here.
            result.groups = groups_ - 1;
            result.lookaheads = lookaheads_;
        } catch (const SyntaxError& e) {
            result.error = e.text;
        }
        return result;
    }

private:
    bool Match(Token t) {
        if (scan_.token != t) return false;
        // The text must be copied before Advance overwrites it. value_ belongs to the last token
        // matched, so a caller has to use it before its next successful Match. Advance may itself
        // throw, because it scans the token after this one.
        value_ = scan_.value;
        scan_.Advance();
        return true;
    }

    void AddStates(uint64_t count) {
        // states_ is the total for the whole expression, while Piece::states follows one piece so
        // that Interval can multiply it. Each step that creates states has to raise both by the
        // same amount.
        states_ += count;
        if (states_ > maxStates) throw SyntaxError{errorSize};
    }

    // For "a|b" each side costs one state for its character and one for its end, and the bar adds
    // two, so the piece holds 6. Run adds three more, which makes 9 for the whole expression.
    Piece Disjunction() {
        Piece piece = Alternative();
        while (Match(Token::Or)) {
            Piece next = Alternative();
            AddStates(2);
            piece.text += "|" + next.text;
            piece.states += next.states + 2;
        }
        return piece;
    }

    Piece Alternative() {
        Piece sequence;
        // Stops at the first token that begins no term and leaves it for the caller. An empty
        // alternative is allowed, as in "a|", and still costs one state.
        for (Piece term; Term(term);) {
            sequence.text += term.text;
            sequence.states += term.states;
        }
        AddStates(1);
        sequence.states += 1;
        return sequence;
    }

    bool Term(Piece& piece) {
        // An assertion returns before the quantifier loop, so "^*" and "(?=a)*" leave the '*'
        // unread. It begins no term, and the expression is refused.
        if (Assertion(piece)) return true;
        if (!Atom(piece)) return false;
        while (Quantifier(piece)) {
        }
        return true;
    }

    // Inside a lookahead the old reading matched its body as a match of its own, starting where
    // the lookahead stands: "^" held there, "\\b" saw no character before it, and a body that
    // matched nothing failed when the whole match had to be non-empty. Callouts carry those
    // rules (see LuaRegexCallout); outside lookaheads the assertions are PCRE2's own.
    bool Assertion(Piece& piece) {
        if (Match(Token::LineBegin)) {
            piece = Leaf(openLookaheads_.empty() ? "^" : Callout(LuaRegexCalloutKind::LineBegin));
        } else if (Match(Token::LineEnd)) {
            // PCRE2's own "$" also matches before a final newline by default; "\z" matches at the
            // very end of the subject alone.
            piece = Leaf("\\z");
        } else if (Match(Token::WordBound)) {
            piece = Leaf(WordBoundary(value_[0] == 'n'));
        } else if (Match(Token::LookaheadBegin)) {
            bool negative = value_[0] == 'n';
            // The number is taken before the body is read, so an outer lookahead has a lower
            // number than those inside it. It must be on the stack before the first callout is
            // built, since Callout names the last entry.
            openLookaheads_.push_back(lookaheads_++);
            std::string begin = Callout(LuaRegexCalloutKind::LookaheadBegin);
            Piece body = Disjunction();
            if (!Match(Token::GroupEnd)) throw SyntaxError{errorParen};
            // Built before the entry is popped; after the pop, Callout would name the enclosing
            // lookahead or find the stack empty.
            std::string end = Callout(LuaRegexCalloutKind::LookaheadEnd);
            openLookaheads_.pop_back();
            AddStates(2);
            // The inner group keeps an alternation together. Without it, in "(?=a|b)" the begin
            // callout would belong to the first branch and the end callout to the second.
            piece = {(negative ? "(?!" : "(?=") + begin + "(?:" + body.text + ")" + end + ")",
                     body.states + 2};
        } else {
            return false;
        }
        return true;
    }

    // A callout about the innermost open lookahead: (?C"<kind><lookahead>").
    std::string Callout(LuaRegexCalloutKind kind) const {
        // Needs an open lookahead, since it reads the last entry of the stack. Callers either test
        // for one or have just pushed it. The kind is written as one character with the decimal
        // number directly after it.
        return "(?C\"" + std::string(1, static_cast<char>(kind)) + std::to_string(openLookaheads_.back()) +
               "\")";
    }

    std::string WordBoundary(bool negated) {
        if (openLookaheads_.empty()) return negated ? "\\B" : "\\b";
        // At the lookahead's start with nothing before it, only the next character decides.
        Bracket word;
        AddClass(word, "w", false);
        std::string next = (negated ? "(?!" : "(?=") + SetText(word.Members(traits_)) + ")";
        // The two callouts give opposite answers at any position, so one branch of the alternation
        // is open at a time: the first looks at the next character alone, the second uses PCRE2's
        // own assertion.
        return "(?:" + Callout(LuaRegexCalloutKind::AtLookaheadStart) + next + "|" +
               Callout(LuaRegexCalloutKind::AfterLookaheadStart) + (negated ? "\\B" : "\\b") + ")";
    }

    Piece Leaf(std::string text) {
        AddStates(1);
        return {std::move(text), 1};
    }

    bool Atom(Piece& piece) {
        char c;
        if (Match(Token::AnyChar)) {
            // Everything except the two line-end bytes, which SetText writes as
            // "[\x00-\x09\x0b\x0c\x0e-\xff]".
            ByteSet set;
            set.set();
            set[static_cast<unsigned char>('\n')] = false;
            set[static_cast<unsigned char>('\r')] = false;
            piece = Leaf(SetText(set));
        } else if (TryChar(c)) {
            piece = Leaf(Byte(static_cast<unsigned char>(c)));
        } else if (Match(Token::Backref)) {
            int32_t index = IntValue(value_, 10);
            // groups_ counts the groups opened so far, so a reference to a later group is refused.
            // The sign test catches numbers that wrapped in IntValue.
            if (index < 0 || static_cast<uint32_t>(index) >= groups_)
                throw SyntaxError{"Back-reference index exceeds current sub-expression count."};
            // A group cannot be referred to from inside itself, as in "(a\1)". The list starts
            // with 0, so the whole match counts as open throughout and a number that wraps to 0 is
            // refused here.
            for (uint32_t open : openGroups_)
                if (open == static_cast<uint32_t>(index))
                    throw SyntaxError{"Back-reference referred to an opened sub-expression."};
            piece = Leaf("\\g{" + std::to_string(index) + "}");
        } else if (Match(Token::QuotedClass)) {
            Bracket quoted;
            // The name is passed on as it stands, since lookup_classname ignores case: "D" finds
            // the digit mask, and the upper case letter serves just to negate the set.
            quoted.negated = value_[0] >= 'A' && value_[0] <= 'Z';
            AddClass(quoted, value_, false);
            piece = Leaf(SetText(quoted.Members(traits_)));
        } else if (Match(Token::NoGroupBegin)) {
            AddStates(1);
            Piece body = Disjunction();
            if (!Match(Token::GroupEnd)) throw SyntaxError{errorParen};
            piece = {"(?:" + body.text + ")", body.states + 1};
        } else if (Match(Token::GroupBegin)) {
            // The number is taken at the opening parenthesis, so in "((a)b)" the outer group is 1
            // and the inner one 2. It stays in openGroups_ until its closing parenthesis has been
            // matched.
            openGroups_.push_back(groups_++);
            AddStates(1);
            Piece body = Disjunction();
            if (!Match(Token::GroupEnd)) throw SyntaxError{errorParen};
            openGroups_.pop_back();
            AddStates(1);
            piece = {"(" + body.text + ")", body.states + 2};
        } else {
            bool negated = Match(Token::BracketNegBegin);
            // The last choice: when no bracket opens here either, nothing has been consumed and
            // the caller sees the same token again.
            if (!negated && !Match(Token::BracketBegin)) return false;
            piece = Leaf(SetText(BracketBody(negated).Members(traits_)));
        }
        return true;
    }

    bool TryChar(char& c) {
        if (Match(Token::HexNum)) {
            c = static_cast<char>(IntValue(value_, 16)); // "\u0100" keeps only its low byte, as before
            return true;
        }
        if (!Match(Token::OrdChar)) return false;
        c = value_[0];
        return true;
    }

    void AddClass(Bracket& bracket, const std::string& name, bool negated) {
        // An unknown name gives an empty mask, which would match nothing without a word, so it is
        // turned into an error.
        Traits::char_class_type mask = traits_.lookup_classname(name.data(), name.data() + name.size());
        if (mask == Traits::char_class_type()) throw SyntaxError{"Invalid character class."};
        if (negated) {
            bracket.negatedClasses.push_back(mask);
        } else {
            bracket.classes |= mask;
        }
    }

    std::string CollatingElement(const char* error) {
        // Looks up the name held in value_, so it must be called directly after the name's token
        // was matched. An unknown name comes back empty.
        std::string element = traits_.lookup_collatename(value_.data(), value_.data() + value_.size());
        if (element.empty()) throw SyntaxError{error};
        return element;
    }

    // The inside of "[...]" up to its closing bracket. A character waits in `last` until it is
    // known whether a range starts from it.
    Bracket BracketBody(bool negated) {
        Bracket bracket;
        bracket.negated = negated;
        enum class Last { None, Char, Class } last = Last::None;
        char lastChar = 0;
        auto pushChar = [&](char c) {
            // Once another character arrives, the waiting one can no longer start a range and
            // becomes a plain member.
            if (last == Last::Char) bracket.chars.push_back(lastChar);
            last = Last::Char;
            lastChar = c;
        };
        auto pushClass = [&] {
            if (last == Last::Char) bracket.chars.push_back(lastChar);
            last = Last::Class;
        };
        auto addRange = [&](char low, char high) {
            // The ends compare as char, so "[z-a]" is refused. Where char is signed, "[a-\xff]" is
            // refused as well, because 97 is greater than -1.
            if (low > high) throw SyntaxError{"Invalid range in bracket expression."};
            bracket.ranges.emplace_back(low, high);
            // Both ends are used up, so the next dash is a character: "[a-c-e]" holds a to c, '-'
            // and 'e'.
            last = Last::None;
        };

        char c;
        // A dash in first place waits like any other character and may even start a range, as in
        // "[--a]", which runs from '-' to 'a'.
        if (TryChar(c)) {
            pushChar(c);
        } else if (Match(Token::BracketDash)) {
            pushChar('-');
        }
        while (!Match(Token::BracketEnd)) {
            if (Match(Token::CollSymbol)) {
                std::string element = CollatingElement("Invalid collate element.");
                bracket.chars.push_back(element[0]);
                if (element.size() == 1) {
                    // The element waits as well, so it can start a range, as in "[[.a.]-c]".
                    // Having it in chars already does no harm, since a set ignores duplicates.
                    pushChar(element[0]);
                } else {
                    pushClass();
                }
            } else if (Match(Token::EquivName)) {
                pushClass();
                std::string element = CollatingElement("Invalid equivalence class.");
                bracket.equivalents.push_back(
                    traits_.transform_primary(element.data(), element.data() + element.size()));
            } else if (Match(Token::ClassName)) {
                pushClass();
                AddClass(bracket, value_, false);
            } else if (TryChar(c)) {
                pushChar(c);
            } else if (Match(Token::BracketDash)) {
                // Tested before the checks on what precedes the dash, so "[\w-]" is accepted while
                // "[\w-a]" is refused. The closing bracket is consumed here, hence the break: the
                // loop's own test would look for a second one.
                if (Match(Token::BracketEnd)) {
                    pushChar('-'); // "-]": the dash is a character
                    break;
                }
                if (last == Last::Class)
                    throw SyntaxError{"Invalid start of '[x-x]' range in regular expression"};
                if (last == Last::Char) {
                    if (TryChar(c)) {
                        addRange(lastChar, c);
                    } else if (Match(Token::BracketDash)) {
                        // A second dash is the upper end of the range: "[+--]" runs from '+'
                        // (0x2b) to '-' (0x2d).
                        addRange(lastChar, '-');
                    } else {
                        throw SyntaxError{"Invalid end of '[x-x]' range in regular expression"};
                    }
                } else {
                    pushChar('-');
                }
            } else if (Match(Token::QuotedClass)) {
                pushClass();
                AddClass(bracket, value_, value_[0] >= 'A' && value_[0] <= 'Z');
            } else {
                throw SyntaxError{errorBracketEnd};
            }
        }
        // The last character still waiting has no range to start and is stored now; without this,
        // "[ab]" would lose its 'b'.
        if (last == Last::Char) bracket.chars.push_back(lastChar);
        return bracket;
    }

    bool Quantifier(Piece& piece) {
        if (Match(Token::Star)) {
            Repeat(piece, Match(Token::Opt) ? "*?" : "*", 1);
        } else if (Match(Token::Plus)) {
            Repeat(piece, Match(Token::Opt) ? "+?" : "+", 1);
        } else if (Match(Token::Opt)) {
            Repeat(piece, Match(Token::Opt) ? "??" : "?", 2);
        } else if (Match(Token::IntervalBegin)) {
            Interval(piece);
        } else {
            return false;
        }
        return true;
    }

    // A piece already quantified takes the next quantifier as a whole: "a**" is "(?:a*)*", and
    // "a*+" is a repeat of "a*", not a possessive one.
    static std::string Operand(const Piece& piece) {
        return piece.quantified ? "(?:" + piece.text + ")" : piece.text;
    }

    void Repeat(Piece& piece, const char* quantifier, uint64_t states) {
        AddStates(states);
        piece = {Operand(piece) + quantifier, piece.states + states, true};
    }

    void Interval(Piece& piece) {
        // The lower count is required, so "a{,3}" is refused.
        if (!Match(Token::DupCount)) throw SyntaxError{errorBadBrace};
        AddStates(1);
        // Has to be read before the matches below, because they replace value_ with the text of
        // later tokens.
        const int64_t least = IntValue(value_, 10);
        bool unbounded = false;
        int64_t extra = 0;
        if (Match(Token::Comma)) {
            if (Match(Token::DupCount)) {
                // Holds the optional copies beyond the least count: 3 for "{2,5}", and -1 for
                // "{3,2}", which is refused further down.
                extra = static_cast<int64_t>(IntValue(value_, 10)) - least;
            } else {
                unbounded = true;
            }
        }
        if (!Match(Token::IntervalEnd)) throw SyntaxError{errorBrace};
        const bool lazy = Match(Token::Opt);
        // A count that wrapped to a negative number becomes zero copies, which keeps the
        // conversion to unsigned from giving a huge one.
        const uint64_t copies = static_cast<uint64_t>(std::max<int64_t>(least, 0));
        // States are counted before a bad range is refused, as the old reading did.
        AddStates(copies * piece.states);
        uint64_t states = 1 + copies * piece.states;
        if (unbounded) {
            AddStates(piece.states + 1);
            states += piece.states + 1;
        } else {
            if (extra < 0) throw SyntaxError{errorBadBrace};
            // For "a{2,4}" the piece has 1 state: 2 for the fixed copies, 1 + 2 * 2 = 5 for the
            // optional ones and 1 for the interval itself give 8.
            AddStates(1 + static_cast<uint64_t>(extra) * (piece.states + 1));
            states += 1 + static_cast<uint64_t>(extra) * (piece.states + 1);
        }
        std::string operand = Operand(piece);
        // The fixed copies come first and the open part follows: "a{2,}" becomes
        // "(?:\x61{2}\x61*)" and "a{2,4}" becomes "(?:\x61{2}\x61{0,2})".
        std::string text = Counted(operand, static_cast<int64_t>(copies), lazy);
        if (unbounded) {
            text += operand + (lazy ? "*?" : "*");
        } else if (extra > 0) {
            for (int64_t left = extra; left > 0; left -= maxRepeat)
                text += operand + "{0," + std::to_string(std::min(left, maxRepeat)) + (lazy ? "}?" : "}");
        }
        // With no copies at all, as in "a{0}", the text is an empty group, so that a following
        // quantifier still has something to apply to.
        piece = {text.empty() ? "(?:)" : "(?:" + text + ")", states, false};
    }

    // Exactly `count` copies, in steps PCRE2 accepts.
    static std::string Counted(const std::string& operand, int64_t count, bool lazy) {
        std::string text;
        // "a{70000}" becomes "\x61{65535}\x61{4465}". A count of zero gives an empty text.
        for (int64_t left = count; left > 0; left -= maxRepeat)
            text += operand + "{" + std::to_string(std::min(left, maxRepeat)) + (lazy ? "}?" : "}");
        return text;
    }

    Scanner scan_;
    Traits traits_;
    // The text of the last matched token; the scanner's own value already belongs to the token
    // after it.
    std::string value_;
    uint64_t states_ = 0;
    uint32_t groups_ = 1; // the whole match is group 0
    uint32_t lookaheads_ = 0;
    // A stack with the innermost lookahead last. Whether it is empty decides if "^" and "\b" are
    // written as PCRE2's own assertions or with callouts.
    std::vector<uint32_t> openLookaheads_;
    std::vector<uint32_t> openGroups_{0};
};

} // namespace

LuaRegexTranslation LuaTranslateRegex(std::string_view pattern) {
    // A Translator serves one pattern, since its counters and stacks are set up once, when it is
    // made.
    return Translator(pattern).Run();
}

int LuaRegexCallout(LuaRegexCalloutState& state, LuaRegexCalloutKind kind, uint32_t lookahead,
                    size_t position) {
    // Follows PCRE2's convention for callouts: 0 lets the match go on, and 1 fails at this point
    // so that the matcher backtracks. A lookahead number without a slot fails too.
    if (lookahead >= state.lookaheadStarts.size()) return 1;
    size_t& start = state.lookaheadStarts[lookahead];
    // True when the lookahead began at this very position and nothing before it may be seen. It
    // relies on the start stored by LookaheadBegin, which the translator writes ahead of the
    // lookahead's body.
    const bool atBlindStart = state.startSeesNothingBefore && position == start;
    switch (kind) {
    case LuaRegexCalloutKind::LookaheadBegin:
        start = position;
        return 0;
    case LuaRegexCalloutKind::LookaheadEnd:
        // With a start of 5, a body that also ends at 5 has matched nothing and is refused when an
        // empty match is not allowed; one that ends at 6 passes.
        return state.mustNotBeEmpty && position == start ? 1 : 0;
    case LuaRegexCalloutKind::LineBegin:
    case LuaRegexCalloutKind::AtLookaheadStart:
        // "^" inside a lookahead uses this same answer, so it fails at any position when
        // startSeesNothingBefore is false.
        return atBlindStart ? 0 : 1;
    case LuaRegexCalloutKind::AfterLookaheadStart:
        // The exact opposite of the case above, so one of the two branches written by WordBoundary
        // is closed at any position.
        return atBlindStart ? 1 : 0;
    }
    // Reached just for a kind that is none of those above, which fails the match at this point.
    return 1;
}
