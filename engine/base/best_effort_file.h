// Files the engine can do without, such as the capability dumps: a failed write is one log line that
// names the file and the reason, and the caller goes on.
#pragma once

#include "base/engine_log.h"

#include <exception>
#include <string>

// Why the file cannot be opened for writing, in the system's words ("Is a directory"); `otherwise`
// when it can be opened now.
std::string FileWriteFailureReason(const std::string& fileName, const std::string& otherwise);

// Runs body, which writes the file; a failure leaves the log line
// Could not write "<file>": <reason>; going on without it
template <class Body> void WriteFileBestEffort(const std::string& fileName, Body&& body) noexcept {
    try {
        body();
    } catch (const std::exception& failure) {
        RunLoggingSafely([&] {
            const std::string reason = FileWriteFailureReason(fileName, failure.what());
            engine_log << "Could not write \"" << fileName << "\": " << reason << "; going on without it"
                       << std::endl;
        });
    }
}
