// One engine instance of the lockstep soak: logs in to the soak's game server, joins the match it
// launches, and plays a scripted world for a number of steps, each step's orders random and sent
// through the lockstep exchange. Every step's checksum goes to "checksums.bin" in its folder.
#pragma once

#include <cstdint>
#include <string>

struct SoakInstanceOptions {
    std::string folder;   // working folder: the log, the checksums and any out-of-sync dump
    std::string stopFile; // once it exists, a finished instance leaves the match
    std::string name;
    uint16_t serverPort = 0;
    uint32_t steps = 20000;
    bool singleThreaded = false;
    int32_t divergeAt = -1; // the step at which this instance changes its state on its own
};

// The exit codes of an instance.
enum SoakExit : int { SoakFinished = 0, SoakFailed = 2, SoakOutOfSync = 3 };

int RunSoakInstance(const SoakInstanceOptions& options);
