// twkgame's entry point: hands the command line to the launcher as Windows would.
#include "launcher.h"

#include <cstdlib>
#include <string>

namespace {

// Rebuilds one command-line text from the arguments, quoting those that hold blanks.
std::string JoinArguments(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!line.empty()) line += ' ';
        const bool needsQuotes = argument.empty() || argument.find_first_of(" \t\n") != std::string::npos;
        line += needsQuotes ? '"' + argument + '"' : argument;
    }
    return line;
}

} // namespace

int main(int argc, char** argv) {
    // The game's device draws its frames in software unless QM_RASTERISE=0 is already set.
    setenv("QM_RASTERISE", "1", 0);
    return LauncherMain(nullptr, JoinArguments(argc, argv));
}
