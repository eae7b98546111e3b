// A function-local lock: constructed on first use, shared by every scene.
#include "render/gfx_twin_mutex.h"

std::mutex& TwinMutex() {
    static std::mutex mutex;
    return mutex;
}
