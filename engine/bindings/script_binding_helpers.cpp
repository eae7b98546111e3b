// The argument readers and member errors of the engine's script bindings.
#include "bindings/script_binding_helpers.h"

#include "bindings/script_class_tags.h"
#include "bindings/script_world.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"
#include "stx/number_cast.h"

#include <string>

// The word has meaning only in the handle table of this state's global, so it must be resolved
// through the same global.
int LuaPushEngineValue(LuaState& state, uint32_t classTag, const void* pointer) {
    // Word 0 never resolves, so a null pointer stays null on the way back.
    const uint32_t word = pointer ? state.global->engineHandles.Intern(pointer) : 0;
    return state.Push(LuaValue{classTag, word});
}

void LuaRevokeEngineValue(const void* pointer) {
    if (LuaEngineMainState && LuaEngineMainState->global)
        LuaEngineMainState->global->engineHandles.Revoke(pointer);
}

const void* LuaToEngineValue(LuaState& state, int index, uint32_t classTag) {
    const LuaValue value = state.ValueAt(index);
    // The tag is checked before the payload is used: other classes keep object IDs there, and such
    // a number could match a live handle word. Callers also cast the result to the type the tag
    // implies.
    if (!IsScriptClassTag(value.tag, classTag)) return nullptr;
    return state.global->engineHandles.Resolve(value.payload);
}

float LuaCheckNumber(LuaState& state, int slot, int argument) {
    // Slots count from 0 and stack indices from 1, so slot 0 is read at index 1; the other readers
    // shift the same way.
    const LuaValue value = state.ValueAt(slot + 1);
    if (!value.IsNumber()) state.ArgTypeError(slot, argument, "Number");
    return value.AsNumber();
}

int32_t LuaCheckInteger(LuaState& state, int slot, int argument) {
    // For example, 2.9 gives 2, -2.9 gives -2 and 3000000000 gives 2147483647.
    return stx::saturate_cast<int32_t>(LuaCheckNumber(state, slot, argument));
}

uint32_t LuaCheckUnsigned(LuaState& state, int slot, int argument) {
    // The 64-bit step lets negative numbers wrap instead of stopping at the unsigned lower bound:
    // -2 becomes 0xFFFFFFFE, and 4294967296 becomes 0.
    return static_cast<uint32_t>(stx::saturate_cast<int64_t>(LuaCheckNumber(state, slot, argument)));
}

const char* LuaCheckString(LuaState& state, int slot, int argument) {
    if (!state.IsString(slot + 1)) state.ArgTypeError(slot, argument, "String");
    return state.ToString(slot + 1);
}

std::string LuaCheckStdString(LuaState& state, int slot, int argument) {
    const LuaValue value = state.ValueAt(slot + 1);
    // The payload refers to a string only under a string tag, so this check must come before the
    // lookup.
    if (!value.IsString()) state.ArgTypeError(slot, argument, "String");
    const LuaString& text = *state.global->String(value.payload);
    // The explicit length carries embedded zero bytes over, and the copy stays valid whatever
    // happens to the script string.
    return std::string(text.Text(), text.length);
}

bool LuaCheckBoolean(LuaState& state, int slot, int argument) {
    if (!state.IsBoolean(slot + 1)) state.ArgTypeError(slot, argument, "Boolean");
    return state.ToBoolean(slot + 1);
}

namespace {

constexpr const char* goneObjectText = "Map Object Invalid";

// The object a map-object value names, or null when it is gone.
GMapObjectBase* FindMapObject(LuaValue value) {
    return EngineScriptWorld().FindObject(value.payload);
}

// Null has two causes: the ID finds no object, or the object found is not a unit.
GUnitBI* FindUnit(LuaValue value) {
    GMapObjectBase* object = FindMapObject(value);
    return object ? EngineScriptWorld().ToUnitBI(*object) : nullptr;
}

GUnitCreature* FindCreature(LuaValue value) {
    GMapObjectBase* object = FindMapObject(value);
    return object ? EngineScriptWorld().ToCreature(*object) : nullptr;
}

} // namespace

GMapObjectBase* LuaCheckMapObject(LuaState& state, int slot, int argument) {
    const LuaValue value = state.ValueAt(slot + 1);
    // The tag comes first because only a map-object class makes the payload an object ID; another
    // value's payload could happen to match a living object's ID.
    if (!IsMapObjectClassTag(value.tag)) state.ArgTypeError(slot, argument, "MapObjectBase");
    GMapObjectBase* object = FindMapObject(value);
    if (!object) state.RaiseError(goneObjectText);
    return object;
}

GUnitBI* LuaCheckUnitBI(LuaState& state, int slot, int argument) {
    const LuaValue value = state.ValueAt(slot + 1);
    if (!IsUnitClassTag(value.tag)) state.ArgTypeError(slot, argument, "BIObject");
    GUnitBI* unit = FindUnit(value);
    if (!unit) state.RaiseError(goneObjectText);
    return unit;
}

GUnitCreature* LuaCheckSelfCreature(LuaState& state) {
    const LuaValue value = state.ValueAt(1);
    if (!IsScriptClassTag(value.tag, ScriptClassTags.creatureObject))
        state.ArgTypeError(0, 1, "CreatureObject");
    // A matching tag does not settle the matter: the ID is looked up again and the object found
    // must still convert to a creature.
    GUnitCreature* creature = FindCreature(value);
    if (!creature) state.RaiseError(goneObjectText);
    return creature;
}

GUnitCreature* LuaOptCreature(LuaState& state, int slot, int argument) {
    const LuaValue value = state.ValueAt(slot + 1);
    // Nil is let through before the class check, which would refuse it. A null result therefore
    // means either nil or a gone creature, and the caller cannot tell which.
    if (value.IsNil()) return nullptr;
    if (!IsScriptClassTag(value.tag, ScriptClassTags.creatureObject))
        state.ArgTypeError2(slot, argument, "CreatureObject", "Nil");
    return FindCreature(value);
}

// The tag picks the index in which the payload is looked up, map objects or battalions. Nothing is
// raised for a gone one, so callers must allow for both pointers being null.
LuaUnitOrBattalion LuaCheckUnitOrBattalion(LuaState& state) {
    const LuaValue value = state.ValueAt(2);
    if (IsUnitClassTag(value.tag)) return {FindUnit(value), nullptr};
    if (IsScriptClassTag(value.tag, ScriptClassTags.battalion))
        return {nullptr, EngineScriptWorld().FindBattalion(value.payload)};
    state.ArgTypeError(1, 1, "BIObject or Battalion");
}

GMapObjectBase* LuaToMapObject(LuaState& state, int index) {
    const LuaValue value = state.ValueAt(index);
    return IsMapObjectClassTag(value.tag) ? FindMapObject(value) : nullptr;
}

GBattalion* LuaToBattalion(LuaState& state, int index) {
    const LuaValue value = state.ValueAt(index);
    return IsScriptClassTag(value.tag, ScriptClassTags.battalion)
               ? EngineScriptWorld().FindBattalion(value.payload)
               : nullptr;
}

// Looks at the tag only, so a value whose object is gone still counts as a map object.
bool LuaIsMapObjectOnTop(LuaState& state) {
    return IsMapObjectClassTag(state.ValueAt(-1).tag);
}

// Takes a bare object ID instead of a script value, and gives null both for an unknown ID and for
// an object that is not a particle object.
GParticleObject* FindParticleObject(uint32_t objectId) {
    ScriptWorld& world = EngineScriptWorld();
    GMapObjectBase* object = world.FindObject(objectId);
    return object ? world.ToParticleObject(*object) : nullptr;
}

namespace {

// A Player value or a slot number 0 to 8; `accepted` says whether the value was either.
GPlayer* ReadPlayer(LuaState& state, LuaValue value, bool& accepted) {
    // Needed because null alone is ambiguous: a revoked Player value or a slot without a loaded
    // scenario gives null but is accepted, while a wrong type gives null and is refused. The
    // callers raise only for the latter.
    accepted = true;
    if (IsScriptClassTag(value.tag, ScriptClassTags.player))
        return static_cast<GPlayer*>(const_cast<void*>(state.global->engineHandles.Resolve(value.payload)));
    // NaN fails both comparisons and is refused with the rest.
    if (value.IsNumber() && value.AsNumber() >= 0.0f && value.AsNumber() <= 8.0f) {
        ScriptWorld& world = EngineScriptWorld();
        const auto slot = stx::saturate_cast<uint32_t>(value.AsNumber());
        return world.ScenarioLoaded() ? world.Player(slot) : nullptr;
    }
    accepted = false;
    return nullptr;
}

} // namespace

GPlayer* LuaCheckPlayer(LuaState& state, int slot, int argument) {
    const LuaValue value = state.ValueAt(slot + 1);
    bool accepted;
    GPlayer* player = ReadPlayer(state, value, accepted);
    // ReadPlayer refuses -1 and leaves the player null, so this returns null for it. The
    // comparison is exact: -1.5 raises.
    if (accepted || (value.IsNumber() && value.AsNumber() == -1.0f)) return player;
    state.ArgTypeError2(slot, argument, "Player", "Number 0 to 8");
}

GPlayer* LuaOptPlayer(LuaState& state, int slot, int argument) {
    const LuaValue value = state.ValueAt(slot + 1);
    bool accepted;
    GPlayer* player = ReadPlayer(state, value, accepted);
    // Nil arrives here refused and with a null player, which is the wanted result. Unlike in
    // LuaCheckPlayer, -1 raises.
    if (accepted || value.IsNil()) return player;
    state.ArgTypeError2(slot, argument, "Player", "Number 0 to 8 or nil");
}

namespace {

// The components of a point value of the class, or of a table's elements 1 .. N.
template <size_t N> std::array<float, N> ReadPoint(LuaState& state, int index, uint32_t classTag) {
    // Starts at zero, so a value that is neither live storage nor a table needs no branch of its
    // own.
    std::array<float, N> point{};
    if (const void* storage = LuaToEngineValue(state, index, classTag)) {
        // The storage behind the class must hold at least N consecutive floats, since nothing here
        // can check its size.
        const float* components = static_cast<const float*>(storage);
        for (size_t n = 0; n < N; ++n)
            point[n] = components[n];
    } else if (const LuaTable* table = state.ToTable(index)) {
        for (size_t n = 0; n < N; ++n) {
            // Table elements count from 1, so component 0 comes from element 1. Absent elements
            // read as 0 too: {5} as a 3D point gives (5, 0, 0).
            const LuaValue element = table->GetInt(static_cast<int32_t>(n + 1));
            point[n] = element.IsNumber() ? element.AsNumber() : 0.0f;
        }
    }
    return point;
}

// Tests the type without resolving the handle, so a point whose storage is gone passes the Check
// readers and then reads as zeros instead of raising.
bool IsPointOrTable(LuaState& state, int index, uint32_t classTag) {
    const LuaValue value = state.ValueAt(index);
    return value.IsTable() || IsScriptClassTag(value.tag, classTag);
}

} // namespace

std::array<float, 2> LuaToPoint2D(LuaState& state, int index) {
    return ReadPoint<2>(state, index, ScriptClassTags.point2D);
}

std::array<float, 3> LuaToPoint3D(LuaState& state, int index) {
    return ReadPoint<3>(state, index, ScriptClassTags.point3D);
}

std::array<float, 4> LuaToPoint4D(LuaState& state, int index) {
    return ReadPoint<4>(state, index, ScriptClassTags.point4D);
}

// Does not go through ReadPoint because the third word is an integer, which must not be read as a
// float.
GMapLocation LuaToLocation(LuaState& state, int index) {
    if (const void* storage = LuaToEngineValue(state, index, ScriptClassTags.location))
        return *static_cast<const GMapLocation*>(storage);
    GMapLocation location;
    if (const LuaTable* table = state.ToTable(index)) {
        auto element = [&](int32_t n) {
            const LuaValue value = table->GetInt(n);
            return value.IsNumber() ? value.AsNumber() : 0.0f;
        };
        location.x = element(1);
        location.y = element(2);
        // The table {10, 20, 1.9} gives x 10, y 20 and walk level 1.
        location.walkLevel = stx::saturate_cast<int32_t>(element(3));
    }
    return location;
}

std::array<float, 2> LuaCheckPoint2D(LuaState& state) {
    if (!IsPointOrTable(state, 2, ScriptClassTags.point2D)) state.ArgTypeError(1, 1, "Point2D");
    return LuaToPoint2D(state, 2);
}

std::array<float, 3> LuaCheckPoint3D(LuaState& state, int slot, int argument) {
    if (!IsPointOrTable(state, slot + 1, ScriptClassTags.point3D))
        state.ArgTypeError(slot, argument, "Point3D");
    return LuaToPoint3D(state, slot + 1);
}

std::array<float, 3> LuaOptPoint3D(LuaState& state, int slot, int argument) {
    // Must precede the type check, which would refuse nil. The caller cannot tell an omitted point
    // from an explicit {0, 0, 0}.
    if (state.IsNil(slot + 1)) return {};
    if (!IsPointOrTable(state, slot + 1, ScriptClassTags.point3D))
        state.ArgTypeError2(slot, argument, "Point3D", "Nil");
    return LuaToPoint3D(state, slot + 1);
}

GMapLocation LuaCheckLocation(LuaState& state, int slot) {
    if (!IsPointOrTable(state, slot + 1, ScriptClassTags.location)) state.ArgTypeError(slot, 1, "Location");
    return LuaToLocation(state, slot + 1);
}

namespace {
// Shared by both raisers so their wording stays alike: class "Unit" and member "id" give: Unit
// member "id" is read only.
[[noreturn]] void RaiseMemberError(LuaState& state, const char* member, const char* className,
                                   const char* what) {
    state.RaiseError(std::string(className) + " member \"" + member + "\" is " + what);
}
} // namespace

void LuaRaiseReadOnlyMember(LuaState& state, const char* member, const char* className) {
    RaiseMemberError(state, member, className, "read only");
}

void LuaRaiseWriteOnlyMember(LuaState& state, const char* member, const char* className) {
    RaiseMemberError(state, member, className, "write only");
}

void LuaCheckTemplateNameUnused(LuaState& state, const char* name) {
    std::string scriptFile;
    // A free name ends the check quietly; scriptFile is used only when the lookup reports an
    // existing template.
    if (!EngineScriptWorld().FindTemplateOrigin(name, scriptFile)) return;
    state.RaiseError(std::string("Attempt to create object template \"") + name +
                     "\" that already exists created first in \"" + scriptFile + "\"");
}

uint32_t LuaRegisterClass(LuaState& state, const char* name, LuaCFunction get, LuaCFunction set) {
    LuaUserType& type = state.global->UserTypes().Register(name);
    type.get = get;
    type.set = set;
    // The tag is the registry index shifted by the first class tag, so index 3 gives
    // LuaTagFirstClass + 3. Bindings compare value tags against it, so the caller has to keep it.
    return LuaTagFirstClass + type.index;
}
