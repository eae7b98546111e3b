// The engine settings block: one record of switches and tunables that every subsystem reads directly.
#pragma once

#include "base/engine_global.h"

#include <cstdint>
#include <map>
#include <string>

// Red, green, blue. Scripts see a colour as a Point3D that refers to these three floats.
struct SettingColor {
    float red = 0;
    float green = 0;
    float blue = 0;
};
static_assert(sizeof(SettingColor) == 3 * sizeof(float), "a colour is read as three floats");

// Default colours by player slot (0 is the neutral player); new scenarios copy them.
using PlayerColorTable = std::map<int32_t, SettingColor>;

// Everything is zero (the texts and tables empty) until SetDefaultSettings runs. There is no lock: set-up,
// "config.fus" and the main script state write it, the step worker and the main thread read it.
struct QuellmarSetting {
    int32_t musicStreamQuantity = 0;
    bool triggerScriptsEnabled = false;
    bool backgroundMusicEnabled = false;
    bool unitAIEnabled = false;
    bool fogOfWarEnabled = false;
    bool drawHiddenUnits = false;
    bool drawInterface = false;
    bool drawQuadBoxes = false;
    bool playerColorVision = false;
    int32_t collisionMapLevelToDraw = 0;
    bool drawWalkMesh = false;
    bool drawPathFound = false;
    bool displayFramesPerSecond = false;
    bool outputScripts = false;
    bool quickUnitDeath = false;
    bool hideErrors = false;
    bool topFadeEnabled = false;
    bool shutDownSteamAtTakeDown = false;
    bool singleThreadedStep = false;
    float waterMapHeight = 0;
    float waterDistortionFactor = 0;
    float viewHoverMin = 0;
    float viewHoverMax = 0;
    float viewDefaultHover = 0;
    float viewDefaultAngle = 0;
    float viewZoomedInPitch = 0;
    float viewZoomedOutPitch = 0;
    float viewDefaultFov = 0;
    float viewZoomedInFarPlane = 0;
    float viewZoomedOutFarPlane = 0;
    float mouseViewMoveSpeed = 0;
    float mouseZoomSpeed = 0;
    float fadeTopBegin = 0;
    float fadeTopRate = 0;
    float audioDistanceFactor = 0;
    float audioMinDistance = 0;
    float audioMaxDistance = 0;
    float audioRollOffFactor = 0;
    uint32_t maxUnitTextureSize = 0;
    std::string defaultCursor;
    float x360ScrollSpeed = 0;
    float x360TurnSpeed = 0;
    float x360ZoomSpeed = 0;
    std::string rallyFlagMesh;
    std::string rallyFlagTexture;
    std::string rallyFlagPlayerMask;
    std::string rallyFlagAnimation;
    float rallyFlagScale = 0;
    PlayerColorTable playerColors;
    PlayerColorTable playerMiniMapColors;
    SettingColor portraitAmbientColor;
    SettingColor portraitSunColor;
    bool pointLightsEnabled = false;
    float fogOfWarIntensity = 0;
    bool makeOutOfSyncDump = false;
    bool logScriptRandom = false;
    bool logMapObjectCreation = false;
    bool logProjectiles = false;
    bool autoChangeMultiplayerInputDelay = false;
    uint32_t initialMultiplayerInputDelay = 0;
    uint32_t delayInputThreshold = 0;
    uint32_t scriptExecutionTimeLimit = 0;
    // Budgets of one whole scenario load: the megabytes its maps may take (by their expected cost) and
    // the milliseconds it may spend, compiling and running its members included; 0 turns one off.
    uint32_t scenarioLoadMemoryBudget = 0;
    uint32_t scenarioLoadTimeBudget = 0;
    bool thoroughOutOfSyncCheck = false;
    float collisionForce = 0;
    uint32_t pathMapUpdatesPerStep = 0;
    // The threads each map's fog-of-war pass runs on (1: the stepping thread alone); 0 gives the
    // default. Any count gives the same fog bits.
    uint32_t fogPassThreads = 0;
    SettingColor selectionHighlightColor;
    // The UDP port of the online client's peer; 0 lets the system choose. Several engines on one
    // host need one each.
    uint32_t onlineLocalPort = 0;
    // The scene renderer's debug displays, without script keys: the debug view (0 off, 1 to 6, stepped
    // by Quellmar_SwitchDebugView) and the HDR debug counter (raised by Quellmar_ShowHDRDebug).
    int32_t debugViewMode = 0;
    int32_t hdrDebugCounter = 0;
};

constexpr uint32_t DefaultOnlineLocalPort = 30844;
constexpr uint32_t DefaultFogPassThreads = 8;

// Four maps of the largest size fit with room to spare, on a machine of 4 GB (see the README).
constexpr uint32_t DefaultScenarioLoadMemoryBudget = 2048; // megabytes
// Far above what a scenario's own members need, far below a member's own start limit of 180 s.
constexpr uint32_t DefaultScenarioLoadTimeBudget = 120000; // milliseconds

// Built and destroyed with the other engine globals (engine_globals.h).
extern EngineGlobal<QuellmarSetting> engine_settings;

// Only the defaults of the block itself, without touching any other engine state.
void WriteDefaultSettings(QuellmarSetting& settings, bool editorMode);
