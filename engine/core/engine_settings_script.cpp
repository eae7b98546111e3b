// The script classes of the settings block: the key table, the get and set operations and the
// player-colour tables.
#include "core/engine_settings_script.h"

#include "base/engine_settings.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_lookup.h"
#include "core/engine_globals.h"
#include "core/frame_services.h"
#include "scenario/frame_scenario.h"
#include "script/global_state.h"
#include "script/state.h"
#include "stx/number_cast.h"

#include <array>
#include <string_view>
#include <variant>

namespace {

// Exposes the engine's settings block to scripts as an object whose members are looked up by name.
// A get or set resolves the object's handle to the block, finds the key in one constant table, and
// lets the type of the entry's member pointer choose the conversion between script value and
// field. Scalars and strings are copied, whereas colours and colour tables are handed out as
// references into the block, so the block must outlive the script values. A state must register
// the setting class before SetAppSettingGlobal runs, or AppSetting becomes nil there.
constexpr const char* settingClassName = "QuellmarSetting";
constexpr const char* playerColorClassName = "Quellmar_PlayerColor";

// Keys that older content still assigns: reading gives nil, assigning does nothing.
struct IgnoredKey {};

using SettingField =
    std::variant<IgnoredKey, bool QuellmarSetting::*, float QuellmarSetting::*, int32_t QuellmarSetting::*,
                 uint32_t QuellmarSetting::*, std::string QuellmarSetting::*, SettingColor QuellmarSetting::*,
                 PlayerColorTable QuellmarSetting::*>;

// The values are bits, so an entry's access can be masked with the wanted operation: ReadWrite, 3,
// passes for both, while Writable, 2, masked with Readable, 1, gives 0.
enum SettingAccess : uint8_t { Readable = 1, Writable = 2, ReadWrite = 3 };

// The field is a pointer to member and not an address, so one constant table serves whichever
// block BlockOf resolves, and its type alone decides how the value is converted.
struct SettingKey {
    std::string_view key;
    SettingField field;
    uint8_t access;
};

using Q = QuellmarSetting;

// Spelled as content spells them, misspellings included.
const std::array<SettingKey, 68> settingKeys = {{
    {"MusicStreamQuanity", &Q::musicStreamQuantity, Writable},
    {"EnableTriggerScript", &Q::triggerScriptsEnabled, ReadWrite},
    {"EnableBackgroundMusic", &Q::backgroundMusicEnabled, ReadWrite},
    {"EnableUnitAI", &Q::unitAIEnabled, ReadWrite},
    {"EnableFogofWar", &Q::fogOfWarEnabled, ReadWrite},
    {"DrawHiddenUnits", &Q::drawHiddenUnits, ReadWrite},
    {"DrawInterface", &Q::drawInterface, ReadWrite},
    {"DrawQuadBoxes", &Q::drawQuadBoxes, ReadWrite},
    {"PlayerColorVision", &Q::playerColorVision, ReadWrite},
    {"DrawCollisionMapLevel", &Q::collisionMapLevelToDraw, ReadWrite},
    {"DrawWalkMesh", &Q::drawWalkMesh, ReadWrite},
    {"DrawPathFound", &Q::drawPathFound, ReadWrite},
    {"DisplayFPS", &Q::displayFramesPerSecond, ReadWrite},
    {"OutputScripts", &Q::outputScripts, ReadWrite},
    {"QuickUnitDeath", &Q::quickUnitDeath, ReadWrite},
    {"HideErrors", &Q::hideErrors, ReadWrite},
    {"WaterMapHeight", &Q::waterMapHeight, ReadWrite},
    {"WaterDistortionFactor", &Q::waterDistortionFactor, ReadWrite},
    {"ViewHoverMin", &Q::viewHoverMin, ReadWrite},
    {"ViewHoverMax", &Q::viewHoverMax, ReadWrite},
    {"ViewDefaultHover", &Q::viewDefaultHover, ReadWrite},
    {"ViewDefaultAngle", &Q::viewDefaultAngle, ReadWrite},
    {"ViewZoomedInPitch", &Q::viewZoomedInPitch, ReadWrite},
    {"ViewZoomedOutPitch", &Q::viewZoomedOutPitch, ReadWrite},
    {"ViewDefaultFov", &Q::viewDefaultFov, ReadWrite},
    {"ViewZoomedInFarPlane", &Q::viewZoomedInFarPlane, ReadWrite},
    {"ViewZoomedOutFarPlane", &Q::viewZoomedOutFarPlane, ReadWrite},
    {"MouseViewMoveSpeed", &Q::mouseViewMoveSpeed, ReadWrite},
    {"MouseZoomSpeed", &Q::mouseZoomSpeed, ReadWrite},
    {"FadeTopBegin", &Q::fadeTopBegin, ReadWrite},
    {"FadeTopRate", &Q::fadeTopRate, ReadWrite},
    {"AudioDistanceFactor", &Q::audioDistanceFactor, ReadWrite},
    {"AudioMinDistance", &Q::audioMinDistance, ReadWrite},
    {"AudioMaxDistance", &Q::audioMaxDistance, ReadWrite},
    {"AudioRollOffFactor", &Q::audioRollOffFactor, ReadWrite},
    {"MaxUnitTextureSize", &Q::maxUnitTextureSize, ReadWrite},
    {"DefaultCursor", &Q::defaultCursor, ReadWrite},
    {"X360ScrollSpeed", &Q::x360ScrollSpeed, ReadWrite},
    {"X360TurnSpeed", &Q::x360TurnSpeed, ReadWrite},
    {"X360ZoomSpeed", &Q::x360ZoomSpeed, ReadWrite},
    {"RallyFlagMesh", &Q::rallyFlagMesh, Writable},
    {"RallyFlagTexture", &Q::rallyFlagTexture, Writable},
    {"RallyFlagPlayerMask", &Q::rallyFlagPlayerMask, Writable},
    {"RallyFlagAnimation", &Q::rallyFlagAnimation, Writable},
    {"RallyFlagScale", &Q::rallyFlagScale, ReadWrite},
    {"PlayerColor", &Q::playerColors, Readable},
    {"PlayerMiniMapColor", &Q::playerMiniMapColors, Readable},
    {"PortraitAmbientColor", &Q::portraitAmbientColor, ReadWrite},
    {"PortraitSunColor", &Q::portraitSunColor, ReadWrite},
    {"EnablePointLights", &Q::pointLightsEnabled, Writable},
    {"FogofWarIntensity", &Q::fogOfWarIntensity, ReadWrite},
    {"MakeOutOfSyncDump", &Q::makeOutOfSyncDump, ReadWrite},
    {"LogLuaRandom", &Q::logScriptRandom, ReadWrite},
    {"LogMapObjectCreation", &Q::logMapObjectCreation, ReadWrite},
    {"LogProjectiles", &Q::logProjectiles, ReadWrite},
    {"AutoChangeMultplayerInputDelay", &Q::autoChangeMultiplayerInputDelay, ReadWrite},
    {"InitialMultiplayerInputDelay", &Q::initialMultiplayerInputDelay, ReadWrite},
    {"DelayInputThreshhold", &Q::delayInputThreshold, ReadWrite},
    {"LuaExecutionTimeLimit", &Q::scriptExecutionTimeLimit, ReadWrite},
    {"ScenarioLoadMemoryBudget", &Q::scenarioLoadMemoryBudget, ReadWrite},
    {"ScenarioLoadTimeBudget", &Q::scenarioLoadTimeBudget, ReadWrite},
    {"DoThoroughOutofSyncCheck", &Q::thoroughOutOfSyncCheck, ReadWrite},
    {"CollisionForce", &Q::collisionForce, ReadWrite},
    {"PathMapUpdatePerStepLimit", &Q::pathMapUpdatesPerStep, ReadWrite},
    {"SelectionHighlightColor", &Q::selectionHighlightColor, ReadWrite},
    {"OnlineLocalPort", &Q::onlineLocalPort, ReadWrite},
    {"Resolution", IgnoredKey{}, ReadWrite},
    {"UsePS14", IgnoredKey{}, ReadWrite},
}};

// The key as text, bytes and all: a string, a number in "%.5g" form (converted in place), else "".
std::string_view KeyText(LuaState& state, int index) {
    // ToString must run before the value is fetched: it turns a number key into a string in its
    // stack slot, and a value fetched earlier would still be a number and give an empty key.
    const char* text = state.ToString(index);
    const LuaValue key = state.ValueAt(index);
    if (!key.IsString()) return {};
    // The stored length keeps zero bytes inside the key. The view points into the state's own
    // string, so it must not be used once that string is gone from the stack.
    return {text, state.global->String(key.payload)->length};
}

// The key's entry when the operation may use it; null for keys it does not know.
const SettingKey* FindKey(std::string_view key, SettingAccess access) {
    // The comparison is exact, case included. A known key without the wanted access gives null as
    // well, so reading MusicStreamQuanity ends in the same error as reading a key that does not
    // exist.
    for (const SettingKey& entry : settingKeys)
        if (entry.key == key) return (entry.access & access) ? &entry : nullptr;
    return nullptr;
}

// The script value carries a handle, which is resolved anew on each call. The code relies on
// RaiseError not returning, since the next line dereferences the block.
QuellmarSetting& BlockOf(LuaState& state) {
    const void* block = state.global->engineHandles.Resolve(state.ToHandle(1));
    if (!block) state.RaiseError("QuellmarSetting value refers to no settings block");
    return *static_cast<QuellmarSetting*>(const_cast<void*>(block));
}

// A value of the named class in this state whose payload refers to `storage`; nil when this state
// has no such class.
void PushReference(LuaState& state, const char* className, const void* storage) {
    // The tag is looked up in this state on each call, because a class's tag follows from its
    // place in the state's registry and can differ between states.
    const uint32_t tag = FindScriptClassTag(state, className);
    if (tag == 0) {
        state.PushNil();
        return;
    }
    LuaPushEngineValue(state, tag, storage);
}

// A Point3D referring to the colour inside the block, so assigning its Red changes the setting.
void PushSettingColor(LuaState& state, SettingColor& colour) {
    PushReference(state, "Point3D", &colour);
}

// A Point3D or a table {red, green, blue} (0 for elements that are not numbers); any other value
// gives black.
SettingColor ReadSettingColor(LuaState& state, int index) {
    const LuaValue value = state.ValueAt(index);
    // Only this state's own Point3D class holds three floats: in a state that registered its classes
    // in another order, the main state's Point3D tag may belong to a different class.
    if (!value.IsTable() && value.tag != FindScriptClassTag(state, "Point3D")) return {};
    const std::array<float, 3> components = LuaToPoint3D(state, index);
    return {components[0], components[1], components[2]};
}

// Copies the text out of the state's string, since the settings block keeps it longer than the
// stack slot lasts.
std::string TextOfValue(LuaState& state, int index) {
    return std::string(KeyText(state, index));
}

float NumberOrZero(LuaState& state, int index) {
    // A value that is not a number turns into 0 without an error, so assigning nil to a numeric
    // setting stores 0.
    return state.IsNumber(index) ? state.ToNumber(index) : 0.0f;
}

void PushField(LuaState& state, QuellmarSetting& block, const SettingField& field) {
    // The branch is chosen at compile time for each type in the variant, and the final else stands
    // for the colour tables. A new field type needs its own branch before it: PushReference takes
    // an address of whatever type, so the compiler would not notice the omission.
    std::visit(
        [&](auto member) {
            using Member = decltype(member);
            if constexpr (std::is_same_v<Member, IgnoredKey>) {
                state.PushNil();
            } else if constexpr (std::is_same_v<Member, bool Q::*>) {
                state.PushBoolean(block.*member);
            } else if constexpr (std::is_same_v<Member, float Q::*>) {
                state.PushNumber(block.*member);
            } else if constexpr (std::is_same_v<Member, int32_t Q::*>) {
                // The value passes through a float, which is exact for whole numbers up to
                // 16777216; larger ones may come back rounded.
                state.PushNumber(static_cast<float>(block.*member));
            } else if constexpr (std::is_same_v<Member, uint32_t Q::*>) {
                state.PushUnsigned(block.*member);
            } else if constexpr (std::is_same_v<Member, std::string Q::*>) {
                state.PushStdString(block.*member);
            } else if constexpr (std::is_same_v<Member, SettingColor Q::*>) {
                PushSettingColor(state, block.*member);
            } else {
                PushReference(state, playerColorClassName, &(block.*member));
            }
        },
        field);
}

void StoreField(LuaState& state, QuellmarSetting& block, const SettingField& field) {
    // The value's stack slot, after the block in slot 1 and the key in slot 2.
    constexpr int value = 3;
    std::visit(
        [&](auto member) {
            using Member = decltype(member);
            if constexpr (std::is_same_v<Member, IgnoredKey> ||
                          std::is_same_v<Member, PlayerColorTable Q::*>) {
                // Ignored keys take nothing; the colour tables have no set entry at all.
            } else if constexpr (std::is_same_v<Member, bool Q::*>) {
                block.*member = state.ToBoolean(value);
            } else if constexpr (std::is_same_v<Member, float Q::*>) {
                block.*member = NumberOrZero(state, value);
            } else if constexpr (std::is_same_v<Member, int32_t Q::*>) {
                // In C++ a plain cast of a float outside the integer's range is undefined, so the
                // conversion goes through saturate_cast.
                block.*member = stx::saturate_cast<int32_t>(NumberOrZero(state, value));
            } else if constexpr (std::is_same_v<Member, uint32_t Q::*>) {
                block.*member = stx::saturate_cast<uint32_t>(NumberOrZero(state, value));
            } else if constexpr (std::is_same_v<Member, std::string Q::*>) {
                block.*member = TextOfValue(state, value);
            } else {
                block.*member = ReadSettingColor(state, value);
            }
        },
        field);
}

} // namespace

int LuaSettingGet(LuaState* state) {
    QuellmarSetting& block = BlockOf(*state);
    const std::string_view key = KeyText(*state, 2);
    const SettingKey* entry = FindKey(key, Readable);
    // The entry is dereferenced next, so this error must not return. The key is copied to a string
    // because the view carries a length and need not be usable as a C string.
    if (!entry) state->NoMemberError(settingClassName, std::string(key).c_str());
    PushField(*state, block, entry->field);
    return 1;
}

int LuaSettingSet(LuaState* state) {
    QuellmarSetting& block = BlockOf(*state);
    const std::string_view key = KeyText(*state, 2);
    const SettingKey* entry = FindKey(key, Writable);
    if (!entry) state->NoMemberError(settingClassName, std::string(key).c_str());
    StoreField(*state, block, entry->field);
    // The running scenario is told of the fog setting separately, as storing it in the block does
    // not call the scenario. This comes after StoreField so that the converted value is passed on,
    // and the scenario is tested before it is used.
    if (entry->key == "EnableFogofWar" && ScenarioRunning())
        RunningFrameScenario()->SetFogOfWarEnabled(block.fogOfWarEnabled);
    return 0;
}

int LuaPlayerColorSet(LuaState* state) {
    auto* table = static_cast<PlayerColorTable*>(
        const_cast<void*>(state->global->engineHandles.Resolve(state->ToHandle(1))));
    if (!table) state->RaiseError("Quellmar_PlayerColor value refers to no colour table");
    // A player that is not a number counts as player 0. A colour that is not a table leaves the
    // entry as it was, so a Point3D value changes nothing here, although ReadSettingColor itself
    // would take one.
    const int32_t player = state->IsNumber(2) ? stx::saturate_cast<int32_t>(state->ToNumber(2)) : 0;
    if (state->IsTable(3)) (*table)[player] = ReadSettingColor(*state, 3);
    return 0;
}

uint32_t RegisterPlayerColorClass(LuaState& state) {
    LuaUserType& type = state.global->UserTypes().Register(playerColorClassName);
    type.set = &LuaPlayerColorSet;
    // The index comes from the registry, so the tag depends on the order in which a state
    // registers its classes and should not be carried over to another state.
    return LuaTagFirstClass + type.index;
}

uint32_t RegisterSettingClass(LuaState& state) {
    LuaUserType& type = state.global->UserTypes().Register(settingClassName);
    type.get = &LuaSettingGet;
    type.set = &LuaSettingSet;
    return LuaTagFirstClass + type.index;
}

void SetAppSettingGlobal(LuaState& state) {
    LuaStackGuard guard(state);
    // The global refers to the block itself and not to a copy. The pushed value is needed just
    // until it is stored under its name; the guard then restores the stack.
    PushReference(state, settingClassName, &*engine_settings);
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText("AppSetting")), state.ValueAt(-1));
}
