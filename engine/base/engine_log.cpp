// Log rotation at library load.
#include "base/engine_log.h"

#include "stx/exceptions.h"

#include <cstdio>
#include <string>

constinit EngineGlobal<lout> engine_log_store;
constinit lout& engine_log = engine_log_store.get();

namespace {
std::string LogFileName(int number) {
    return "Log" + std::to_string(number) + ".txt";
}
} // namespace

lout::lout() {
    for (int i = 4; i >= 1; --i) {
        std::remove(LogFileName(i + 1).c_str());
        std::rename(LogFileName(i).c_str(), LogFileName(i + 1).c_str());
    }
    try {
        open(LogFileName(1));
    } catch (const stx::critical_exception& failure) {
        // This runs while the library loads, where an exception would end the process. The name is
        // kept, so every later line tries the file again and is kept buffered until it can be written.
        std::fprintf(stderr, "%s: %s; the engine goes on without its log for now\n", LogFileName(1).c_str(),
                     failure.what());
    }
}
