// Binding the engine's exports by name; a missing one is reported and its slot stays empty.
#include "launcher.h"

EngineExportTable engineExports;

std::string EngineExportName(EngineExport which) {
    static const char* const names[] = {
#define QUELLMAR_NAME(name) "Quellmar_" #name,
        QUELLMAR_EXPORT_LIST(QUELLMAR_NAME)
#undef QUELLMAR_NAME
    };
    return names[static_cast<int>(which)];
}

void BindEngineExports(HMODULE module) {
    for (int i = 0; i < EngineExportCount; ++i) {
        const std::string name = EngineExportName(static_cast<EngineExport>(i));
        engineExports.slots[i] = GetProcAddress(module, name.c_str());
        if (!engineExports.slots[i])
            MessageBoxA(nullptr, ("ProcFindFailed for " + name).c_str(), "Error", MB_OK);
    }
}
