// The engine's one log stream and the guard that keeps a failed log write from ending a thread.
#pragma once

#include "base/engine_global.h"
#include "stx/lout.h"

#include <exception>

// The engine's log: rotates Log1.txt .. Log5.txt of the working folder and starts a new Log1.txt.
class lout : public stx::lout {
public:
    lout();
};

// The log as an engine global, built and destroyed in the ordered list of engine globals, and the
// stream itself.
extern EngineGlobal<lout> engine_log_store;
extern lout& engine_log;

// A line that cannot be written throws critical_exception from std::endl and leaves its text
// buffered for the next line. Code that writes from a thread without its own handler (the step
// worker, loaders, pumps) runs its body through this so such a failure cannot terminate the process.
template <class Body> void RunLoggingSafely(Body&& body) noexcept {
    try {
        body();
    } catch (const std::exception&) {
        // The log itself is unwritable; there is nowhere left to report this.
    }
}
