// twkgame's entry point: hands the command line to the launcher as Windows would.
#include "d3d9/d3d9_adapter.h"
#include "d3d9/d3d9_rasteriser.h"
#include "launcher.h"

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
    // The game's device draws its frames in software; QM_RASTERISE=0 leaves it recording only.
    D3D9Adapter().rasterise = D3D9RasterisingWanted();
    D3D9Adapter().rasterThreads = D3D9RasterThreadsWanted();
    return LauncherMain(nullptr, JoinArguments(argc, argv));
}
