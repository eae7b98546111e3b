// Parsing and writing the stand-in's shader byte code.
#include "d3d9/d3d9_shader_format.h"

#include <cstring>

namespace {

// Turns shader tokens into a checked copy with the implementation name they carry, and builds such
// code from a name. The parser walks from the version token and hands each tagged comment to the
// name reader. Code from the writer parses back only if its name keeps the reader's rules.
bool ValidNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The name in an implementation comment's bytes after the tag; false when malformed.
bool ReadImplementationName(const DWORD* words, size_t wordCount, std::string& name) {
    const auto* bytes = reinterpret_cast<const char*>(words);
    const size_t byteCount = wordCount * sizeof(DWORD);
    // The search stops at the comment's last byte, so a missing NUL fails here instead of running
    // into later tokens.
    const void* end = std::memchr(bytes, '\0', byteCount);
    if (!end) return false;
    name.assign(bytes, static_cast<const char*>(end));
    if (name.empty() || name.size() > D3D9ShaderMaxImplementationName) return false;
    for (char c : name)
        if (!ValidNameCharacter(c)) return false;
    return true;
}

} // namespace

D3D9ShaderParse D3D9ParseShaderCode(const DWORD* function, size_t maxTokens, DWORD kindMask,
                                    DWORD supportedVersion) {
    D3D9ShaderParse parse;
    if (!function || maxTokens == 0 || (function[0] & 0xFFFF0000u) != kindMask ||
        (function[0] & 0xFFFF) > (supportedVersion & 0xFFFF))
        return parse;
    std::string implementation;
    size_t at = 1;
    while (at < maxTokens) {
        const DWORD token = function[at];
        if (token == D3D9ShaderEndToken) {
            // Tokens are filled only here, so every other return hands back an empty result, which
            // means refused.
            parse.tokens.assign(function, function + at + 1);
            parse.implementation = std::move(implementation);
            return parse;
        }
        if ((token & 0xFFFF) == D3D9ShaderCommentOpcode) {
            const size_t length = (token >> 16) & 0x7FFF;
            // at is below maxTokens here, so the subtraction cannot wrap.
            if (length > maxTokens - at - 1) return parse;
            if (length >= 1 && function[at + 1] == D3D9ShaderImplementationTag &&
                !ReadImplementationName(function + at + 2, length - 1, implementation))
                return parse;
            // Skipping the whole payload keeps a comment word equal to the end token from ending
            // the walk.
            at += 1 + length;
            continue;
        }
        ++at;
    }
    return parse;
}

std::vector<DWORD> D3D9MakeShaderCode(DWORD version, const std::string& implementation) {
    // The name with its NUL, padded with zeros to whole DWORDs.
    const size_t nameWords = implementation.size() / sizeof(DWORD) + 1;
    // The length counts the tag too: "sky_color" has 9 characters, so 9 / 4 + 1 = 3 name words,
    // length 4 and token 0x0004FFFE.
    std::vector<DWORD> code{version, D3D9ShaderCommentOpcode | static_cast<DWORD>((1 + nameWords) << 16),
                            D3D9ShaderImplementationTag};
    std::vector<DWORD> name(nameWords, 0);
    std::memcpy(name.data(), implementation.data(), implementation.size());
    code.insert(code.end(), name.begin(), name.end());
    code.push_back(D3D9ShaderEndToken);
    return code;
}
