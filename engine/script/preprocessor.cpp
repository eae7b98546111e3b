// The line-oriented preprocessor of the lexer: #include, #define, #pushfilename, #popfilename and #once,
// and the macro expansion that reads a replacement text in place of a name.
#include "script/global_state.h"
#include "script/lexer.h"

#include <algorithm>

namespace {
bool IsDirectiveChar(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
// White space inside a directive line; a line end ends the directive instead.
bool IsDirectiveBlank(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}
// The end of the stream counts as a line end, so RestOfLine and the name loop in Include also stop
// on a last line that has no newline.
bool IsLineEnd(int c) {
    return c == '\r' || c == '\n' || c == LuaLexer::endOfStream;
}
} // namespace

// Returns an empty string and reads nothing when current_ is not a word character. Preprocess then
// reports an unknown directive, and Define is left with the one character it took itself.
std::string LuaLexer::ReadDirectiveWord() {
    std::string word;
    while (IsDirectiveChar(current_)) {
        word.push_back(static_cast<char>(current_));
        Advance();
    }
    return word;
}

void LuaLexer::SkipBlanks() {
    while (IsDirectiveBlank(current_))
        Advance();
}

// Leaves the line end unread in current_. PushFileName steps over it itself, while Define leaves
// it to the reading that follows.
std::string LuaLexer::RestOfLine() {
    std::string text;
    while (!IsLineEnd(current_)) {
        text.push_back(static_cast<char>(current_));
        Advance();
    }
    return text;
}

void LuaLexer::Preprocess() {
    Advance(); // the '#'
    std::string name = ReadDirectiveWord();
    // The blank is part of the test, so "#include" with the quote directly after it, or "#define"
    // at the end of a line, falls through to the error below.
    if (name == "include" && IsDirectiveBlank(current_))
        Include("#include");
    else if (name == "define" && IsDirectiveBlank(current_))
        Define();
    else if (name == "pushfilename")
        PushFileName();
    else if (name == "popfilename")
        PopFileName();
    else if (name == "once")
        onceFiles_.insert(fileName_);
    else
        Error("Invalide Preprocessor Directive", name);
}

void LuaLexer::Include(const std::string& directive) {
    SkipBlanks();
    if (current_ != '<' && current_ != '"') Error("Include must use <> or \"\"", directive);
    const bool angle = current_ == '<';
    const int closing = angle ? '>' : '"';
    Advance();
    std::string name;
    if (current_ != endOfStream) { // the first character is taken whatever it is
        name.push_back(static_cast<char>(current_));
        Advance();
    }
    while (current_ != closing && !IsLineEnd(current_)) {
        name.push_back(static_cast<char>(current_));
        Advance();
    }
    if (current_ != closing)
        Error(angle ? "Expected '>' to end Include" : "Expected '\"' to end Include", directive);
    Advance();

    const std::string& directory = Stream().directory;
    // In a file whose directory is "ui/", the quoted name "parts/a.lua" gives the path
    // "ui/parts/a.lua" and the new directory "ui/parts/". A name in angle brackets is opened as
    // written.
    std::string path = angle ? name : directory + name;
    size_t slash = name.find_last_of("/\\");
    std::string newDirectory = slash == std::string::npos ? directory : directory + name.substr(0, slash + 1);
    uint32_t pathString = global.NewString(path.data(), path.size());
    // Leaves before the limits are counted and before the file is opened. Reading goes on in the
    // including file, just after the closing delimiter.
    if (onceFiles_.count(pathString)) return;
    if (streams_.size() > maxIncludeDepth)
        Error("too many nested includes (limit=" + std::to_string(maxIncludeDepth) + ")", directive);

    if (++includedFiles_ > maxIncludedFiles)
        Error("too many included files (limit=" + std::to_string(maxIncludedFiles) + ")", directive);

    uint32_t size = 0;
    char* bytes = global.fileOpener ? global.fileOpener(path.c_str(), size) : nullptr;
    if (!bytes) Error("Couldn't open included file", directive);

    // current_ already holds the character after the closing delimiter. It goes back before the
    // state of the including stream is saved, so that it is read once the included text has ended.
    GiveBack();
    SaveTop();
    auto stream = std::make_unique<LuaIncludeStream>();
    stream->buffers.push_back({bytes, bytes, bytes + size, true});
    stream->names.push_back({pathString, 1});
    stream->directory = std::move(newDirectory);
    streams_.push_back(std::move(stream));
    LoadTop();
    NotifyFileChanged();
    Advance();
}

void LuaLexer::Define() {
    Advance(); // the one white-space character after the directive
    std::string name;
    // The first character is taken without a test, so "#define $x 5" defines "$x" as "5". The
    // characters after it must be letters, digits or underscores.
    if (current_ != endOfStream) {
        name.push_back(static_cast<char>(current_));
        Advance();
    }
    name += ReadDirectiveWord();
    SkipBlanks();
    std::string text = RestOfLine();
    // A later #define of the same name replaces the earlier text. A name with nothing after it is
    // stored with an empty text.
    macros_[global.NewString(name.data(), name.size())] = global.NewString(text.data(), text.size());
}

void LuaLexer::PushFileName() {
    SkipBlanks();
    std::string name = RestOfLine();
    uint32_t nameString = global.NewString(name.data(), name.size());
    SaveTop();
    Stream().names.push_back({nameString, 1});
    LoadTop();
    NotifyFileChanged();
    if (current_ == '\r') Advance();
    if (current_ == '\n') Advance();
}

void LuaLexer::PopFileName() {
    // The lowest entry is the stream's own name and stays, because the code after a pop reads
    // names.back() again.
    if (Stream().names.size() <= 1) Error("No file name override to pop", "#popfilename");
    SaveTop();
    int32_t count = Stream().names.back().line;
    Stream().names.pop_back();
    // An outer line of 10 and an inner count of 3 give 14. The sum is made in 64 bits so that two
    // large counts cannot overflow before the cut to maxLines.
    int64_t line = static_cast<int64_t>(Stream().names.back().line) + count + 1;
    Stream().names.back().line = static_cast<int32_t>(std::min<int64_t>(line, maxLines));
    LoadTop();
    NotifyFileChanged();
}

void LuaLexer::ExpandMacro(uint32_t name, uint32_t text) {
    if (++macroExpansions_ > maxMacroExpansions)
        Error("too many macro expansions (limit=" + std::to_string(maxMacroExpansions) + ")",
              global.String(name)->Text());
    // Expansions that give no token (a macro that names itself first) never end on their own.
    if (Stream().buffers.size() > maxMacroNesting || ++expansionsInToken_ > maxMacroNesting)
        Error("too many nested macro expansions (limit=" + std::to_string(maxMacroNesting) + ")",
              global.String(name)->Text());
    const LuaString* replacement = global.String(text);
    macroBytes_ += replacement->length;
    if (macroBytes_ > maxMacroBytes)
        Error("macro expansions too long (limit=" + std::to_string(maxMacroBytes) + " bytes)",
              global.String(name)->Text());
    // The character after the macro's name goes back first, so it is read after the replacement
    // text that is pushed on top of it.
    GiveBack();
    PushBuffer(replacement->Text(), replacement->length, false);
    Advance();
}
