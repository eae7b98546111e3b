// One engine instance of the lockstep soak: the engine set up headless in its own folder (the demo
// content's templates, a creature battle as the maps a launch may name, its own UDP port), logged
// in to the soak's game server through the login script function. The server's launch loads the
// battle through the engine's frame, and the instance plays it for a number of steps, frame by
// frame, with random orders given through the interface and exchanged in lockstep. Every step's
// checksum goes to "checksums.bin" in its folder.
#pragma once

#include <cstdint>
#include <string>

struct SoakInstanceOptions {
    std::string folder;   // working folder: the log, the checksums and any out-of-sync dump
    std::string stopFile; // once it exists, a finished instance leaves the match
    std::string name;
    std::string battle; // the scenario archive every map of a launch loads
    uint16_t serverPort = 0;
    uint16_t localPort = 0; // the engine's setting OnlineLocalPort
    uint32_t steps = 20000;
    bool singleThreaded = false;
    int32_t divergeAt = -1; // the step at which this instance changes its state on its own
};

// The exit codes of an instance.
enum SoakExit : int { SoakFinished = 0, SoakFailed = 2, SoakOutOfSync = 3 };

int RunSoakInstance(const SoakInstanceOptions& options);
