// The scanner: characters of the top include stream into tokens, and the compile-error texts.
#include "script/lexer.h"

#include "script/error.h"
#include "script/global_state.h"
#include "script/string.h"

#include <array>
#include <cstdio>

namespace {
// Character classes of the C locale, independent of the process locale.
constexpr bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}
constexpr bool IsNameStart(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
// Looked up in a table: names are most of a script's characters.
constexpr auto nameChars = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<size_t>(c)] = IsNameStart(c) || IsDigit(c);
    return table;
}();
bool IsNameChar(int c) {
    return c >= 0 && c < 256 && nameChars[static_cast<size_t>(c)];
}
bool IsBlank(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}
bool IsControl(int c) {
    return (c >= 0 && c < 32) || c == 127;
}

constexpr const char* tokenNames[] = {
    "and",   "break", "do",   "else", "elseif", "end", "false",  "for",    "function", "if",      "in",
    "local", "var",   "keep", "nil",  "not",    "or",  "repeat", "return", "then",     "true",    "until",
    "while", "*name", "..",   "...",  "==",     ">=",  "<=",     "~=",     "*number",  "*string", "<eof>"};
} // namespace

LuaLexer::LuaLexer(LuaGlobalState& global, const char* buffer, size_t size, const char* chunkName)
    : global(global) {
    auto stream = std::make_unique<LuaIncludeStream>();
    stream->names.push_back({global.NewStringFromText(chunkName ? chunkName : "?"), 1});
    stream->buffers.push_back({buffer, buffer, buffer + size, false});
    stream->directory = global.includeBaseDirectory;
    streams_.push_back(std::move(stream));
    LoadTop();
    lastFile = fileName_;
    text_.reserve(64);
}

void LuaLexer::Start() {
    NotifyFileChanged();
    Advance();
}

const char* LuaLexer::FileNameText() const {
    return global.String(fileName_)->Text();
}

void LuaLexer::SaveTop() {
    LuaIncludeStream& stream = *streams_.back();
    stream.buffers.back().position = position_;
    stream.names.back().line = line_;
}

void LuaLexer::LoadTop() {
    LuaIncludeStream& stream = *streams_.back();
    const LuaTextBuffer& buffer = stream.buffers.back();
    position_ = buffer.position;
    end_ = buffer.end;
    line_ = stream.names.back().line;
    fileName_ = stream.names.back().name;
}

void LuaLexer::NotifyFileChanged() {
    if (listener) listener->SourceFileChanged(fileName_);
}

int LuaLexer::ReadSlow() {
    LuaIncludeStream& stream = Stream();
    while (position_ >= end_ && stream.buffers.size() > 1) {
        if (stream.buffers.back().owned) std::free(const_cast<char*>(stream.buffers.back().begin));
        stream.buffers.pop_back();
        position_ = stream.buffers.back().position;
        end_ = stream.buffers.back().end;
    }
    return position_ < end_ ? static_cast<unsigned char>(*position_++) : endOfStream;
}

void LuaLexer::GiveBack() {
    if (current_ != endOfStream) --position_;
}

void LuaLexer::PushBuffer(const char* text, size_t size, bool owned) {
    Stream().buffers.back().position = position_;
    Stream().buffers.push_back({text, text, text + size, owned});
    position_ = text;
    end_ = text + size;
}

void LuaLexer::EndOfStream() {
    streams_.pop_back();
    LoadTop();
    Advance();
    NotifyFileChanged();
}

void LuaLexer::NewLine() {
    Advance();
    if (++line_ >= maxLines + 1) ErrorLimit(maxLines, "lines in a chunk");
    if (current_ == '#') Preprocess();
}

std::string LuaLexer::TokenText(int token) const {
    if (token >= LuaTokenAnd && token <= LuaTokenEos) return tokenNames[token - LuaTokenAnd];
    if (IsControl(token)) return "char(" + std::to_string(token) + ")";
    return std::string(1, static_cast<char>(token));
}

void LuaLexer::Error(const std::string& message, const std::string& near) const {
    LuaSendToErrorHook("Compile Error on line " + std::to_string(line_) + " in " + FileNameText() + ", " +
                       message + " near '" + near + "'\r\n");
    throw LuaException(LuaStatusCompile);
}

void LuaLexer::LexError(const std::string& message, int token) const {
    Error(message, token == LuaTokenEos ? TokenText(token) : text_);
}

void LuaLexer::SyntaxError(const std::string& message) const {
    switch (current.token) {
    case LuaTokenName:
        Error(message, global.String(current.string)->Text());
    case LuaTokenNumber:
    case LuaTokenString:
        Error(message, text_);
    default:
        Error(message, TokenText(current.token));
    }
}

void LuaLexer::ErrorLimit(int64_t limit, const char* what) const {
    SyntaxError(std::string("too many ") + what + " (limit=" + std::to_string(limit) + ")");
}

// The clock is read every so many tokens: often enough that the time between two reads stays small
// even where the compiler's work per token grows with the chunk, rarely enough to cost nothing.
constexpr uint32_t compileClockInterval = 1024;

void LuaLexer::CheckDeadline() {
    tokensSinceClock_ = 0;
    if (global.DeadlinePassed()) SyntaxError("load time budget exceeded");
}

void LuaLexer::Next() {
    if (global.HasDeadline() && ++tokensSinceClock_ >= compileClockInterval) CheckDeadline();
    lastLine = line_;
    lastFile = fileName_;
    if (lookahead.token != LuaTokenEos) {
        current = lookahead;
        lookahead.token = LuaTokenEos;
    } else {
        current.token = Scan(current);
    }
}

void LuaLexer::Lookahead() {
    lookahead.token = Scan(lookahead);
}

void LuaLexer::ReadNumber(LuaTokenInfo& info, bool startsWithPoint) {
    text_.clear();
    bool digitsOnly = !startsWithPoint;
    if (startsWithPoint) text_.push_back('.');
    while (IsDigit(current_))
        SaveAndAdvance();
    if (current_ == '.') {
        digitsOnly = false;
        SaveAndAdvance();
        if (current_ == '.') {
            SaveAndAdvance();
            LexError("ambiguous syntax (decimal point x string concatenation)", LuaTokenNumber);
        }
    }
    while (IsDigit(current_))
        SaveAndAdvance();
    if (current_ == 'e' || current_ == 'E') {
        digitsOnly = false;
        SaveAndAdvance();
        if (current_ == '+' || current_ == '-') SaveAndAdvance();
        while (IsDigit(current_))
            SaveAndAdvance();
    }
    // Most literals are short whole numbers: up to 15 digits every step of the sum is an integer a
    // double holds exactly, so it is the value the text conversion gives, without its cost.
    if (digitsOnly && text_.size() <= 15) {
        uint64_t value = 0;
        for (const char c : text_)
            value = value * 10 + static_cast<uint64_t>(c - '0');
        info.number = static_cast<float>(static_cast<double>(value));
        return;
    }
    if (!LuaTextToNumber(text_.c_str(), info.number)) LexError("malformed number", LuaTokenNumber);
}

void LuaLexer::ReadString(int delimiter, LuaTokenInfo& info) {
    text_.clear();
    SaveAndAdvance();
    while (current_ != delimiter) {
        switch (current_) {
        case endOfStream:
            LexError("unfinished string", LuaTokenEos);
        case '\n':
            LexError("unfinished string", LuaTokenString);
        case '\\': {
            Advance();
            int c;
            switch (current_) {
            case 'a':
                c = '\a';
                break;
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            case 'v':
                c = '\v';
                break;
            case '\n':
                text_.push_back('\n');
                NewLine();
                continue;
            case endOfStream:
                continue; // the loop reports the unfinished string
            default:
                if (!IsDigit(current_)) {
                    SaveAndAdvance();
                    continue;
                }
                c = 0;
                for (int i = 0; i < 3 && IsDigit(current_); ++i) {
                    c = 10 * c + (current_ - '0');
                    Advance();
                }
                if (c > 255) LexError("escape sequence too large", LuaTokenString);
                text_.push_back(static_cast<char>(c));
                continue;
            }
            text_.push_back(static_cast<char>(c));
            Advance();
            continue;
        }
        default:
            SaveAndAdvance();
        }
    }
    SaveAndAdvance();
    info.string = global.NewString(text_.data() + 1, text_.size() - 2);
}

void LuaLexer::ReadLongString(LuaTokenInfo* info) {
    text_.assign("[");
    SaveAndAdvance(); // the second '['
    if (current_ == '\n') NewLine();
    int nesting = 0;
    for (;;) {
        switch (current_) {
        case endOfStream:
            LexError(info ? "unfinished long string" : "unfinished long comment", LuaTokenEos);
        case '[':
            SaveAndAdvance();
            if (current_ == '[') {
                ++nesting;
                SaveAndAdvance();
            }
            continue;
        case ']':
            SaveAndAdvance();
            if (current_ == ']') {
                if (nesting == 0) break;
                --nesting;
                SaveAndAdvance();
            }
            continue;
        case '\n':
            text_.push_back('\n');
            NewLine();
            if (!info) text_.clear(); // a comment's text is never used
            continue;
        default:
            SaveAndAdvance();
            continue;
        }
        break;
    }
    SaveAndAdvance(); // the second ']'
    if (info) info->string = global.NewString(text_.data() + 2, text_.size() - 4);
}

int LuaLexer::Scan(LuaTokenInfo& info) {
    expansionsInToken_ = 0;
    for (;;) {
        switch (current_) {
        case '\n':
            NewLine();
            continue;
        case '-':
            Advance();
            if (current_ != '-') return '-';
            Advance();
            if (current_ == '[') {
                Advance();
                if (current_ == '[') {
                    ReadLongString(nullptr);
                    continue;
                }
            }
            while (current_ != '\n' && current_ != endOfStream)
                Advance();
            continue;
        case '[':
            Advance();
            if (current_ != '[') return '[';
            ReadLongString(&info);
            return LuaTokenString;
        case '=':
            Advance();
            if (current_ != '=') return '=';
            Advance();
            return LuaTokenEq;
        case '<':
            Advance();
            if (current_ != '=') return '<';
            Advance();
            return LuaTokenLe;
        case '>':
            Advance();
            if (current_ != '=') return '>';
            Advance();
            return LuaTokenGe;
        case '~':
        case '!':
            Advance();
            if (current_ != '=') return '~';
            Advance();
            return LuaTokenNe;
        case '"':
        case '\'':
            ReadString(current_, info);
            return LuaTokenString;
        case '.':
            Advance();
            if (current_ == '.') {
                Advance();
                if (current_ == '.') {
                    Advance();
                    return LuaTokenDots;
                }
                return LuaTokenConcat;
            }
            if (!IsDigit(current_)) return '.';
            ReadNumber(info, true);
            return LuaTokenNumber;
        case endOfStream:
            if (streams_.size() == 1) return LuaTokenEos;
            EndOfStream();
            continue;
        default:
            if (IsBlank(current_)) {
                Advance();
                continue;
            }
            if (IsDigit(current_)) {
                ReadNumber(info, false);
                return LuaTokenNumber;
            }
            if (IsNameStart(current_)) {
                const char* start = position_ - 1;
                // Names inside one buffer are interned straight from the text (walked with a local
                // pointer: the member would be stored back at every character).
                const char* at = position_;
                while (at < end_ && nameChars[static_cast<unsigned char>(*at)])
                    ++at;
                position_ = at;
                if (position_ < end_) {
                    uint32_t name = global.NewString(start, static_cast<size_t>(position_ - start));
                    Advance();
                    info.string = name;
                } else {
                    text_.assign(start, static_cast<size_t>(position_ - start));
                    Advance();
                    while (IsNameChar(current_))
                        SaveAndAdvance();
                    info.string = global.NewString(text_.data(), text_.size());
                }
                if (!macros_.empty()) {
                    auto macro = macros_.find(info.string);
                    if (macro != macros_.end()) {
                        ExpandMacro(info.string, macro->second);
                        continue;
                    }
                }
                uint32_t reserved = global.String(info.string)->reserved;
                return reserved ? static_cast<int>(256 + reserved) : LuaTokenName;
            }
            if (IsControl(current_)) Error("invalid control char", "char(" + std::to_string(current_) + ")");
            int c = current_;
            Advance();
            return c;
        }
    }
}
