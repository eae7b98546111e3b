// Splitting the command line into tokens and reading the launch options from them.
#include "launcher.h"

#include <optional>

namespace {

struct Piece {
    std::string text;
    bool quoted;
    size_t end; // one past the match
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsLineBreak(char c) {
    return c == '\n' || c == '\r';
}

// The leftmost match at or after from of the ECMAScript expression
//   (?:"(.*?[^\\])")|(?:([^\s"]+))
// written out by hand: a quoted piece of at least one character whose closing quote does not follow a
// backslash (no line break before that last character), else a run of neither blanks nor quotes.
std::optional<Piece> NextPiece(const std::string& text, size_t from) {
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] == '"') {
            for (size_t j = i + 2; j < text.size(); ++j) {
                if (IsLineBreak(text[j - 2]) && j - 2 > i) break;
                if (text[j] == '"' && text[j - 1] != '\\')
                    return Piece{text.substr(i + 1, j - i - 1), true, j + 1};
            }
            continue;
        }
        if (IsBlank(text[i])) continue;
        size_t j = i;
        while (j < text.size() && text[j] != '"' && !IsBlank(text[j]))
            ++j;
        return Piece{text.substr(i, j - i), false, j};
    }
    return std::nullopt;
}

} // namespace

std::vector<std::string> SplitCommandLine(const std::string& text) {
    std::vector<std::string> tokens;
    bool joinNext = false;
    size_t position = 0;
    while (std::optional<Piece> piece = NextPiece(text, position)) {
        position = piece->end;
        if (joinNext) {
            // name= followed by a value becomes one token; the joined token joins nothing further.
            tokens.back() += piece->text;
            joinNext = false;
            continue;
        }
        tokens.push_back(piece->text);
        joinNext = !piece->quoted && piece->text.back() == '=';
    }
    return tokens;
}

LaunchOptions ParseLaunchOptions(const std::vector<std::string>& tokens) {
    LaunchOptions options;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (token == "-dev86") {
            options.go = true;
        } else if (token == "-w") {
            options.windowed = true;
        } else if (token == "-s") {
            SetThreadAffinityMask(GetCurrentThread(), 1);
        } else if (token == "-nv") {
            options.playIntro = false;
        } else if (token == "-m" && i + 1 < tokens.size()) {
            const std::string& path = tokens[++i];
            if (path.size() > 2) {
                options.scenarioPath = path;
                if (!path.ends_with(".twkscn") && !path.ends_with(".twksav"))
                    options.scenarioPath += ".twkscn";
                options.playIntro = false;
            }
        }
    }
    return options;
}
