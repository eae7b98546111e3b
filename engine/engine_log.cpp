// Log rotation at library load.
#include "engine_log.h"

#include <cstdio>
#include <string>

namespace {
// Building the lout shifts Log1.txt to Log4.txt up one number, highest first so that none
// overwrites another, then opens Log1.txt.
std::string LogFileName(int number) { return "Log" + std::to_string(number) + ".txt"; }
} // namespace

lout::lout() {
    for (int i = 4; i >= 1; --i) {
        std::remove(LogFileName(i + 1).c_str());
        std::rename(LogFileName(i).c_str(), LogFileName(i + 1).c_str());
    }
    open(LogFileName(1));
}
