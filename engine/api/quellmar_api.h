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

// The scenario's maps. Names are texts of at most 4095 bytes; a longer or unterminated one is refused.
QUELLMAR_API int32_t Quellmar_GetMapCount();
// The map's name (owned by the map), or null for an index at or past the map count.
QUELLMAR_API const char* Quellmar_GetMapNamebyIndex(uint32_t index);
// A size below 0 counts as 0; one above what a map holds (1008 cells) adds nothing.
QUELLMAR_API void Quellmar_AddMap(const char* name, int32_t width, int32_t height);
QUELLMAR_API void Quellmar_RemoveMap(const char* name);
QUELLMAR_API void Quellmar_RemoveCurrentMap();
QUELLMAR_API void Quellmar_SwitchMapFocus(const char* name);
QUELLMAR_API void Quellmar_SwitchMapFocusToNext();
// The current map's size in world units.
QUELLMAR_API int32_t Quellmar_GetMapWidth();
QUELLMAR_API int32_t Quellmar_GetMapHeight();
// Clears the scenario's triggers and runs the text as its trigger script.
QUELLMAR_API void Quellmar_SetTriggerScript(const char* text);
// Red, green and blue of player 0 to 8 and true; zeros and false for any other index or no scenario.
QUELLMAR_API int32_t Quellmar_GetPlayerColor(int32_t player, float* colour);

// Input.
QUELLMAR_API void Quellmar_KeyDown(uint32_t virtualKey, int32_t lParam);
QUELLMAR_API void Quellmar_KeyUp(uint32_t virtualKey, int32_t lParam);
QUELLMAR_API void Quellmar_KeyPress(uint32_t characterCode, int32_t lParam);
QUELLMAR_API void Quellmar_MouseMove(uint32_t wParam, int32_t lParam);
QUELLMAR_API void Quellmar_MouseWheel(uint32_t wParam, int32_t lParam);
QUELLMAR_API void Quellmar_MouseDown(int32_t button, uint32_t wParam, int32_t lParam);
QUELLMAR_API void Quellmar_MouseUp(int32_t button, uint32_t wParam, int32_t lParam);
QUELLMAR_API void Quellmar_MouseDouble(int32_t button, uint32_t wParam, int32_t lParam);

// View and window. Views act on the current map's view requests (taken over by the drawn scene at
// its next synchronisation) or on the drawn scene's own values; without a scenario they do nothing.
QUELLMAR_API void Quellmar_SetWindowSize(int32_t width, int32_t height);
QUELLMAR_API void Quellmar_SetAppActive(int32_t active);
QUELLMAR_API void Quellmar_EnableWireFrameMode(int32_t on);
QUELLMAR_API void Quellmar_ShowHiddenObjects(int32_t on);
QUELLMAR_API void Quellmar_CenterViewOnUnit(void* object);
QUELLMAR_API void Quellmar_CenterViewOnPoint(float x, float y);
QUELLMAR_API void Quellmar_MoveViewByMouseCoords(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Each bound is written only through a pointer that is not null.
QUELLMAR_API void Quellmar_GetViewTargetBounds(float* minX, float* minY, float* maxX, float* maxY);
QUELLMAR_API void Quellmar_SetViewTargetBounds(float minX, float minY, float maxX, float maxY);
QUELLMAR_API void Quellmar_MoveViewAngle(float delta);
QUELLMAR_API void Quellmar_MoveViewDistance(float delta);
QUELLMAR_API float Quellmar_GetFieldofView();
QUELLMAR_API void Quellmar_SetFieldofView(float fieldOfView);
QUELLMAR_API void Quellmar_ResetView();
QUELLMAR_API void Quellmar_SetFlyMode(int32_t on);
QUELLMAR_API int32_t Quellmar_IsFlyMode();
QUELLMAR_API void Quellmar_FlyModeRotate(int32_t aroundUp, float angle);
QUELLMAR_API void Quellmar_FlyModeMove(float forwardAmount, float sideAmount);
QUELLMAR_API void* Quellmar_CreateCinematicCamera();
QUELLMAR_API void Quellmar_EnableMapCircleCursor(float x, float y, float radius, int32_t on);
QUELLMAR_API void Quellmar_DisableMapCircleCursor();
QUELLMAR_API void Quellmar_EnableMapRectCursor(float a, float b, float c, float d, int32_t on);
QUELLMAR_API void Quellmar_DisableMapRectCursor();
QUELLMAR_API int32_t Quellmar_GetResolutionWidth();
QUELLMAR_API int32_t Quellmar_GetResolutionHeight();
QUELLMAR_API void Quellmar_ResetDevice();

// Terrain of the current map. Getters clamp grid coordinates into the grid; setters ignore those past
// it. Splatter layers are 0 to 15: any other layer reads 0 and writes nothing.
QUELLMAR_API int16_t Quellmar_GetElevation(int32_t x, int32_t y);
QUELLMAR_API void Quellmar_SetElevation(uint32_t x, uint32_t y, int16_t value);
// The walk-mesh level at (x, y) when one lies at or below z, else the terrain height.
QUELLMAR_API float Quellmar_GetGroundLevel(float x, float y, float z);
QUELLMAR_API uint8_t Quellmar_GetSplatter(int32_t x, int32_t y, uint32_t layer);
QUELLMAR_API void Quellmar_SetSplatter(uint32_t x, uint32_t y, uint32_t layer, uint8_t weight);
// The 12-byte water record of a grid vertex, copied as it is.
QUELLMAR_API void Quellmar_SetWater(uint32_t x, uint32_t y, const void* record);
QUELLMAR_API void Quellmar_GetWater(int32_t x, int32_t y, void* record);
// Rebuilds the terrain's render blocks over a rectangle of cells (clamped to the map).
QUELLMAR_API void Quellmar_RebuildGraphicsBuffers(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The named texture's top level as 32-bit pixels in an engine-owned buffer (valid until the next
// read-back or Finish), its size and row pitch; null when the buffer is empty. Names that leave the
// resource tree read nothing.
QUELLMAR_API const uint8_t* Quellmar_StartSplatterRawData(const char* textureName, int32_t* width,
                                                          int32_t* height, int32_t* pitch);
QUELLMAR_API void Quellmar_FinishSplatterRawData();

// The current map's global light, splatter palette (layers 0 to 15), sky and HDR blocks.
QUELLMAR_API void Quellmar_SetGlobalLight(float ambientRed, float ambientGreen, float ambientBlue,
                                          float sunRed, float sunGreen, float sunBlue, float sunAngle,
                                          float sunPitch, float shadowIntensity);
// Writes each value whose pointer is not null (colours as three floats).
QUELLMAR_API void Quellmar_GetGlobalLight(float* ambient, float* sunColour, float* sunAngle, float* sunPitch,
                                          float* shadowIntensity);
QUELLMAR_API float Quellmar_GetSplatterStretchFactor(uint32_t layer);
QUELLMAR_API void Quellmar_SetSplatterStretchFactor(uint32_t layer, float stretch);
QUELLMAR_API const char* Quellmar_GetSplatterName(uint32_t layer);
QUELLMAR_API void Quellmar_SetSplatterName(uint32_t layer, const char* name);
// The name the layer's texture was loaded under, or null without one.
QUELLMAR_API const char* Quellmar_GetSplatterPath(uint32_t layer);
// Null or empty lets the texture go; a name of the resource tree takes that texture.
QUELLMAR_API void Quellmar_SetSplatterPath(uint32_t layer, const char* path);

// The sky block: 22 words where a pointer takes four bytes. Texture words are names (null: none);
// names that get returns point into the textures' own names.
struct QuellmarSkyProperties {
    float timeOfDay;
    const char* colorTexture;
    float nightStarColor[3];
    float furtherValues[2];
    const char* satelliteTexture[3];
    float satellitePitch[3];
    float satelliteAngle[3];
    const char* cloudTexture;
    float cloudStretch;
    float cloudOpacity;
    float cloudCutOff;
    float cloudDirection;
    float cloudSpeed;
};
static_assert(sizeof(void*) != 4 || sizeof(QuellmarSkyProperties) == 88, "the sky block is 22 words");
struct QuellmarHDRProperties {
    int32_t enableToneMapping; // 0 or 1
    float minExposure;
    float middleGray;
    float brightCorrection;
    float bloomScale;
    float brightPassThreshold;
};
static_assert(sizeof(QuellmarHDRProperties) == 24, "the HDR block is six words");
QUELLMAR_API int32_t Quellmar_GetSkyProperties(QuellmarSkyProperties* block);
QUELLMAR_API void Quellmar_SetSkyProperties(const QuellmarSkyProperties* block);
QUELLMAR_API int32_t Quellmar_GetHDRProperties(QuellmarHDRProperties* block);
QUELLMAR_API void Quellmar_SetHDRProperties(const QuellmarHDRProperties* block);

// Objects. An object handle is a map object of the running scenario, valid until the object is
// deleted or the scenario replaced; every handle is looked up among the scenario's objects, and one
// that is none of them does nothing and gives 0 or null. Players are 0 to 8.
struct QuellmarLocation {
    float x;
    float y;
    int32_t walkLevel; // 0 ground, 1 walk mesh
};
// Null for a missing template (the object ID is used up all the same), a location that is not
// finite or not on level 0 or 1, an unknown map, or no scenario. A null map is the current map.
QUELLMAR_API void* Quellmar_CreateObject(const char* templateName, int16_t player,
                                         const QuellmarLocation* location, float hover, void* map);
// A copy of the object's template, place, orientation and owner, with its property blocks but no
// script name.
QUELLMAR_API void* Quellmar_CreateObjectClone(void* object);
QUELLMAR_API void Quellmar_DeleteObject(void* object);
QUELLMAR_API const char* Quellmar_GetTemplateName(void* object);
// The template's type bits: unit 1, particle effect 2, projectile 4, light 8, marker 16, BI 256,
// building 0x10000, creature 0x20000.
QUELLMAR_API uint32_t Quellmar_GetObjectType(void* object);
QUELLMAR_API void* Quellmar_GetObjectByID(uint32_t id);
QUELLMAR_API uint32_t Quellmar_GetObjectID(void* object);
// An object keeps the ID it was made with: this only logs that the ID stays.
QUELLMAR_API void Quellmar_SetObjectID(void* object, uint32_t id);
// The ID of the map object stored under the name in the script table "Objects"; 0 for none.
QUELLMAR_API uint32_t Quellmar_GetObjectByLuaName(const char* scriptName);
QUELLMAR_API void Quellmar_SetObjectLocation(void* object, QuellmarLocation location);
// x, y and elevation plus hover.
QUELLMAR_API void Quellmar_GetObjectPosition(void* object, float* position);
QUELLMAR_API void Quellmar_RotateObject(void* object, float axisX, float axisY, float axisZ, float angle);
QUELLMAR_API void Quellmar_GetObjectUpDirection(void* object, float* up);
QUELLMAR_API void Quellmar_SetObjectHover(void* object, float hover);
QUELLMAR_API float Quellmar_GetObjectHover(void* object);
// Unit objects only; scales are relative to the template's default scale.
QUELLMAR_API void Quellmar_SetObjectScale(void* object, float sx, float sy, float sz);
QUELLMAR_API void Quellmar_GetObjectScale(void* object, float* scale);
QUELLMAR_API void Quellmar_ScaleObject(void* object, float sx, float sy, float sz);
// BIs only; 0 for other objects.
QUELLMAR_API void Quellmar_SetPlayer(void* object, int32_t player);
QUELLMAR_API int32_t Quellmar_GetPlayer(void* object);
// The placement ghost: a null name removes it; a name without a template logs
// "Type not found for Cursor Unit" and keeps the ghost there is.
QUELLMAR_API void Quellmar_SetCursorObjectType(const char* templateName, int32_t player);
QUELLMAR_API void Quellmar_ClearCursorObject();
QUELLMAR_API void* Quellmar_GetCursorObject();
// The object whose drawn twin is nearest under the window pixel; null when none is or without a
// scenario.
QUELLMAR_API void* Quellmar_GetObjectUnderMouse(int32_t x, int32_t y);
// Writes the ground under the window pixel (terrain, water surfaces when selector is not 0, then walk
// meshes) into location when something lies within reach; leaves it as it was otherwise. Always 1.
QUELLMAR_API int32_t Quellmar_GetLocationUnderMouse(int32_t x, int32_t y, int32_t selector,
                                                    QuellmarLocation* location);

// Property blocks: fixed records an object's properties are read into (get) and applied from (set).
// Each get gives true and fills the record only for an object of its kind, each set applies it only
// to such an object; anything else (another kind, an unknown object, a null record) gives false and
// touches nothing. Text fields are pointers; the byte layouts below are those of a 32-bit host.
struct QuellmarMapObjectProperties {
    float x;
    float y;
    int32_t walkLevel; // 0 ground, 1 walk mesh
    float hover;
    float spin;
    float lean;
    float leanDirection;
    const char* scriptName; // null: no name
};
struct QuellmarUnitObjectProperties {
    float scale[3]; // relative to the template's default scale
    float transparency;
};
#pragma pack(push, 1)
struct QuellmarBIProperties {
    int16_t owner;
    int16_t hitPoints;
    float view;
    int16_t hitPointCap;
    int8_t defenceRating;
    uint8_t damageAbsorbtion[7];
    uint8_t defenceBonus[4];
};
#pragma pack(pop)
struct QuellmarCreatureProperties {
    int16_t experience;
    int8_t level;
    int8_t stance;
    uint8_t unused4;
    uint8_t unused5[3];
    int32_t unused8;
    uint8_t unused12[2];
    int8_t agility;
    int8_t fortitude;
    int8_t will;
    int8_t initiative;
    uint8_t unused18[2];
    float walkSpeed;
    float runSpeed;
};
struct QuellmarParticleEffectProperties {
    const char* texture; // the name inside "Resource\Other\Particle\"; null keeps the texture
    int32_t particleCount;
    float gravity;
    float frequency;
    float waveIntensity;
    float coneAngleMax;
    float coneAngleMin;
    float colapseRate;
    float emiterScale[3];
    float color1[3];
    float color2[3];
    float opacityInitial;
    float opacityChange1;
    float opacityEndChange1;
    float opacityChange2;
    float opacityBeginChange2;
    float lightingEffect;
    float sizeInitial;
    float sizeChange1;
    float sizeEndChange1;
    float sizeChange2;
    float sizeBeginChange2;
    uint8_t unused112[4];
    float speed;
    float lifeSpan;
};
struct QuellmarLightProperties {
    float color[3];
    float intensity;
};
static_assert(sizeof(QuellmarUnitObjectProperties) == 16 && sizeof(QuellmarBIProperties) == 22 &&
                  sizeof(QuellmarCreatureProperties) == 28 && sizeof(QuellmarLightProperties) == 16,
              "the records' fixed sizes");
static_assert(sizeof(void*) != 4 || (sizeof(QuellmarMapObjectProperties) == 32 &&
                                     sizeof(QuellmarParticleEffectProperties) == 124),
              "the records with text fields on a 32-bit host");
QUELLMAR_API int32_t Quellmar_GetMapObjectBaseProp(void* object, QuellmarMapObjectProperties* record);
QUELLMAR_API int32_t Quellmar_SetMapObjectBaseProp(void* object, const QuellmarMapObjectProperties* record);
QUELLMAR_API int32_t Quellmar_GetUnitObjectProp(void* object, QuellmarUnitObjectProperties* record);
QUELLMAR_API int32_t Quellmar_SetUnitObjectProp(void* object, const QuellmarUnitObjectProperties* record);
QUELLMAR_API int32_t Quellmar_GetUnitBIProp(void* object, QuellmarBIProperties* record);
QUELLMAR_API int32_t Quellmar_SetUnitBIProp(void* object, const QuellmarBIProperties* record);
// Whether the object is a building; the record is neither read nor written.
QUELLMAR_API int32_t Quellmar_GetUnitBuildingProp(void* object, void* record);
QUELLMAR_API int32_t Quellmar_SetUnitBuildingProp(void* object, void* record);
QUELLMAR_API int32_t Quellmar_GetUnitCreatureProp(void* object, QuellmarCreatureProperties* record);
QUELLMAR_API int32_t Quellmar_SetUnitCreatureProp(void* object, const QuellmarCreatureProperties* record);
QUELLMAR_API int32_t Quellmar_GetParticleEffectProp(void* object, QuellmarParticleEffectProperties* record);
QUELLMAR_API int32_t Quellmar_SetParticleEffectProp(void* object,
                                                    const QuellmarParticleEffectProperties* record);
// Get gives the colour scaled to a largest component of 1; set stores it scaled to a length of 1.
QUELLMAR_API int32_t Quellmar_GetLightProp(void* object, QuellmarLightProperties* record);
QUELLMAR_API int32_t Quellmar_SetLightProp(void* object, const QuellmarLightProperties* record);

// The editor's two ground cursors, kept by the interface (nothing without one): a circle of a radius
// about a point, off at radius -1, and a rectangle of four corner values in map units.
QUELLMAR_API void Quellmar_EnableMapCircleCursor(float x, float y, float radius, int32_t flag);
QUELLMAR_API void Quellmar_DisableMapCircleCursor();
QUELLMAR_API void Quellmar_EnableMapRectCursor(float a, float b, float c, float d, int32_t flag);
QUELLMAR_API void Quellmar_DisableMapRectCursor();

// Objects of the current map inside a rectangle (bounds included), appended to one process-wide list:
// Start writes the list's length to count and returns its first object, Next drops the front and
// returns the new one; null when the list is or becomes empty, and from Start without a scenario.
QUELLMAR_API void* Quellmar_StartObjectsInRectEnum(float x1, float y1, float x2, float y2, int32_t* count);
QUELLMAR_API void* Quellmar_NextObjectsInRectEnum();

// Enumerations: Start fills its list and returns the front, Next drops the front and returns the new
// one; null ends the list. Texts stay valid until the next call of the same family.
QUELLMAR_API const char* Quellmar_StartTemplateNameEnum();
QUELLMAR_API const char* Quellmar_NextTemplateNameEnum();
// Terrain textures under "art\textures\terrain\", subfolder names joined with '-'.
QUELLMAR_API const char* Quellmar_StartSplatterEnum();
QUELLMAR_API const char* Quellmar_NextSplatterEnum();
QUELLMAR_API int32_t Quellmar_GetParticleTextureCount();
// Null for an index outside 0 .. count - 1.
QUELLMAR_API const char* Quellmar_GetParticleTextureName(int32_t index);
// Start copies every script error collected so far.
QUELLMAR_API const char* Quellmar_StartScriptErrorLogEnum();
QUELLMAR_API const char* Quellmar_NextScriptErrorLogEnum();

// Debugging.
QUELLMAR_API void Quellmar_SwitchDebugView();
QUELLMAR_API void Quellmar_ShowHDRDebug();
// Stores the level to draw; a level of 0 or more rebuilds every map's path map for the drawing.
QUELLMAR_API void Quellmar_ShowDebugDrawCollisionMap(int32_t level);
QUELLMAR_API void Quellmar_ShowDebugDrawWalkMesh(int32_t on);
// The front buffer as the first of "Screenshot0.bmp" to "Screenshot30.bmp" not yet in the working
// folder; nothing when all exist.
QUELLMAR_API void Quellmar_ScreenShot();
QUELLMAR_API void Quellmar_WritePathMapFile();

// Exports that accept their arguments and do nothing.
QUELLMAR_API void Quellmar_AddObjectHighlight(void* object);
QUELLMAR_API void Quellmar_RemoveObjectHighlight(void* object);
QUELLMAR_API void Quellmar_RunScript(const char* script);
QUELLMAR_API int32_t Quellmar_GetUnitCount();
