// The engine library's exported C functions. Booleans cross as 32-bit integers (non-zero is true),
// window-message parameters as their 32-bit values.
#pragma once

#include "win_types.h"

#include <cstdint>

#define QUELLMAR_API extern "C" __attribute__((visibility("default")))

// Life cycle. Set-up returns 1 when the engine is up, 0 when set-up could not go on: the reason is
// logged and shown in a message box, and the caller then calls only Quellmar_TakeDown.
QUELLMAR_API int32_t Quellmar_SetUp(int32_t buildMode, HWND window, int32_t windowed, const char* scenario,
                                    int32_t playIntro, int32_t editorMode);
QUELLMAR_API void Quellmar_TakeDown();

// The frame.
QUELLMAR_API void Quellmar_StartFrame();
QUELLMAR_API void Quellmar_Run();
QUELLMAR_API void Quellmar_EndFrame();

// The scenario: a new one with one map of the given size in terrain cells, deleting it, whether one
// exists, loading and saving it.
QUELLMAR_API void Quellmar_NewScenario(const char* name, int32_t width, int32_t height);
QUELLMAR_API void Quellmar_UnLoadScenario();
QUELLMAR_API int32_t Quellmar_ScenarioLoaded();
// Loads the named scenario at once; its level script text (owned by the scenario), or null.
QUELLMAR_API const char* Quellmar_LoadScenario(const char* name);
// Saves the scenario under the name with the extension ".twkscn", with that level script text.
QUELLMAR_API void Quellmar_SaveScenario(const char* name, const char* levelScript);

// Input.
QUELLMAR_API void Quellmar_KeyDown(uint32_t virtualKey, int32_t lParam);
QUELLMAR_API void Quellmar_KeyUp(uint32_t virtualKey, int32_t lParam);
QUELLMAR_API void Quellmar_KeyPress(uint32_t characterCode, int32_t lParam);
QUELLMAR_API void Quellmar_MouseMove(uint32_t wParam, int32_t lParam);
QUELLMAR_API void Quellmar_MouseWheel(uint32_t wParam, int32_t lParam);
QUELLMAR_API void Quellmar_MouseDown(int32_t button, uint32_t wParam, int32_t lParam);
QUELLMAR_API void Quellmar_MouseUp(int32_t button, uint32_t wParam, int32_t lParam);
QUELLMAR_API void Quellmar_MouseDouble(int32_t button, uint32_t wParam, int32_t lParam);

// View and window.
QUELLMAR_API void Quellmar_SetAppActive(int32_t active);
QUELLMAR_API void Quellmar_SetFieldofView(float fieldOfView);

// Objects of the current map inside a rectangle (bounds included), appended to one process-wide list:
// Start writes the list's length to count and returns its first object, Next drops the front and
// returns the new one; null when the list is or becomes empty, and from Start without a scenario.
QUELLMAR_API void* Quellmar_StartObjectsInRectEnum(float x1, float y1, float x2, float y2, int32_t* count);
QUELLMAR_API void* Quellmar_NextObjectsInRectEnum();

// The particle texture list built at set-up: its length, and the name at an index (the empty text
// outside 0 to count - 1). The name stays valid until the next call.
QUELLMAR_API int32_t Quellmar_GetParticleTextureCount();
QUELLMAR_API const char* Quellmar_GetParticleTextureName(int32_t index);

// Debugging.
QUELLMAR_API void Quellmar_ScreenShot();
QUELLMAR_API void Quellmar_WritePathMapFile();

// Exports that accept their arguments and do nothing.
QUELLMAR_API void Quellmar_AddObjectHighlight(void* object);
QUELLMAR_API void Quellmar_RemoveObjectHighlight(void* object);
QUELLMAR_API void Quellmar_RunScript(const char* script);
QUELLMAR_API int32_t Quellmar_GetUnitCount();
