// Worker threads and the process's processor mask.
#include "base/engine_threads.h"

#include "win32.h"

void TakeProcessAffinity() {
    DWORD_PTR processMask = 0, systemMask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask) && processMask != 0)
        SetThreadAffinityMask(GetCurrentThread(), processMask);
}
