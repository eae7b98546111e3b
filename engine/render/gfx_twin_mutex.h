// The one engine-wide lock taken to hand a twin to its scene's set of twins awaiting deletion.
#pragma once

#include <mutex>

std::mutex& TwinMutex();
