// Typed calls through the export table; a slot that binding reported missing is skipped.
#pragma once

#include "launcher.h"
#include "quellmar_api.h"

// The export's own declaration gives the slot its type, so launcher and engine cannot disagree.
#define CALL_ENGINE(name, ...)                                                                               \
    do {                                                                                                     \
        if (FARPROC slot_ = engineExports[EngineExport::name])                                               \
            reinterpret_cast<decltype(&Quellmar_##name)>(slot_)(__VA_ARGS__);                                \
    } while (0)
