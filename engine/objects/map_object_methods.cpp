// The methods every map-object class shares. Each reads its object with LuaCheckSelfMapObject,
// checks its argument count (arguments counted without the object), then reads and checks every
// argument before it changes anything.
#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_value_classes.h"
#include "bindings/script_world.h"
#include "map/g_ai_map.h"
#include "map/g_unit_services.h"
#include "objects/creation_switch.h"
#include "objects/g_map_object_base.h"
#include "objects/g_object_id_index.h"
#include "objects/g_template_registry.h"
#include "objects/map_object_script_members.h"
#include "objects/object_orientation.h"
#include "objects/search_circle_results.h"
#include "objects/search_filter.h"
#include "script/global_state.h"
#include "script/run_deadline.h"
#include "script/state.h"
#include "script/table.h"
#include "stx/det_math.h"
#include "stx/number_cast.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The object after checking that the call gave exactly `count` arguments besides it.
GMapObjectBase& Self(LuaState& state, int count) {
    // The self check comes before the count check, so a call on a wrong value gets the self error
    // whatever its argument count. LuaCheckSelfMapObject raises rather than returning without an
    // object, so the reference can be used at once.
    GMapObjectBase& object = LuaCheckSelfMapObject(state);
    // The stack also holds the object, so a method with 3 arguments expects 4 slots; the second
    // number is the count without the object.
    state.CheckArgCount(count + 1, count);
    return object;
}

// Reads a number argument as an integer. It goes through saturate_cast because a plain C++ cast of
// a float outside the int32 range is undefined.
int32_t CheckTruncated(LuaState& state, int argument) {
    return stx::saturate_cast<int32_t>(LuaCheckNumber(state, argument, argument));
}

int SetOrientation(LuaState* state) {
    GMapObjectBase& object = Self(*state, 3);
    const float spin = LuaCheckNumber(*state, 1, 1);
    const float lean = LuaCheckNumber(*state, 2, 2);
    const float direction = LuaCheckNumber(*state, 3, 3);
    object.SetOrientation(spin, lean, direction);
    return 0;
}

int GetOrientation(LuaState* state) {
    GMapObjectBase& object = Self(*state, 0);
    float angles[3];
    object.GetOrientation(angles[0], angles[1], angles[2]);
    // A component that is NaN or infinite reaches the script as 0. The pushes follow the array
    // order, which gives the order of the three results.
    for (float angle : angles)
        state->PushNumber(std::isfinite(angle) ? angle : 0.0f);
    return 3;
}

// Only sets the Removed flag. Nothing is freed or unlinked here, so the object stays usable for
// the rest of the call, and a second call changes nothing.
int Remove(LuaState* state) {
    Self(*state, 0).Flags |= GMapObjectFlags::Removed;
    return 0;
}

// Distance in the x/y plane; Elevation, Hover and MapLevel do not count. Offsets of 3 and 4 give
// 5.
int DistanceTo(LuaState* state) {
    GMapObjectBase& object = Self(*state, 1);
    const GMapObjectBase& other = *LuaCheckMapObject(*state, 1, 1);
    const float dx = other.x - object.x, dy = other.y - object.y;
    return state->PushNumber(std::sqrt(dx * dx + dy * dy)), 1;
}

// Direction to the other object in degrees. The arc cosine of dx / length covers 0 to 180, and the
// sign of dy picks the half circle. With dx 0 and dy -2 the length is 2, the arc cosine gives 90,
// and the negative dy turns it into 270.
int AngleTo(LuaState* state) {
    GMapObjectBase& object = Self(*state, 1);
    const GMapObjectBase& other = *LuaCheckMapObject(*state, 1, 1);
    const float dx = other.x - object.x, dy = other.y - object.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // No direction leads to the same spot: 0 rather than the division's NaN.
    if (!(length > 0.0f)) return state->PushNumber(0.0f), 1;
    // Rounding can push dx / length slightly past 1 or -1, where the arc cosine is NaN, hence the
    // clamp. The factor turns radians into degrees.
    const float angle = stx::det::Acos(std::clamp(dx / length, -1.0f, 1.0f)) * 57.29578f;
    return state->PushNumber(dy / length < 0.0f ? 360.0f - angle : angle), 1;
}

// An object that is not of kind BI answers false, and IsAlive is not asked of it.
int Alive(LuaState* state) {
    const GMapObjectBase& object = Self(*state, 0);
    return state->PushBoolean(object.Is(GObjectKind::BI) && object.IsAlive()), 1;
}

// Eight numbers in a fixed order: map index, cell x, cell y, player, then the four bytes of the
// object ID from the lowest up. The table and the text getter both build on it, so their orders
// agree.
struct TransferableID {
    std::array<int64_t, 8> values;
};

// Index of the 512-unit square that holds a coordinate. The floor comes before the conversion so
// that negative coordinates get their own cells: -10 gives -1, where truncation would give 0 and
// merge it with the cell of +10.
int64_t Cell(float coordinate) {
    return stx::saturate_cast<int64_t>(std::floor(coordinate / 512.0f));
}

TransferableID MakeTransferableID(const GMapObjectBase& object) {
    // The shifts bind tighter than the masks, so each entry is one byte. ID 0x01020304 gives 4, 3,
    // 2, 1, the same byte order LAbyID takes to rebuild an ID.
    return {{object.Map->Index(), Cell(object.x), Cell(object.y), object.GetPlayer(), object.ID & 0xff,
             object.ID >> 8 & 0xff, object.ID >> 16 & 0xff, object.ID >> 24 & 0xff}};
}

int GetTransferableID(LuaState* state) {
    const TransferableID id = MakeTransferableID(Self(*state, 0));
    state->PushNewTable();
    // The new table stays on top of the stack as the result; this reference only serves to fill
    // it.
    LuaTable& table = *state->ToTable(-1);
    // Script keys start at 1, so values[0] goes under key 1 and the last ID byte under key 8.
    for (int n = 0; n < 8; ++n)
        table.SetInt(n + 1, LuaValue::Number(static_cast<float>(id.values[static_cast<size_t>(n)])));
    return 1;
}

// The same eight numbers as text, with a comma before each but the first. Map index 0, position
// (1100, -10), player 3 and ID 0x01020304 give {0,2,-1,3,4,3,2,1}.
int GetTransferableIDStr(LuaState* state) {
    const TransferableID id = MakeTransferableID(Self(*state, 0));
    std::string text = "{";
    for (size_t n = 0; n < id.values.size(); ++n)
        text += (n ? "," : "") + std::to_string(id.values[n]);
    return state->PushStdString(text + "}"), 1;
}

// Queues the sound of a template's slot at the object's position; an empty slot does nothing.
void QueueSlotSound(const GMapObjectBase& at, const GMapObjectBaseTemplate& source, int32_t slot,
                    bool voice) {
    // A slot can be absent or hold a null effect; both count as empty.
    const auto found = source.SoundEffects.find(slot);
    if (found == source.SoundEffects.end() || !found->second) return;
    // The sound's height is the sum of Elevation and Hover, so a hovering object is heard from
    // where it floats.
    EngineScriptWorld().QueueSound(found->second, voice, at.x, at.y, at.Elevation + at.Hover);
}

// Takes the slot from the object's own template and queues it with the voice flag set; PlaySfx
// differs only in that flag.
int PlayVoiceSfx(LuaState* state) {
    GMapObjectBase& object = Self(*state, 1);
    QueueSlotSound(object, *object.Template, CheckTruncated(*state, 1), true);
    return 0;
}

int PlaySfx(LuaState* state) {
    GMapObjectBase& object = Self(*state, 1);
    QueueSlotSound(object, *object.Template, CheckTruncated(*state, 1), false);
    return 0;
}

// The sound comes from the other object's template but plays at this object's position. This lets
// an object play a sound its own template does not hold.
int PlayOtherSfx(LuaState* state) {
    GMapObjectBase& object = Self(*state, 2);
    const GMapObjectBase& other = *LuaCheckMapObject(*state, 1, 1);
    QueueSlotSound(object, *other.Template, CheckTruncated(*state, 2), false);
    return 0;
}

// The other object is the centre: its position and level go into the test together with the
// radius, and this object is the one tested.
int InsideCircle(LuaState* state) {
    GMapObjectBase& object = Self(*state, 2);
    const GMapObjectBase& other = *LuaCheckMapObject(*state, 1, 1);
    const float radius = LuaCheckNumber(*state, 2, 2);
    // The number 1, not true: scripts compare it as the game always returned it.
    if (object.InsideCircleOnLevel(other.x, other.y, other.MapLevel, radius))
        return state->PushNumber(1.0f), 1;
    return state->PushBoolean(false), 1;
}

// Checks only the object here, not through Self, because the shared reader takes care of the
// arguments. The search is centred on the object's x and y and runs on the object's own map.
int SearchCircle(LuaState* state) {
    GMapObjectBase& object = LuaCheckSelfMapObject(*state);
    const GSearchCircleArguments arguments = LuaReadSearchCircleArguments(*state, "SearchCircle", false);
    return LuaReturnSearchCircle(*state, object.Map->Searches(), arguments, object.x, object.y);
}

int SearchCircleSorted(LuaState* state) {
    GMapObjectBase& object = LuaCheckSelfMapObject(*state);
    // The last argument is the one difference in reading from SearchCircle, which passes false;
    // the name is passed along with it.
    const GSearchCircleArguments arguments =
        LuaReadSearchCircleArguments(*state, "SearchCircle_Sorted", true);
    return LuaReturnSearchCircleSorted(*state, object.Map->Searches(), arguments, object.x, object.y);
}

int HoverModifier(LuaState* state) {
    GMapObjectBase& object = Self(*state, 3);
    const float seconds = LuaCheckNumber(*state, 1, 1);
    const float start = LuaCheckNumber(*state, 2, 2);
    const float end = LuaCheckNumber(*state, 3, 3);
    // Scripts give the duration first, while the queue takes it last. The entry is filed under the
    // object's ID, and Hover itself is not changed here.
    object.Map->ObjectQueues().AddHoverModifier(object.ID, start, end, seconds);
    return 0;
}

// A creature that was moved stops what it was doing.
void MoveTo(GMapObjectBase& object, float x, float y, int32_t level) {
    object.SetLocation(x, y, level);
    // The idle order follows the move, so it acts on the creature at its new place. Without unit
    // services the move still happens.
    if (object.Is(GObjectKind::Creature))
        if (GUnitServices* units = UnitServices()) units->Idle(object);
}

// Takes any object LuaCheckMapObject accepts, not just markers, and copies its level as well as
// its position.
int TeleportToMarker(LuaState* state) {
    GMapObjectBase& object = Self(*state, 1);
    const GMapObjectBase& other = *LuaCheckMapObject(*state, 1, 1);
    MoveTo(object, other.x, other.y, other.MapLevel);
    return 0;
}

int TeleportToPosition(LuaState* state) {
    GMapObjectBase& object = LuaCheckSelfMapObject(*state);
    // Two counts are allowed: 3 slots (x and y) or 4 slots (x, y and level), each with the object
    // included.
    state->CheckArgCount2(3, 2, 4, 3);
    const float x = LuaCheckNumber(*state, 1, 1);
    const float y = LuaCheckNumber(*state, 2, 2);
    // Without a level the object goes to level 0, not to the level it is on. An object on level 2
    // moved with only x and y ends on level 0.
    int32_t level = 0;
    if (state->IsNumber(4))
        level = stx::saturate_cast<int32_t>(state->ToNumber(4));
    else if (!state->IsNil(4))
        state->ArgTypeError2(3, 3, "Number", "Nil");
    MoveTo(object, x, y, level);
    return 0;
}

int Spin(LuaState* state) {
    Self(*state, 2);
    LuaCheckNumber(*state, 1, 1);
    LuaCheckNumber(*state, 2, 2);
    return 0;
}

// Links both ways by ID, not by pointer, so reading Associate looks the partner up again. Earlier
// partners are not touched: after linking A to B and then A to C, B still holds A's ID.
int LinkAssociation(LuaState* state) {
    GMapObjectBase& object = Self(*state, 1);
    GMapObjectBase& other = *LuaCheckMapObject(*state, 1, 1);
    object.AssociateID = other.ID;
    other.AssociateID = object.ID;
    return 0;
}

// Rotates a direction by a row-major matrix whose rows have four columns. The fourth column, the
// translation, is left out, since a direction must turn with the object but not move with it.
GVector3 Transformed(const float* m, const GVector3& v) {
    GVector3 out;
    for (size_t row = 0; row < 3; ++row)
        out[row] = m[row * 4] * v[0] + m[row * 4 + 1] * v[1] + m[row * 4 + 2] * v[2];
    return out;
}

// Creates an object placed in this object's own frame. The arguments are a 2D offset, a height,
// three angles, a template name and an optional player.
int NewObjectRelative(LuaState* state) {
    GMapObjectBase& object = LuaCheckSelfMapObject(*state);
    state->CheckArgCount2(7, 6, 8, 7);
    const std::array<float, 2> offset = LuaCheckPoint2D(*state);
    float numbers[4];
    // numbers[0] is the height added to this object's Hover; numbers[1] to numbers[3] are the
    // angles.
    for (int n = 0; n < 4; ++n)
        numbers[n] = LuaCheckNumber(*state, n + 2, n + 2);
    const std::string name = LuaCheckStdString(*state, 6, 6);
    // Only a call with 8 slots carries a player argument. Otherwise, or when the argument yields
    // no player, the new object takes this object's player below.
    GPlayer* player = state->FrameCount() == 8 ? LuaOptPlayer(*state, 7, 7) : nullptr;

    // A missing registry is treated like an unknown template name.
    GMapObjectBaseTemplate* found =
        ActiveTemplateRegistry() ? ActiveTemplateRegistry()->FindTemplate(name) : nullptr;
    if (!found) {
        // While scripts load, an unknown template is reported and a dummy is pushed, so loading
        // can go on. At other times it raises, and the lines after the raise do not run.
        const std::string message = "Map Object Template not found \"" + name + "\"";
        if (!ScriptLoadInProgress()) state->RaiseError(message);
        state->ReportError(message);
        return LuaPushDummy(*state), 1;
    }
    const int32_t slot =
        player ? static_cast<int32_t>(EngineScriptWorld().PlayerSlot(*player)) : object.GetPlayer();
    GVector3 forward, up;
    OrientationFromAngles(forward, up, numbers[1], numbers[2], numbers[3]);
    // Offset and translation combine into the world position. With m[0] = 0, m[1] = -1, m[4] = 1,
    // m[5] = 0 (a quarter turn), the object at (100, 50) and offset (10, 0), the new object lands
    // at (100, 60).
    const float* m = object.GetMatrix();
    const float x = m[0] * offset[0] + m[1] * offset[1] + m[3];
    const float y = m[4] * offset[0] + m[5] * offset[1] + m[7];
    GAIMap& map = *object.Map;
    const uint32_t id = map.ObjectIndex() ? map.ObjectIndex()->NextObjectID(found->Name) : 0;
    // Both direction vectors go through the same matrix, so the angles are relative to this
    // object's facing, not to the map.
    GMapObjectBase* made =
        map.NewObject(*state, found, id, {x, y, object.MapLevel}, object.Hover + numbers[0],
                      Transformed(m, forward), Transformed(m, up), slot);
    // Creation can fail; the script then gets nil instead of an object.
    if (!made) return state->PushNil(), 1;
    made->PushToScript(*state);
    return 1;
}

// Draws from the range 0 to limit - 1, so 6 gives 0 to 5. The object's own random state is used,
// so each call affects that object's later draws.
int Random(LuaState* state) {
    GMapObjectBase& object = Self(*state, 1);
    const int32_t limit = CheckTruncated(*state, 1);
    // Must come before the subtraction: a limit of 0 would become -1, which is 4294967295 as
    // unsigned.
    if (limit < 1) state->RaiseError("Random limit last than 1");
    return state->PushUnsigned(RandomIntInRange(object.Random, 0, static_cast<uint32_t>(limit - 1))), 1;
}

int Random32(LuaState* state) {
    GMapObjectBase& object = Self(*state, 0);
    return state->PushUnsigned(RandomIntInRange(object.Random, 0, 31)), 1;
}

int RollDice(LuaState* state) {
    GMapObjectBase& object = Self(*state, 2);
    const int32_t count = CheckTruncated(*state, 1);
    const int32_t sides = CheckTruncated(*state, 2);
    // 64 bits hold the sum even for the largest int32 count and sides, whose product is about
    // 4.6e18. A count of 0 or less skips the loop and returns 0.
    int64_t sum = 0;
    // The script chooses the count, so one call could loop about two billion times; ticking in
    // each round lets the run deadline apply inside the loop.
    LuaRunDeadline deadline(state);
    for (int32_t n = 0; n < count; ++n) {
        deadline.Tick();
        sum += static_cast<int32_t>(RandomIntInRange(object.Random, 1, static_cast<uint32_t>(sides)));
    }
    return state->PushNumber(static_cast<float>(sum)), 1;
}

// Erase is the same function as Remove.
const LuaClassEntry methods[] = {
    {"SetOrientation", &SetOrientation},
    {"GetOrientation", &GetOrientation},
    {"Remove", &Remove},
    {"DistanceTo", &DistanceTo},
    {"AngleTo", &AngleTo},
    {"Alive", &Alive},
    {"GetTransferableID", &GetTransferableID},
    {"GetTransferableIDStr", &GetTransferableIDStr},
    {"PlayVoiceSfx", &PlayVoiceSfx},
    {"PlaySfx", &PlaySfx},
    {"PlayOtherSfx", &PlayOtherSfx},
    {"InsideCircle", &InsideCircle},
    {"SearchCircle", &SearchCircle},
    {"SearchCircle_Sorted", &SearchCircleSorted},
    {"HoverModifier", &HoverModifier},
    {"TeleportToMarker", &TeleportToMarker},
    {"TeleportToPosition", &TeleportToPosition},
    {"Spin", &Spin},
    {"LinkAssociation", &LinkAssociation},
    {"NewObjectRelative", &NewObjectRelative},
    {"Erase", &Remove},
    {"Random", &Random},
    {"Random32", &Random32},
    {"RollDice", &RollDice},
};

} // namespace

// Runs after AddMapObjectProperties on the same table, so the methods follow the properties in
// registration order.
void AddMapObjectMethods(LuaInterfacePropertyManagerBase& table) {
    table.Add(methods);
}
