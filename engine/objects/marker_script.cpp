// MarkerObject and MarkerObjectTemplate: the marker template's resources, collision shape, view,
// player and default scale, a marker's own view and player, and NewMarkerObjectTemplate.
#include "objects/marker_script.h"

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "bindings/script_value_classes.h"
#include "objects/g_marker_object.h"
#include "objects/map_object_script_members.h"
#include "objects/map_object_script_world.h"
#include "objects/script_class_handlers.h"
#include "raster/script_resource_fields.h"
#include "script/global_state.h"
#include "script/state.h"
#include "stx/number_cast.h"

#include <cmath>
#include <memory>
#include <string>

namespace {

// Both names feed the class descriptors below.
constexpr const char* objectClassName = "MarkerObject";
constexpr const char* templateClassName = "MarkerObjectTemplate";

// Marker's own tables: copies of the shared ones plus the marker rows. AddMembers fills both, and
// they serve every script state of the process.
LuaInterfacePropertyManager<GMapObjectBase> objectMembers;
LuaInterfacePropertyManager<GMapObjectBaseTemplate> templateMembers;

// Reading a member no table holds through a marker gives nil.
const LuaMapObjectClass markerClass{objectClassName,
                                    "Marker",
                                    &objectMembers,
                                    &templateMembers,
                                    [](const GMapObjectBase& o) { return o.Is(GObjectKind::Marker); },
                                    true};
// The descriptor carries the address of its tag, while the tag of the object class is returned by
// its registration and stored in LuaSetUp_Marker.
const LuaEngineClass markerTemplateClass{templateClassName, &templateMembers,
                                         &ScriptClassTags.markerObjectTemplate};

using T = GMarkerObjectTemplate;
using TemplateBinding = CLuaBind_Value<GMapObjectBaseTemplate>;

// Slot 3 holds the assigned value. Anything but a number counts as 0 instead of raising, so
// assigning nil resets the member.
float NumberOrZero(LuaState& state) {
    return state.IsNumber(3) ? state.ToNumber(3) : 0.0f;
}
// The integer form of NumberOrZero. Values outside the int32 range go through saturate_cast, since
// a plain cast of them is undefined.
int32_t IntegerOrZero(LuaState& state) {
    return state.IsNumber(3) ? stx::saturate_cast<int32_t>(state.ToNumber(3)) : 0;
}
// The cast is unchecked. It is valid because the bindings that use it are added only to the marker
// template table, so they must not be moved into a shared table.
T& Marker(GMapObjectBaseTemplate& t) {
    return static_cast<T&>(t);
}
// Makes the shape a rectangle and sets the radius to its half diagonal, the smallest circle round
// it: half extents 3 and 4 give 5. Call it after a half extent changes, or the radius no longer
// fits.
void SetHalfDiagonal(T& t) {
    t.CollisionKind = T::Rectangle;
    t.CollisionRadius = std::sqrt(t.CollisionHalfWidth * t.CollisionHalfWidth +
                                  t.CollisionHalfLength * t.CollisionHalfLength);
}

// One binding for the mesh, texture and animation members. The template argument picks the field,
// and the assign function passed in decides how a script value becomes a resource.
template <class Resource, Resource* T::*Field> struct ResourceMember : TemplateBinding {
    using Assign = void (*)(LuaState&, Resource*&);
    // The tag is kept by address and read at each use, because class registration may set it after
    // this binding is built.
    ResourceMember(uint32_t* tag, Assign assign) : tag_(tag), assign_(assign) {}
    void GetValue(LuaState& state, GMapObjectBaseTemplate& t, const char*, const char*) override {
        Resource* resource = Marker(t).*Field;
        // A marker template may have no resource in this field; it then reads as nil.
        if (resource)
            LuaPushEngineValue(state, *tag_, resource);
        else
            state.PushNil();
    }
    void SetValue(LuaState& state, GMapObjectBaseTemplate& t, const char*, const char*) override {
        // The field is passed by reference, so the assign function stores the new pointer itself.
        assign_(state, Marker(t).*Field);
    }
    uint32_t* tag_;
    Assign assign_;
};

// Independent of the shape members: setting a radius, width or length does not turn collision on,
// and turning it off keeps the shape.
struct HasCollisionMember : TemplateBinding {
    void GetValue(LuaState& state, GMapObjectBaseTemplate& t, const char*, const char*) override {
        state.PushBoolean(Marker(t).HasCollision);
    }
    void SetValue(LuaState& state, GMapObjectBaseTemplate& t, const char*, const char*) override {
        Marker(t).HasCollision = state.ToBoolean(3);
    }
};

// CollisionRadius, CollisionWidth and CollisionLength: written only.
struct CollisionShapeMember : TemplateBinding {
    enum Which { Radius, Width, Length };
    explicit CollisionShapeMember(Which which) : which_(which) {}
    void GetValue(LuaState& state, GMapObjectBaseTemplate&, const char* member,
                  const char* className) override {
        // Reading raises an error; scripts get the resulting radius from CollisionQuickRadius.
        LuaRaiseWriteOnlyMember(state, member, className);
    }
    void SetValue(LuaState& state, GMapObjectBaseTemplate& owner, const char*, const char*) override {
        T& t = Marker(owner);
        const float value = NumberOrZero(state);
        // A radius makes a circle and overwrites both half extents, so the last member written
        // decides the shape. Radius 5 followed by width 3 gives a rectangle with half extents 3
        // and 5 and a radius of about 5.83.
        if (which_ == Radius) {
            t.CollisionKind = T::Circle;
            t.CollisionHalfWidth = t.CollisionHalfLength = t.CollisionRadius = value;
            return;
        }
        (which_ == Width ? t.CollisionHalfWidth : t.CollisionHalfLength) = value;
        // Runs after the new half extent is stored, because the radius is computed from both. The
        // extent not written keeps its earlier value.
        SetHalfDiagonal(t);
    }
    Which which_;
};

// Reads the radius that CollisionShapeMember keeps up to date: the given one for a circle, the
// half diagonal for a rectangle. It is derived, so writing raises an error.
struct QuickRadiusMember : TemplateBinding {
    void GetValue(LuaState& state, GMapObjectBaseTemplate& t, const char*, const char*) override {
        state.PushNumber(Marker(t).CollisionRadius);
    }
    void SetValue(LuaState& state, GMapObjectBaseTemplate&, const char* member,
                  const char* className) override {
        LuaRaiseReadOnlyMember(state, member, className);
    }
};

// Serves the plain float members CollisionHeight and View. They take no part in the shape or the
// quick radius.
template <float T::*Field> struct TemplateFloat : TemplateBinding {
    void GetValue(LuaState& state, GMapObjectBaseTemplate& t, const char*, const char*) override {
        state.PushNumber(Marker(t).*Field);
    }
    void SetValue(LuaState& state, GMapObjectBaseTemplate& t, const char*, const char*) override {
        Marker(t).*Field = NumberOrZero(state);
    }
};

// A plain integer that reads back as a number; it is not checked against existing players.
struct TemplatePlayer : TemplateBinding {
    void GetValue(LuaState& state, GMapObjectBaseTemplate& t, const char*, const char*) override {
        state.PushNumber(static_cast<float>(Marker(t).Player));
    }
    void SetValue(LuaState& state, GMapObjectBaseTemplate& t, const char*, const char*) override {
        Marker(t).Player = IntegerOrZero(state);
    }
};

// Three components, pushed and read as a 3D point. The value is copied out on reading, so the
// template changes only by assigning the whole point.
struct DefaultScaleMember : TemplateBinding {
    void GetValue(LuaState& state, GMapObjectBaseTemplate& t, const char*, const char*) override {
        LuaPushPoint3D(state, Marker(t).DefaultScale.data());
    }
    void SetValue(LuaState& state, GMapObjectBaseTemplate& t, const char*, const char*) override {
        Marker(t).DefaultScale = LuaToPoint3D(state, 3);
    }
};

// The marker's own value. The template has a separate View, and writing here does not change it.
// The cast relies on this binding being added only to the marker object table.
struct ViewMember : CLuaBind_Value<GMapObjectBase> {
    void GetValue(LuaState& state, GMapObjectBase& o, const char*, const char*) override {
        state.PushNumber(static_cast<GMarkerObject&>(o).View);
    }
    void SetValue(LuaState& state, GMapObjectBase& o, const char*, const char*) override {
        static_cast<GMarkerObject&>(o).View = NumberOrZero(state);
    }
};

// Unlike the shared Player property, which pushes a player object or nil, this one reads and
// writes the marker's own integer.
struct PlayerMember : CLuaBind_Value<GMapObjectBase> {
    void GetValue(LuaState& state, GMapObjectBase& o, const char*, const char*) override {
        state.PushNumber(static_cast<float>(static_cast<GMarkerObject&>(o).Player));
    }
    void SetValue(LuaState& state, GMapObjectBase& o, const char*, const char*) override {
        static_cast<GMarkerObject&>(o).Player = IntegerOrZero(state);
    }
};

// Builds the bindings as local statics, so they are created on the first call and outlive it, as
// they must: the tables keep their addresses.
void AddMembers() {
    static ResourceMember<GMesh, &T::Mesh> mesh(&ScriptClassTags.mesh, &LuaAssignMeshNoRef);
    static ResourceMember<GTexture, &T::Texture> texture(&ScriptClassTags.texture, &LuaAssignTextureNoRef);
    static ResourceMember<GAnimation, &T::Animation> animation(&ScriptClassTags.animation,
                                                               &LuaAssignAnimationNoRef);
    static HasCollisionMember hasCollision;
    static CollisionShapeMember radius(CollisionShapeMember::Radius);
    static CollisionShapeMember width(CollisionShapeMember::Width);
    static CollisionShapeMember length(CollisionShapeMember::Length);
    static QuickRadiusMember quickRadius;
    static TemplateFloat<&T::CollisionHeight> height;
    static TemplateFloat<&T::View> templateView;
    static TemplatePlayer templatePlayer;
    static DefaultScaleMember defaultScale;
    // The shared tables must already be filled, which LuaSetUp_MapObjectBase does. Since
    // AddMembers does not run again once the tables hold rows, members missing from this copy
    // would stay missing.
    templateMembers.InheritBindings(MapObjectTemplateMemberTable());
    const LuaClassEntry templateRows[] = {
        {"Mesh", &mesh},
        {"Texture", &texture},
        {"Animation", &animation},
        {"HasCollision", &hasCollision},
        {"CollisionRadius", &radius},
        {"CollisionWidth", &width},
        {"CollisionLength", &length},
        {"CollisionQuickRadius", &quickRadius},
        {"CollisionHeight", &height},
        {"View", &templateView},
        {"Player", &templatePlayer},
        {"DefaultScale", &defaultScale},
    };
    templateMembers.Add(templateRows);
    static ViewMember view;
    static PlayerMember player;
    // Copied before the marker's rows are added, because the shared table has a Player too and the
    // marker's version has to come after it.
    objectMembers.InheritBindings(MapObjectMemberTable());
    const LuaClassEntry objectRows[] = {
        {"View", &view},
        {"Player", &player},
    };
    objectMembers.Add(objectRows);
}

int NewMarkerObjectTemplate(LuaState* state) {
    state->CheckArgCount(1, 1);
    const std::string name(LuaCheckString(*state, 0, 1));
    // A used name is refused before a template is made. LuaAddScriptTemplate still catches a
    // different name with the same hash, then enters the template into the registry and pushes it
    // as the result.
    LuaCheckTemplateNameUnused(*state, name.c_str());
    return LuaAddScriptTemplate(*state, std::make_shared<GMarkerObjectTemplate>(name));
}

} // namespace

void LuaSetUp_Marker(LuaState& state) {
    // The bindings are shared by every state the engine opens; they are added once per process.
    if (objectMembers.Size() == 0) AddMembers();
    // From here on the work is repeated for each state, since global functions and classes are
    // registered into a single state.
    state.RegisterGlobalFunction("NewMarkerObjectTemplate", &NewMarkerObjectTemplate);
    LuaRegisterEngineClass<markerTemplateClass>(state);
    // The returned tag goes into the process-wide ScriptClassTags, so each new state's set-up
    // writes it again.
    ScriptClassTags.markerObject = LuaRegisterMapObjectClass<markerClass>(state);
}
