// The unit object's script side: event handlers that name animations, save lines and the dump line.
#include "units/g_unit_object.h"

#include "base/engine_log.h"
#include "raster/g_animation.h"
#include "script/global_state.h"
#include "script/state.h"
#include "stx/number_cast.h"
#include "units/g_unit_object_template.h"

#include <cmath>
#include <limits>
#include <ostream>

namespace {

// A script number as an animation index: truncated, saturating, NaN as 0.
int32_t IndexOf(LuaValue value) {
    // A value that is not a number, such as the nil of an absent table entry, also reads as 0, so
    // callers always get an index they can look up; 2.9 reads as 2.
    return value.IsNumber() ? stx::saturate_cast<int32_t>(value.AsNumber()) : 0;
}

// An absent field reads as 0 through IndexOf, so a table with neither FirstAni nor LastAni gives
// the range 0 to 0 and plays entry 0.
int32_t NumberField(const LuaTable& table, LuaGlobalState& global, const char* name) {
    return IndexOf(table.Get(LuaValue::String(global.NewStringFromText(name))));
}

} // namespace

// An index that the template's list lacks leaves CurAnimation null, while position, loop, speed
// and end are still reset, so nothing of the previous animation carries over.
void GUnitObject::PlayAnimation(int32_t index) {
    CurAnimation = GUnitObjectTemplate::Entry(UnitTemplate().Animations, index);
    AnimationPosition = 0.0f;
    AnimationLoop = 1;
    AnimationSpeed = 1.0f;
    // The largest float stands for no early end; SaveUnitScript compares the animation's length
    // with it and so writes no O.AnimationEnd line for an animation started here.
    AnimationEnd = std::numeric_limits<float>::max();
}

// Tries the handler as animation data first: a number is an index, a table a choice of indices.
// Anything else, a function for instance, goes to fallback, whose result is returned as it is.
template <class Fallback>
bool GUnitObject::CallAnimated(LuaState& state, CLuaObjectRef& handler, const int32_t* element,
                               Fallback&& fallback) {
    const LuaValue value = handler.Value();
    // A handler held by another global state must not go on, because its table payload is looked
    // up in state.global below and would name a different object there.
    if (handler.IsEmpty() || !(value.IsNumber() || value.IsTable()) || handler.Global() != state.global)
        return fallback();
    if (value.IsNumber()) {
        PlayAnimation(IndexOf(value));
        return true;
    }
    const LuaTable& table = *state.global->Table(value.payload);
    // With an element the table is a plain list from that number to an animation index, and
    // FirstAni and LastAni are not read.
    if (element) {
        PlayAnimation(IndexOf(table.GetInt(*element)));
        return true;
    }
    const int32_t first = NumberField(table, *state.global, "FirstAni");
    const int32_t last = NumberField(table, *state.global, "LastAni");
    // A reversed range, such as 5 to 3, plays nothing, yet the event still counts as handled and
    // the fallback does not run.
    if (last >= first) {
        engine_log << "Simple event as table was called" << std::endl;
        PlayAnimation(static_cast<int32_t>(
            RandomIntInRange(Random, static_cast<uint32_t>(first), static_cast<uint32_t>(last))));
    }
    return true;
}

bool GUnitObject::CallAnimatedEventHandler(LuaState& state, const char* name, CLuaObjectRef& handler) {
    return CallAnimated(state, handler, nullptr, [&] { return CallEventHandler(state, name, handler); });
}

bool GUnitObject::CallAnimatedEventHandlerWithObject(LuaState& state, const char* name,
                                                     CLuaObjectRef& handler, GMapObjectBase* other) {
    return CallAnimated(state, handler, nullptr,
                        [&] { return CallEventHandlerWithObject(state, name, handler, other); });
}

// The number picks the table entry, so n = 2 plays the index stored under 2; a handler that is no
// animation data gets n as its argument instead.
bool GUnitObject::CallAnimatedEventHandlerWithNumber(LuaState& state, const char* name,
                                                     CLuaObjectRef& handler, int32_t n) {
    return CallAnimated(state, handler, &n,
                        [&] { return CallEventHandlerWithNumber(state, name, handler, n); });
}

void GUnitObject::SaveUnitScript(std::ostream& out, bool gameSave) {
    SaveScript(out, gameSave);
    const GUnitObjectTemplate& t = UnitTemplate();
    if (gameSave) {
        WriteCurResourceLine(out, "O.cmsh=", CurMesh, t.Meshes, t.DefaultMesh);
        WriteCurResourceLine(out, "O.ctxt=", CurTexture, t.Textures, t.DefaultTexture);
        // Normal maps sit in the same list as textures, so that list is passed here too, with the
        // normal map's own default index.
        WriteCurResourceLine(out, "O.cnrm=", CurNormalMap, t.Textures, t.DefaultNormalMap);
        WriteCurResourceLine(out, "O.cani=", CurAnimation, t.Animations, t.DefaultAnimation);
        // A frame duration of 0 would divide by zero: no frame number can be written then.
        if (CurAnimation && CurAnimation->length >= AnimationEnd && CurAnimation->frameTime > 0.0f)
            out << "O.AnimationEnd=" << stx::saturate_cast<int32_t>(AnimationEnd / CurAnimation->frameTime)
                << "\n";
    }
    // Written as a negated equality so that a NaN, which equals nothing, is saved as well.
    if (!(Transparency == 1.0f)) out << "O.Transparency=" << Transparency << "\r\n";
    // The comparison is with the template's scale and not with 1: under a default of 2,2,2 a unit
    // at 2,2,2 writes no line, and one differing component writes all three.
    if (!(Scale[0] == t.DefaultScale[0]) || !(Scale[1] == t.DefaultScale[1]) ||
        !(Scale[2] == t.DefaultScale[2]))
        out << "O:SetScale(" << Scale[0] << "," << Scale[1] << "," << Scale[2] << ")\r\n";
    // A saved game brings the children back with their unit; a scenario starts without them.
    if (gameSave)
        for (GChildMapObjectBase* child = ChildList.Head(); child; child = child->Next)
            child->SaveScript(out, gameSave);
}

void GUnitObject::DebugDump(std::ostream& out) {
    GModeledObject::DebugDump(out);
    out << "\tForward2d={" << Forward2d[0] << "," << Forward2d[1] << "}\r\n";
}
