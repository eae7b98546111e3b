// The value classes' registration, their handlers and the functions that push their values.
#include "bindings/script_value_classes.h"

#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "script/global_state.h"
#include "script/state.h"
#include "stx/number_cast.h"

#include <cstring>
#include <string>

// Registers the value classes, then serves script reads and writes on their values. Registration
// stores each class's tag in the shared ScriptClassTags, which the push functions read, so it has
// to run before anything is pushed. A point or location value stands for storage owned elsewhere:
// a handler resolves the value's word to that storage, turns the key into text, and reads or
// writes the field in place. Unknown keys and vanished storage end in script errors.
void RegisterScriptValueClasses(LuaState& state) {
    LuaUserTypeRegistry& types = state.global->UserTypes();
    // Registers a class and stores its tag, the first class tag plus the registry index: with 8 as
    // the first, index 2 gives tag 10. The returned type lets the caller attach handlers.
    auto add = [&](const char* name, uint32_t& tag) -> LuaUserType& {
        LuaUserType& type = types.Register(name);
        tag = LuaTagFirstClass + type.index;
        return type;
    };
    ScriptClassTagTable& tags = ScriptClassTags;
    LuaUserType& dummy = add("Dummy", tags.dummy);
    // Reading and calling share one handler, so a chain of member reads and calls on a null object
    // keeps yielding Dummy.
    dummy.get = dummy.call = &LuaDummyGet;
    dummy.set = &LuaDummySet;
    add("ObjectCustomPropertyEmptyValue", tags.customPropertyEmpty);
    LuaUserType& point2D = add("Point2D", tags.point2D);
    point2D.get = &LuaPoint2DGet;
    point2D.set = &LuaPoint2DSet;
    // Both classes use the three-component handlers, so a Point4D's fourth float has no key, and
    // its errors carry the Point3d name.
    for (uint32_t* tag : {&tags.point3D, &tags.point4D}) {
        LuaUserType& point = add(tag == &tags.point3D ? "Point3D" : "Point4D", *tag);
        point.get = &LuaPoint3DGet;
        point.set = &LuaPoint3DSet;
    }
    LuaUserType& location = add("Location", tags.location);
    location.get = &LuaLocationGet;
    location.set = &LuaLocationSet;
    add("Mesh", tags.mesh);
    add("Texture", tags.texture);
    add("Animation", tags.animation);
    add("SoundEffect", tags.soundEffect);
}

int LuaPushDummy(LuaState& state) {
    return state.Push(LuaValue{ScriptClassTags.dummy, 0});
}

int LuaPushCustomPropertyEmptyValue(LuaState& state) {
    return state.Push(LuaValue{ScriptClassTags.customPropertyEmpty, 0});
}

int LuaPushPoint2D(LuaState& state, float* components) {
    return LuaPushEngineValue(state, ScriptClassTags.point2D, components);
}

int LuaPushPoint3D(LuaState& state, float* components) {
    return LuaPushEngineValue(state, ScriptClassTags.point3D, components);
}

int LuaPushPoint4D(LuaState& state, float* components) {
    return LuaPushEngineValue(state, ScriptClassTags.point4D, components);
}

int LuaPushLocation(LuaState& state, GMapLocation* location) {
    return LuaPushEngineValue(state, ScriptClassTags.location, location);
}

int LuaDummyGet(LuaState* state) {
    return LuaPushDummy(*state), 1;
}

int LuaDummySet(LuaState*) {
    return 0;
}

namespace {

// A handler's object (argument 1, a Handle of the value's word) as its storage; raises when the
// storage is gone.
template <class T> T& Storage(LuaState& state, const char* className) {
    // T has to match what was pushed under the class: float for points, GMapLocation for
    // locations. The dereference below relies on RaiseError not returning.
    const void* storage = state.global->engineHandles.Resolve(state.ToHandle(1));
    if (!storage) state.RaiseError(std::string(className) + " refers to storage that no longer exists");
    return *static_cast<T*>(const_cast<void*>(storage));
}

// The key of a handler call as text: a number in its "%.5g" form, any other non-string "".
const char* KeyText(LuaState& state) {
    return state.ToString(2);
}

// The component a key names, or -1.
int ComponentIndex(const char* key, bool threeComponents) {
    static constexpr const char* names[] = {"x", "y", "z"};
    static constexpr const char* colours[] = {"Red", "Green", "Blue"};
    // The count also limits the names: "z" gives 2 for three components but -1 for two. Colour
    // names work only with three, where "Blue" gives 2. Case matters.
    const int count = threeComponents ? 3 : 2;
    for (int n = 0; n < count; ++n)
        if (std::strcmp(key, names[n]) == 0 || (threeComponents && std::strcmp(key, colours[n]) == 0))
            return n;
    return -1;
}

int GetComponent(LuaState& state, const char* className, bool threeComponents) {
    float* components = &Storage<float>(state, className);
    const char* key = KeyText(state);
    const int n = ComponentIndex(key, threeComponents);
    // This has to come before the indexing, since -1 would address memory in front of the
    // components.
    if (n < 0) state.NoMemberError(className, key);
    return state.PushNumber(components[n]), 1;
}

int SetComponent(LuaState& state, const char* className, bool threeComponents) {
    float* components = &Storage<float>(state, className);
    const char* key = KeyText(state);
    const int n = ComponentIndex(key, threeComponents);
    if (n < 0) state.NoMemberError(className, key);
    // Assigning something that is not a number stores 0 in the component and raises nothing here.
    components[n] = state.IsNumber(3) ? state.ToNumber(3) : 0.0f;
    return 0;
}

constexpr const char* point2DName = "Point2d";
constexpr const char* point3DName = "Point3d";
constexpr const char* locationName = "Location";

} // namespace

int LuaPoint2DGet(LuaState* state) {
    return GetComponent(*state, point2DName, false);
}

int LuaPoint2DSet(LuaState* state) {
    return SetComponent(*state, point2DName, false);
}

int LuaPoint3DGet(LuaState* state) {
    return GetComponent(*state, point3DName, true);
}

int LuaPoint3DSet(LuaState* state) {
    return SetComponent(*state, point3DName, true);
}

int LuaLocationGet(LuaState* state) {
    GMapLocation& location = Storage<GMapLocation>(*state, locationName);
    const char* key = KeyText(*state);
    // Pushes a reference into the location, not a copy, so assigning Position.x in a script
    // changes the location itself. It relies on y directly following x in GMapLocation, because
    // the point handlers index the two as an array.
    if (std::strcmp(key, "Position") == 0) return LuaPushPoint2D(*state, &location.x), 1;
    if (std::strcmp(key, "Level") == 0) return state->PushNumber(static_cast<float>(location.walkLevel)), 1;
    state->NoMemberError(locationName, key);
}

int LuaLocationSet(LuaState* state) {
    GMapLocation& location = Storage<GMapLocation>(*state, locationName);
    const char* key = KeyText(*state);
    if (std::strcmp(key, "Position") == 0) {
        // The point is read in full before either field is written, so a value that fails to
        // convert leaves the location unchanged.
        const std::array<float, 2> position = LuaToPoint2D(*state, 3);
        location.x = position[0];
        location.y = position[1];
    } else if (std::strcmp(key, "Level") == 0) {
        // A plain cast of a float outside the int32_t range would be undefined, hence the
        // saturating one.
        location.walkLevel = stx::saturate_cast<int32_t>(state->ToNumber(3));
    } else {
        state->NoMemberError(locationName, key);
    }
    return 0;
}
