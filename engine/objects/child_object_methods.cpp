// The child-object methods shared by every class whose objects carry children.
#include "objects/child_object_methods.h"

#include "bindings/script_binding_helpers.h"
#include "map/g_ai_map.h"
#include "objects/g_child_object_list.h"
#include "objects/g_modeled_object.h"
#include "objects/g_object_id_index.h"
#include "objects/g_template_registry.h"
#include "objects/object_orientation.h"
#include "objects/search_circle_results.h"
#include "script/state.h"
#include "script/table.h"

#include <string>

namespace {

// Lets scripts create, find, destroy and list the child objects of a modeled object. The two
// creation methods read their arguments into a GChildObjectArgs and differ in where the ID comes
// from; MakeChild then does the shared work and leaves one result. The others go straight to the
// parent's ChildList. Arguments are read and checked before the list is changed, so a call that
// raises over a bad argument adds or removes no child.
constexpr float DegreesToRadians = 0.0174532924f;

// The optional last flag: absent and nil are false, anything but a boolean an error.
bool OptionalFlag(LuaState& state, int slot) {
    // Slot is the argument's number without self, which sits one place higher on the stack:
    // argument 9 is read at index 10 and is absent when the frame holds 9 values.
    if (state.FrameCount() <= slot || state.IsNil(slot + 1)) return false;
    if (!state.IsBoolean(slot + 1)) state.ArgTypeError2(slot, slot, "Boolean", "Nil");
    return state.ToBoolean(slot + 1);
}

// The parts both creation methods share once their arguments are read: the limit, the template,
// the orientation, then the child pushed (nil when the template makes none).
int MakeChild(LuaState& state, GModeledObject& parent, GChildObjectArgs& args,
              const std::string& templateName, const float (&degrees)[3], const uint32_t* givenId) {
    // Checked before the template lookup and before an ID is taken, so a full parent uses up no
    // ID.
    if (parent.ChildList.Count() >= GChildObjectList::Limit)
        state.RaiseError("Object can't have more then 50 child objects limit has already been reached");
    // A missing registry ends in the same error as an unknown template name. The lines below
    // dereference the template, so they rely on RaiseError not returning.
    GTemplateRegistry* registry = ActiveTemplateRegistry();
    args.objectTemplate = registry ? registry->FindTemplate(templateName) : nullptr;
    if (!args.objectTemplate) state.RaiseError("Map Object Template not found \"" + templateName + "\"");
    OrientationFromAngles(args.forward, args.up, degrees[0] * DegreesToRadians, degrees[1] * DegreesToRadians,
                          degrees[2] * DegreesToRadians);
    // A child read from a save keeps its ID, so no new one is asked of the index. Without an
    // object index a new child gets ID 0.
    if (givenId) {
        args.id = *givenId;
    } else {
        GObjectIDIndex* index = parent.Map->ObjectIndex();
        args.id = index ? index->NextObjectID(args.objectTemplate->Name) : 0;
    }
    GChildMapObjectBase* child = parent.ChildList.NewChildObject(parent, args);
    if (!child) return state.PushNil(), 1;
    child->PushToScript(state);
    return 1;
}

CLuaObjectRef CheckName(LuaState& state) {
    CLuaObjectRef name;
    state.GetOptionalStringRef(name);
    return name;
}

} // namespace

int LuaNewChildObject(LuaState& state, GModeledObject& parent) {
    // Counts with self come first in each pair: 9 values hold 8 arguments, 10 add the optional
    // flag.
    state.CheckArgCount2(9, 8, 10, 9);
    GChildObjectArgs args;
    args.name = CheckName(state);
    args.userValue = LuaCheckInteger(state, 2, 2);
    args.position = LuaCheckPoint3D(state, 3, 3);
    float degrees[3];
    for (int n = 0; n < 3; ++n)
        degrees[n] = LuaCheckNumber(state, 4 + n, 4 + n);
    args.syncAnimationToParent = LuaCheckBoolean(state, 7, 7);
    const std::string templateName = LuaCheckStdString(state, 8, 8);
    args.useParentDrawDistance = OptionalFlag(state, 9);
    return MakeChild(state, parent, args, templateName, degrees, nullptr);
}

int LuaNewChildObjectSaved(LuaState& state, GModeledObject& parent) {
    state.CheckArgCount2(15, 14, 16, 15);
    GChildObjectArgs args;
    args.name = CheckName(state);
    uint32_t id = 0;
    // The bytes are added without a mask: 1, 2, 0, 0 give 1 + 512 = 513, and a value of 256
    // carries into the next byte.
    for (int n = 0; n < 4; ++n)
        id += static_cast<uint32_t>(LuaCheckInteger(state, 2 + n, 2 + n)) << (8 * n);
    args.userValue = LuaCheckInteger(state, 6, 6);
    for (int n = 0; n < 3; ++n)
        args.position[n] = LuaCheckNumber(state, 7 + n, 7 + n);
    float degrees[3];
    for (int n = 0; n < 3; ++n)
        degrees[n] = LuaCheckNumber(state, 10 + n, 10 + n);
    args.syncAnimationToParent = LuaCheckBoolean(state, 13, 13);
    const std::string templateName = LuaCheckStdString(state, 14, 14);
    args.useParentDrawDistance = OptionalFlag(state, 15);
    return MakeChild(state, parent, args, templateName, degrees, &id);
}

int LuaGetChildObject(LuaState& state, GModeledObject& parent) {
    state.CheckArgCount(2, 1);
    GChildMapObjectBase* child = parent.ChildList.Find(CheckName(state));
    if (!child) return state.PushNil(), 1;
    child->PushToScript(state);
    return 1;
}

int LuaDestroyChildObject(LuaState& state, GModeledObject& parent) {
    state.CheckArgCount(2, 1);
    state.PushBoolean(parent.ChildList.Destroy(CheckName(state)));
    return 1;
}

int LuaPushChildren(LuaState& state, GModeledObject& parent) {
    state.CheckArgCount(1, 0);
    LuaTable& stack = LuaPushPopAndStack(state);
    int32_t count = 0;
    // Slots start at 1, so children A, B, C land in 1, 2, 3. Each pushed value is taken off again
    // after storing, which leaves the pop function and the table on top as the two results.
    for (GChildMapObjectBase* child = parent.ChildList.Head(); child; child = child->Next) {
        child->PushToScript(state);
        stack.SetInt(++count, state.ValueAt(-1));
        state.SetTopIndex(-2);
    }
    LuaSetStackLast(state, stack, static_cast<size_t>(count));
    return 2;
}
