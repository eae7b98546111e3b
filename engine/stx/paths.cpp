// Path text helpers.
#include "stx/paths.h"

#include <cctype>
#include <vector>

namespace stx {

namespace {

std::size_t last_separator(const std::string& path) {
    return path.find_last_of("\\/");
}

// The offset of the extension's dot, or npos.
std::size_t extension_dot(const std::string& path) {
    // A dot that comes before the last separator belongs to a folder name: in "a.b/c" the dot is
    // at 1 and the separator at 3, so the path has no extension.
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return dot;
    const std::size_t separator = last_separator(path);
    if (separator != std::string::npos && separator > dot) return std::string::npos;
    return dot;
}

// Each byte goes through unsigned char because tolower is undefined for a negative char.
std::string lower_cased(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> cut_at_separators(const std::string& path) {
    // Starting with one empty piece means the result is never empty, which split_path needs for
    // its size() - 1. Each separator opens another piece, so "a//b/" gives "a", "", "b" and "".
    std::vector<std::string> pieces(1);
    for (char c : path) {
        if (is_path_separator(c))
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    return pieces;
}

} // namespace

bool is_path_separator(char c) {
    return c == '\\' || c == '/';
}

std::string path_extension(const std::string& path) {
    const std::size_t dot = extension_dot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

void replace_extension(std::string& path, const std::string& extension) {
    const std::size_t dot = extension_dot(path);
    if (dot != std::string::npos) path.resize(dot);
    path += extension;
}

std::string path_stem(const std::string& path) {
    const std::size_t separator = last_separator(path);
    const std::size_t start = separator == std::string::npos ? 0 : separator + 1;
    const std::size_t dot = path.rfind('.');
    // A dot before start is a folder's, so the stem then runs to the end. For ".txt" both start
    // and dot are 0 and the stem is empty.
    const std::size_t end = (dot == std::string::npos || dot < start) ? path.size() : dot;
    return path.substr(start, end - start);
}

void replace_folder(std::string& path, const std::string& folder) {
    const std::size_t separator = last_separator(path);
    const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    path = folder + name;
}

bool is_absolute_path(const std::string& path) {
    std::size_t letters = 0;
    // isalpha follows the current locale and may accept bytes from 0x80 up, so the second test
    // keeps the prefix to ASCII letters.
    while (letters < path.size() && std::isalpha(static_cast<unsigned char>(path[letters])) &&
           static_cast<unsigned char>(path[letters]) < 0x80)
        ++letters;
    return letters > 0 && letters < path.size() && path[letters] == ':';
}

// Walks the pieces with kept as a stack: "A/./B/../C.TXT" pushes "a", skips ".", pushes "b", pops
// it at ".." and ends as "a", "C.TXT".
std::list<std::string> split_path(const std::string& path) {
    const bool absolute = is_absolute_path(path);
    const std::vector<std::string> pieces = cut_at_separators(path);
    std::list<std::string> kept;
    const std::size_t last = pieces.size() - 1;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i == last) {
            // The last piece is the file name and is kept even when empty, so "a/b/" keeps its
            // trailing separator once joined.
            kept.push_back(pieces[i]);
            break;
        }
        const std::string piece = lower_cased(pieces[i]);
        // The first piece stays even when it is empty or ".", so "/x/y" keeps its leading
        // separator and "./x" stays "./x".
        if (i == 0) {
            kept.push_back(piece);
        } else if (piece.empty() || piece == ".") {
            continue;
        } else if (piece == "..") {
            // The drive of an absolute path is never popped, so "C:/../a.txt" becomes
            // "c:/../a.txt". A relative path may lose its first folder: "a/../b.txt" becomes
            // "b.txt".
            const bool canGoUp = absolute ? kept.size() > 1 : !kept.empty();
            if (canGoUp)
                kept.pop_back();
            else
                kept.push_back(piece);
        } else {
            kept.push_back(piece);
        }
    }
    return kept;
}

std::string join_path(const std::list<std::string>& components) {
    std::string joined;
    for (const std::string& component : components) {
        // Compares addresses, not text: in "a/a/b" the second "a" equals the first but still needs
        // its separator.
        if (&component != &components.front()) joined += '/';
        joined += component;
    }
    return joined;
}

void normalize_path(std::string& path) {
    path = join_path(split_path(path));
}

std::string normalized_path(const char* path) {
    // A null path counts as empty text, which normalises to empty text.
    std::string copy = path ? path : "";
    normalize_path(copy);
    return copy;
}

} // namespace stx
