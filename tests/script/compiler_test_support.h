// Helpers for the compiler tests: compiling text, an in-memory file opener and a disassembler.
#pragma once

#include "script/compile.h"
#include "script/error.h"
#include "script/global_state.h"
#include "script/lexer.h"
#include "script/opcodes.h"
#include "script_test_support.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace test {

// Script files the compiler may include, by exact path, and every path it asked for.
class MemoryFiles {
public:
    // Open is a static function and cannot reach an instance, so the stored files and recorded
    // paths live in function statics that all instances share. They are emptied here so that a new
    // instance starts without what an earlier one added.
    explicit MemoryFiles(LuaGlobalState& global) : global_(global), saved_(global.fileOpener) {
        files().clear();
        opened().clear();
        global.fileOpener = &Open;
    }
    // Puts back the opener found at construction, so the global state must still exist when this
    // object is destroyed.
    ~MemoryFiles() { global_.fileOpener = saved_; }
    void Add(const std::string& path, const std::string& text) { files()[path] = text; }
    // Paths stay in request order, with repeats, and include those that were not found.
    static std::vector<std::string>& opened() {
        static std::vector<std::string> paths;
        return paths;
    }

private:
    static std::map<std::string, std::string>& files() {
        static std::map<std::string, std::string> stored;
        return stored;
    }
    // Records the path before looking it up, so failed requests are visible to a test too. A
    // missing file gives null and leaves `size` untouched.
    static char* Open(const char* path, uint32_t& size) {
        opened().emplace_back(path);
        auto found = files().find(path);
        if (found == files().end()) return nullptr;
        size = static_cast<uint32_t>(found->second.size());
        // The extra byte keeps the request above zero for an empty file, so its result does not
        // depend on what malloc(0) returns. The block is passed to the caller and not kept here.
        char* bytes = static_cast<char*>(std::malloc(size + 1));
        std::memcpy(bytes, found->second.data(), size);
        return bytes;
    }
    LuaGlobalState& global_;
    LuaFileOpener saved_;
};

// The names are indexed by opcode value, so their order must follow LuaOpCode. A surplus name
// fails to compile, while a missing one would leave a null entry at the end.
inline const char* OpName(LuaOpCode op) {
    static constexpr const char* names[LuaOpCodeCount] = {
        "MOVE",      "LOADK",    "LOADBOOL", "LOADNIL",  "GETUPVAL", "GETKEEP", "GETGLOBAL", "GETTABLE",
        "SETGLOBAL", "SETUPVAL", "SETKEEP",  "SETTABLE", "NEWTABLE", "SELF",    "ADD",       "SUB",
        "MUL",       "DIV",      "POW",      "UNM",      "NOT",      "CONCAT",  "JMP",       "EQ",
        "LT",        "LE",       "TEST",     "CALL",     "TAILCALL", "RETURN",  "FORLOOP",   "TFORLOOP",
        "TFORPREP",  "SETLIST",  "SETLISTO", "CLOSE",    "CLOSURE"};
    return op < LuaOpCodeCount ? names[op] : "?";
}

// One instruction as "NAME A B C", "NAME A Bx" or "NAME A sBx".
inline std::string Disassemble(LuaInstruction i) {
    LuaOpCode op = LuaGetOp(i);
    std::string text = std::string(OpName(op)) + " " + std::to_string(LuaGetA(i)) + " ";
    // The low two bits of the mode choose the operand layout: 1 for Bx, 2 for the signed sBx,
    // anything else for separate B and C.
    switch (LuaOpModes[op] & 3) {
    case 1:
        return text + std::to_string(LuaGetBx(i));
    case 2:
        return text + std::to_string(LuaGetSBx(i));
    default:
        return text + std::to_string(LuaGetB(i)) + " " + std::to_string(LuaGetC(i));
    }
}

inline std::vector<std::string> Disassemble(const LuaProto& proto) {
    std::vector<std::string> lines;
    for (LuaInstruction i : proto.code)
        lines.push_back(Disassemble(i));
    return lines;
}

// Compiles `text`; null after a compile error, whose text is then in `error`.
inline LuaProto* TryCompile(LuaGlobalState& global, const std::string& text, std::string* error = nullptr,
                            const char* chunkName = "test") {
    CapturedErrors captured;
    try {
        return &LuaCompile(global, text.data(), text.size(), chunkName);
    } catch (const LuaException& e) {
        if (error) *error = CapturedErrors::Last();
        return nullptr;
    }
}

// A program that compiles gives "<compiled>", so a test expecting an error shows a clear mismatch
// instead of an empty text.
inline std::string CompileError(LuaGlobalState& global, const std::string& text,
                                const char* chunkName = "test") {
    std::string error;
    if (TryCompile(global, text, &error, chunkName)) return "<compiled>";
    return error;
}

// The expected form of a compile error of chunk "test".
inline std::string ErrorText(int line, const std::string& message, const std::string& near,
                             const std::string& file = "test") {
    return "Compile Error on line " + std::to_string(line) + " in " + file + ", " + message + " near '" +
           near + "'\r\n";
}

} // namespace test
