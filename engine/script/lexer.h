// The script lexer: tokens of the source text, read through a stack of include streams so that
// included files and macro texts are read in place, and the compile-error texts.
#pragma once

#include "script/include_stream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class LuaGlobalState;

// Single characters are their own token code; the others follow the reserved words' order.
enum LuaToken : int {
    LuaTokenAnd = 257,
    LuaTokenBreak,
    LuaTokenDo,
    LuaTokenElse,
    LuaTokenElseIf,
    LuaTokenEnd,
    LuaTokenFalse,
    LuaTokenFor,
    LuaTokenFunction,
    LuaTokenIf,
    LuaTokenIn,
    LuaTokenLocal,
    LuaTokenVar,
    LuaTokenKeep,
    LuaTokenNil,
    LuaTokenNot,
    LuaTokenOr,
    LuaTokenRepeat,
    LuaTokenReturn,
    LuaTokenThen,
    LuaTokenTrue,
    LuaTokenUntil,
    LuaTokenWhile,
    LuaTokenName,
    LuaTokenConcat,
    LuaTokenDots,
    LuaTokenEq,
    LuaTokenGe,
    LuaTokenLe,
    LuaTokenNe,
    LuaTokenNumber,
    LuaTokenString,
    LuaTokenEos,
};

// The source-file changes the lexer reports, so that code is attributed to the right file.
class LuaSourceListener {
public:
    virtual void SourceFileChanged(uint32_t name) = 0;

protected:
    ~LuaSourceListener() = default;
};

struct LuaTokenInfo {
    int token = LuaTokenEos;
    float number = 0.0f; // number tokens
    uint32_t string = 0; // name and string tokens: interned string index
};

class LuaLexer {
public:
    static constexpr int endOfStream = -1;
    static constexpr int32_t maxLines = 2147483645;
    // Own bounds against runaway input: include chains and macro expansions that feed themselves.
    static constexpr size_t maxIncludeDepth = 200;
    static constexpr size_t maxMacroNesting = 200;
    static constexpr size_t maxIncludedFiles = 10000; // files opened per chunk: includes may fan out
    static constexpr uint32_t maxMacroExpansions = 100000;
    static constexpr uint64_t maxMacroBytes = 64u << 20; // replacement text read per chunk

    LuaLexer(LuaGlobalState& global, const char* buffer, size_t size, const char* chunkName);
    LuaLexer(const LuaLexer&) = delete;
    LuaLexer& operator=(const LuaLexer&) = delete;

    // Reads the first character; the compiler calls it once its listener is in place.
    void Start();
    // Moves to the next token (the look-ahead when one was read).
    void Next();
    // Reads the token after the current one into `lookahead`.
    void Lookahead();

    // The compile-error text to the error hook, then LuaException with the compile status.
    [[noreturn]] void Error(const std::string& message, const std::string& near) const;
    // Near the current token.
    [[noreturn]] void SyntaxError(const std::string& message) const;
    [[noreturn]] void ErrorLimit(int64_t limit, const char* what) const;
    // How messages print a token.
    std::string TokenText(int token) const;

    int32_t Line() const { return line_; }
    uint32_t FileName() const { return fileName_; }
    const char* FileNameText() const;

    LuaGlobalState& global;
    LuaSourceListener* listener = nullptr;
    LuaTokenInfo current;
    LuaTokenInfo lookahead;
    int32_t lastLine = 1;  // line of the last token consumed
    uint32_t lastFile = 0; // and the file it was read from
    int nestLevel = 0;     // syntax nesting of the parser

private:
    int Scan(LuaTokenInfo& info);
    int ReadSlow();
    int Read() { return position_ < end_ ? static_cast<unsigned char>(*position_++) : ReadSlow(); }
    void Advance() { current_ = Read(); }
    void SaveAndAdvance() {
        text_.push_back(static_cast<char>(current_));
        Advance();
    }
    void NewLine();
    void ReadNumber(LuaTokenInfo& info, bool startsWithPoint);
    void ReadString(int delimiter, LuaTokenInfo& info);
    void ReadLongString(LuaTokenInfo* info);
    [[noreturn]] void LexError(const std::string& message, int token) const;
    void EndOfStream();   // leaves a finished include stream
    void CheckDeadline(); // the global state's deadline, every so many tokens

    // The preprocessor (preprocessor.cpp).
    void Preprocess();
    void Include(const std::string& directive);
    void Define();
    void PushFileName();
    void PopFileName();
    void ExpandMacro(uint32_t name, uint32_t text);
    std::string ReadDirectiveWord();
    void SkipBlanks();
    std::string RestOfLine();

    // Stream bookkeeping: the top buffer's read position and the top name's line live in fields.
    void SaveTop();
    void LoadTop();
    void PushBuffer(const char* text, size_t size, bool owned);
    void GiveBack();
    void NotifyFileChanged();
    LuaIncludeStream& Stream() { return *streams_.back(); }

    std::vector<std::unique_ptr<LuaIncludeStream>> streams_;
    const char* position_ = nullptr;
    const char* end_ = nullptr;
    int32_t line_ = 1;
    uint32_t fileName_ = 0;
    int current_ = endOfStream;
    std::string text_;                              // text of the token being read
    std::unordered_set<uint32_t> onceFiles_;        // lookup only
    std::unordered_map<uint32_t, uint32_t> macros_; // name -> replacement text; lookup only
    uint32_t macroExpansions_ = 0;
    size_t expansionsInToken_ = 0; // expansions since the scan of the current token began
    uint64_t macroBytes_ = 0;
    size_t includedFiles_ = 0;
    uint32_t tokensSinceClock_ = 0; // tokens since the deadline was last checked
};
