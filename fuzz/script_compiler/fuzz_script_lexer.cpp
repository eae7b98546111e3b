// Fuzzes the script lexer with its preprocessor: every token up to the end of the stream, or a
// compile error; never a crash or a hang.
#include "fuzz_input_files.h"

#include "script/lexer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LuaState& state = fuzz::State();
    fuzz::SplitInput(data, size);
    const std::string& main = fuzz::Segments()[0];
    try {
        LuaLexer lexer(*state.global, main.data(), main.size(), "fuzz");
        lexer.Start();
        for (lexer.Next(); lexer.current.token != LuaTokenEos; lexer.Next()) {
            if (lexer.current.token == '[') lexer.Lookahead(); // exercise the look-ahead path too
        }
    } catch (const LuaException&) {
    }
    state.global->Collect();
    return 0;
}
