// Where the RakNet stand-in reports what it drops; the engine hands it a sink at set-up.
#pragma once

#include "raknet/raknet_api.h"

namespace RakNet {

using LogSink = void (*)(const char* line);
// nullptr silences the stand-in. The sink is called on the thread that calls Receive.
RAKNET_API void SetLogSink(LogSink sink);
RAKNET_API void LogLine(const char* line);

} // namespace RakNet
