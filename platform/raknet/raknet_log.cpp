// The stand-in's log sink, swapped atomically because the network thread reads it.
#include "raknet/raknet_log.h"

#include <atomic>

namespace RakNet {

namespace {
std::atomic<LogSink> logSink{nullptr};
}

void SetLogSink(LogSink sink) {
    logSink.store(sink);
}

void LogLine(const char* line) {
    if (LogSink sink = logSink.load()) sink(line);
}

} // namespace RakNet
