// Exports that accept their arguments and do nothing (the editor calls them; the game needs nothing).
#include "quellmar_api.h"

void Quellmar_AddObjectHighlight(void*) {}
void Quellmar_RemoveObjectHighlight(void*) {}
void Quellmar_RunScript(const char*) {}
void Quellmar_SetFieldofView(float) {}
int32_t Quellmar_GetUnitCount() {
    return 0;
}
