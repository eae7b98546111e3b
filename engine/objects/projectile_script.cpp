// ProjectileObjectTemplate and ProjectileObject: the launch settings, resources, hittable tables and
// events of templates, the flight values of projectiles, CheckHit and SetAge.
#include "objects/projectile_script.h"

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "bindings/script_value_classes.h"
#include "bindings/script_world.h"
#include "map/g_map_cell.h"
#include "map/g_unit_services.h"
#include "objects/child_object_methods.h"
#include "objects/g_projectile_object.h"
#include "objects/g_template_registry.h"
#include "objects/map_object_script_members.h"
#include "objects/map_object_script_world.h"
#include "objects/script_class_handlers.h"
#include "objects/script_member_binding.h"
#include "raster/g_animation.h"
#include "raster/g_mesh.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "raster/script_resource_fields.h"
#include "script/state.h"
#include "stx/number_cast.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Exposes projectile templates and projectiles to the script language as two classes with fields
// that scripts read and assign. AddMembers builds binding objects and files them under member
// names in two process-wide tables; LuaSetUp_Projectile registers the classes that use those
// tables, along with the template constructor. A member access reaches a binding's getter or
// setter, which casts the engine object to its projectile type; an assigned value is taken from
// stack index 3. Methods such as CheckHit first resolve their self argument through
// CheckProjectileSelf.
constexpr const char* objectClassName = "ProjectileObject";
constexpr const char* templateClassName = "ProjectileObjectTemplate";

// Empty until AddMembers runs; LuaSetUp_Projectile looks at the size of this table to keep the
// members from being added twice.
LuaInterfacePropertyManager<GMapObjectBase> objectMembers;
LuaInterfacePropertyManager<GMapObjectBaseTemplate> templateMembers;

const LuaMapObjectClass projectileClass{objectClassName,
                                        "Projectile",
                                        &objectMembers,
                                        &MapObjectTemplateMemberTable(),
                                        [](const GMapObjectBase& o) { return o.Is(GObjectKind::Projectile); },
                                        true,
                                        objectClassName};
const LuaEngineClass projectileTemplateClass{templateClassName, &templateMembers,
                                             &ScriptClassTags.projectileObjectTemplate};

using T = GProjectileObjectTemplate;
using P = GProjectileObject;
using TemplateBinding = CLuaBind_Value<GMapObjectBaseTemplate>;
using ObjectBinding = CLuaBind_Value<GMapObjectBase>;

// Unchecked cast: the bindings must be reached only with a template that really is a projectile's,
// since a wrong type would give access to fields it does not have.
T& Projectile(GMapObjectBaseTemplate& t) {
    return static_cast<T&>(t);
}
P& Projectile(GMapObjectBase& o) {
    return static_cast<P&>(o);
}

template <class Resource> void PushResource(LuaState& state, uint32_t tag, Resource* resource) {
    if (resource)
        LuaPushEngineValue(state, tag, resource);
    else
        state.PushNil();
}

// One class serves several members because the field is a template argument, a pointer to member
// applied at each access. The setter passes the field itself by reference, so the assign function
// replaces the pointer in place; this class does no use counting of its own.
template <class Resource, Resource* T::*Field> struct TemplateResource : TemplateBinding {
    using Assign = void (*)(LuaState&, Resource*&);
    // The tag is kept by address and read at each access, so a class tag that is set after
    // AddMembers has run is still the one used.
    TemplateResource(uint32_t* tag, Assign assign) : tag_(tag), assign_(assign) {}
    void GetValue(LuaState& state, GMapObjectBaseTemplate& t, const char*, const char*) override {
        PushResource(state, *tag_, Projectile(t).*Field);
    }
    void SetValue(LuaState& state, GMapObjectBaseTemplate& t, const char*, const char*) override {
        assign_(state, Projectile(t).*Field);
    }
    uint32_t* tag_;
    Assign assign_;
};

// The member pointer is fixed at compile time, so an instance holds no field data of its own;
// another float setting needs one more instance and an entry in AddMembers.
template <float T::*Field> struct TemplateNumber : TemplateBinding {
    void GetValue(LuaState& state, GMapObjectBaseTemplate& t, const char*, const char*) override {
        state.PushNumber(Projectile(t).*Field);
    }
    void SetValue(LuaState& state, GMapObjectBaseTemplate& t, const char*, const char*) override {
        Projectile(t).*Field = AssignedFloat(state);
    }
};

struct BiggerAngleMember : TemplateBinding {
    void GetValue(LuaState& state, GMapObjectBaseTemplate& t, const char*, const char*) override {
        state.PushBoolean(Projectile(t).UseBiggerAngle);
    }
    void SetValue(LuaState& state, GMapObjectBaseTemplate& t, const char*, const char*) override {
        Projectile(t).UseBiggerAngle = AssignedFlag(state);
    }
};

struct TemplateScaleMember : TemplateBinding {
    void GetValue(LuaState& state, GMapObjectBaseTemplate& t, const char*, const char*) override {
        LuaPushPoint3D(state, Projectile(t).Scale.data());
    }
    void SetValue(LuaState& state, GMapObjectBaseTemplate& t, const char*, const char*) override {
        Projectile(t).Scale = LuaToPoint3D(state, 3);
    }
};

// Hittable tables take a script table and are not turned back into one, so reading raises an error
// that names the member and class. SetFromScript reads the value at index 3 and refuses anything
// but a table.
template <HittableTable T::*Field> struct HittableMember : TemplateBinding {
    void GetValue(LuaState& state, GMapObjectBaseTemplate&, const char* member,
                  const char* className) override {
        LuaRaiseWriteOnlyMember(state, member, className);
    }
    void SetValue(LuaState& state, GMapObjectBaseTemplate& t, const char*, const char*) override {
        (Projectile(t).*Field).SetFromScript(state, 3);
    }
};

// Keeps a script handler as a reference in the template, shared by its projectiles. An empty
// reference reads as nil, which is also what a script sees after HandleHit has reset a failing
// OnHit.
template <CLuaObjectRef T::*Field> struct HandlerMember : TemplateBinding {
    void GetValue(LuaState& state, GMapObjectBaseTemplate& t, const char*, const char*) override {
        CLuaObjectRef& handler = Projectile(t).*Field;
        if (handler.IsEmpty())
            state.PushNil();
        else
            state.PushObject(handler);
    }
    void SetValue(LuaState& state, GMapObjectBaseTemplate& t, const char*, const char*) override {
        Projectile(t).*Field = state.MakeRef(3);
    }
};

// CurMesh, CurTexture, CurAnimation and PrevAnimation: a value of the resource's class or nil; the
// counted ones move the projectile's use.
template <class Resource, Resource* GModeledObject::*Field> struct ObjectResource : ObjectBinding {
    ObjectResource(uint32_t* tag, const char* wanted, CResourceManager* (*manager)())
        : tag_(tag), wanted_(wanted), manager_(manager) {}
    void GetValue(LuaState& state, GMapObjectBase& o, const char*, const char*) override {
        PushResource(state, *tag_, Projectile(o).*Field);
    }
    void SetValue(LuaState& state, GMapObjectBase& o, const char* member, const char*) override {
        Resource* resource = nullptr;
        // Nil is let through as a null resource and clears the field; a value of another class
        // raises an error naming the member before the field is touched.
        if (!state.ValueAt(3).IsNil()) {
            resource = static_cast<Resource*>(const_cast<void*>(LuaToEngineValue(state, 3, *tag_)));
            if (!resource) state.FieldTypeError(member, wanted_);
        }
        Resource*& field = Projectile(o).*Field;
        // Without a manager the pointer is just stored and nothing is counted. Otherwise the lock
        // covers both count changes, and the new use is taken first so that reassigning the
        // current resource cannot release its last use.
        if (CResourceManager* manager = manager_ ? manager_() : nullptr) {
            std::lock_guard<std::recursive_mutex> guard(manager->Lock());
            if (resource) manager->AddRef(resource);
            if (field) manager->Release(field);
        }
        field = resource;
    }
    uint32_t* tag_;
    const char* wanted_;
    CResourceManager* (*manager_)();
};

// Handed to the bindings as a function, so raster is read at assignment time and need not be set
// yet when AddMembers runs.
CResourceManager* Meshes() {
    return &raster->meshManager;
}
CResourceManager* Textures() {
    return &raster->textureManager;
}
CResourceManager* Animations() {
    return &raster->animationManager;
}

template <float P::*Field> struct ObjectNumber : ObjectBinding {
    void GetValue(LuaState& state, GMapObjectBase& o, const char*, const char*) override {
        state.PushNumber(Projectile(o).*Field);
    }
    void SetValue(LuaState& state, GMapObjectBase& o, const char*, const char*) override {
        Projectile(o).*Field = AssignedFloat(state);
    }
};

template <GVector3 P::*Field> struct ObjectVector : ObjectBinding {
    void GetValue(LuaState& state, GMapObjectBase& o, const char*, const char*) override {
        LuaPushPoint3D(state, (Projectile(o).*Field).data());
    }
    void SetValue(LuaState& state, GMapObjectBase& o, const char*, const char*) override {
        Projectile(o).*Field = LuaToPoint3D(state, 3);
    }
};

// The name belongs to the template, so projectiles of one template share it; the binding is given
// no setter.
void GetName(LuaState& state, GMapObjectBase& o) {
    state.PushString(o.Template->Name.c_str());
}
void GetTransparency(LuaState& state, GMapObjectBase& o) {
    state.PushNumber(Projectile(o).Transparency);
}
void SetTransparency(LuaState& state, GMapObjectBase& o) {
    Projectile(o).Transparency = AssignedFloat(state);
}
void GetAnimationPosition(LuaState& state, GMapObjectBase& o) {
    state.PushNumber(Projectile(o).AnimationPosition);
}
void SetAnimationPosition(LuaState& state, GMapObjectBase& o) {
    Projectile(o).AnimationPosition = AssignedFloat(state);
}
void GetScale(LuaState& state, GMapObjectBase& o) {
    LuaPushPoint3D(state, Projectile(o).Scale.data());
}
void SetScale(LuaState& state, GMapObjectBase& o) {
    Projectile(o).Scale = LuaToPoint3D(state, 3);
}
void GetPlayer(LuaState& state, GMapObjectBase& o) {
    state.PushNumber(static_cast<float>(Projectile(o).Player));
}
// Moves a filed projectile from the old player's list to the new one's. Slots outside 0 to 8 are
// held to the nearest slot, so the cell lists are never indexed out of range.
void SetPlayer(LuaState& state, GMapObjectBase& o) {
    P& p = Projectile(o);
    const int32_t player = std::clamp(AssignedInteger(state), 0, 8);
    // A projectile alone in its list has null links on both sides, so the links cannot show that
    // it is filed and the list head is compared as well. The unlinked marker or a null CurrentCell
    // settles the question first.
    const bool filed =
        p.NextInCell != UnlinkedMarker() && p.CurrentCell &&
        (p.NextInCell || p.PrevInCell || p.CurrentCell->players[size_t(p.Player)].projectiles.head == &p);
    // Lists are kept per player, so the unlink has to run while Player still names the old list,
    // and the link after it has changed; an unfiled projectile just gets the new number. With 12
    // assigned, Player becomes 8.
    if (filed) p.UnlinkFromCell(*p.CurrentCell);
    p.Player = player;
    if (filed) p.LinkToCell(*p.CurrentCell);
}
void GetHitRating(LuaState& state, GMapObjectBase& o) {
    state.PushNumber(static_cast<float>(Projectile(o).HitRating));
}
void SetHitRating(LuaState& state, GMapObjectBase& o) {
    Projectile(o).HitRating = AssignedInteger(state);
}

// The self argument, then exactly count arguments after it (a negative count checks none).
GProjectileObject& CheckProjectileSelf(LuaState& state, int count) {
    const LuaValue self = state.ValueAt(1);
    // The script value's payload is looked up at each call instead of being used as a pointer; one
    // that finds nothing fails like a wrong class. The return dereferences object, which relies on
    // SelfTypeError not returning.
    GMapObjectBase* object = IsScriptClassTag(self.tag, ScriptClassTags.projectileObject)
                                 ? EngineScriptWorld().FindObject(self.payload)
                                 : nullptr;
    if (!object || !object->Is(GObjectKind::Projectile)) state.SelfTypeError(objectClassName);
    if (count >= 0) state.CheckArgCount(count + 1, count);
    return Projectile(*object);
}

// The script passes the unit, the defence modifier and the attack modifier, the order
// ProjectileHitRoll takes them in. Saturation holds out-of-range numbers to the 32-bit limits,
// where a plain cast would be undefined.
int CheckHit(LuaState* state) {
    GProjectileObject& p = CheckProjectileSelf(*state, 3);
    GUnitBI* target = LuaCheckUnitBI(*state, 1, 1);
    const int32_t defence = stx::saturate_cast<int32_t>(LuaCheckNumber(*state, 2, 2));
    const int32_t attack = stx::saturate_cast<int32_t>(LuaCheckNumber(*state, 3, 3));
    // A unit class pointer is the object's own address.
    const GMapObjectBase* object = reinterpret_cast<const GMapObjectBase*>(target);
    // A null target gives false without a roll.
    state->PushBoolean(object && ProjectileHitRoll(p, *object, defence, attack));
    return 1;
}

// A child-object method on the projectile; it checks its own counts.
template <int (*Method)(LuaState&, GModeledObject&)> int ChildMethod(LuaState* state) {
    return Method(*state, CheckProjectileSelf(*state, -1));
}

int SetAge(LuaState* state) {
    GProjectileObject& p = CheckProjectileSelf(*state, 1);
    p.SetAge(stx::saturate_cast<int32_t>(LuaCheckNumber(*state, 1, 1)));
    return 0;
}

// Builds the bindings and enters them in the two tables, inherited map object members first and
// the projectile's own after them. The bindings are static because the tables are handed their
// addresses, which must stay valid after this function returns; the two lists are local and hold
// just names and pointers. A new field needs a binding here and an entry in the matching list.
void AddMembers() {
    static TemplateResource<GMesh, &T::Mesh> mesh(&ScriptClassTags.mesh, &LuaAssignMesh);
    static TemplateResource<GTexture, &T::Texture> texture(&ScriptClassTags.texture, &LuaAssignTexture);
    static TemplateResource<GAnimation, &T::Animation> animation(&ScriptClassTags.animation,
                                                                 &LuaAssignAnimation);
    static TemplateScaleMember scale;
    static TemplateNumber<&T::Speed> speed;
    static TemplateNumber<&T::MinSpeed> minSpeed;
    static TemplateNumber<&T::ArcSizeModifier> arc;
    static BiggerAngleMember bigger;
    static TemplateNumber<&T::MinDistanceBeforeBiggerAngle> minDistance;
    static TemplateNumber<&T::Gravity> gravity;
    static TemplateNumber<&T::MaxErrorFactor> maxError;
    static TemplateNumber<&T::MaxAdjustAngle> maxAdjust;
    static HittableMember<&T::HittableAlliedTypes> allied;
    static HittableMember<&T::HittableNeutralTypes> neutral;
    static HittableMember<&T::HittableEnemyTypes> enemy;
    static HandlerMember<&T::OnLaunch> onLaunch;
    static HandlerMember<&T::OnHit> onHit;
    templateMembers.InheritBindings(MapObjectTemplateMemberTable());
    const LuaClassEntry templateList[] = {
        {"Mesh", &mesh},
        {"Texture", &texture},
        {"Animation", &animation},
        {"Scale", &scale},
        {"Speed", &speed},
        {"MinSpeed", &minSpeed},
        {"ArcSizeModifier", &arc},
        {"UseBiggerAngle", &bigger},
        {"MinDistanceBeforeBiggerAngle", &minDistance},
        {"Gravity", &gravity},
        {"MaxErrorFactor", &maxError},
        {"MaxAdjustAngle", &maxAdjust},
        {"HittableAlliedTypes", &allied},
        {"HittableNeutralTypes", &neutral},
        {"HittableEnemyTypes", &enemy},
        {"OnLaunch", &onLaunch},
        {"OnHit", &onHit},
    };
    templateMembers.Add(templateList);

    static CLuaBind_Functions<GMapObjectBase> name(&GetName, nullptr);
    static ObjectResource<GMesh, &GModeledObject::CurMesh> curMesh(&ScriptClassTags.mesh, "Mesh or Nil",
                                                                   &Meshes);
    static ObjectResource<GTexture, &GModeledObject::CurTexture> curTexture(&ScriptClassTags.texture,
                                                                            "Texture or Nil", &Textures);
    static ObjectResource<GAnimation, &GModeledObject::CurAnimation> curAnimation(
        &ScriptClassTags.animation, "Animation or Nil", &Animations);
    // The null manager makes this a plain pointer: assigning it neither takes nor gives back a use
    // of the animation.
    static ObjectResource<GAnimation, &GModeledObject::PrevAnimation> prevAnimation(
        &ScriptClassTags.animation, "Animation or Nil", nullptr);
    static CLuaBind_Functions<GMapObjectBase> transparency(&GetTransparency, &SetTransparency);
    static CLuaBind_Functions<GMapObjectBase> objectScale(&GetScale, &SetScale);
    static CLuaBind_Functions<GMapObjectBase> player(&GetPlayer, &SetPlayer);
    static ObjectNumber<&P::Gravity> objectGravity;
    static ObjectVector<&P::InitialPosition> initialPosition;
    static ObjectVector<&P::InitialVelocity> initialVelocity;
    static CLuaBind_Functions<GMapObjectBase> hitRating(&GetHitRating, &SetHitRating);
    static CLuaBind_Functions<GMapObjectBase> animationPosition(&GetAnimationPosition, &SetAnimationPosition);
    objectMembers.InheritBindings(MapObjectMemberTable());
    const LuaClassEntry objectList[] = {
        {"Name", &name},
        {"CurMesh", &curMesh},
        {"CurTexture", &curTexture},
        {"CurAnimation", &curAnimation},
        {"PrevAnimation", &prevAnimation},
        {"Transparency", &transparency},
        {"Scale", &objectScale},
        {"Player", &player},
        {"Gravity", &objectGravity},
        {"InitialPosition", &initialPosition},
        {"InitialVelocity", &initialVelocity},
        {"HitRating", &hitRating},
        {"AnimationPosition", &animationPosition},
        {"CheckHit", &CheckHit},
        {"SetAge", &SetAge},
        {"NewChildObject", &ChildMethod<LuaNewChildObject>},
        {"GetChildObject", &ChildMethod<LuaGetChildObject>},
        {"DestroyChildObject", &ChildMethod<LuaDestroyChildObject>},
        {"NewChildObjectSaved", &ChildMethod<LuaNewChildObjectSaved>},
    };
    objectMembers.Add(objectList);
}

int NewProjectileObjectTemplate(LuaState* state) {
    state->CheckArgCount(1, 1);
    const std::string name(LuaCheckString(*state, 0, 1));
    // The name is checked against the existing templates before the new one is built and added.
    LuaCheckTemplateNameUnused(*state, name.c_str());
    return LuaAddScriptTemplate(*state, std::make_shared<GProjectileObjectTemplate>(name));
}

} // namespace

// Hits when HitRating + roll + attack modifier reaches defence + 16 + defence modifier, the roll
// being drawn between 0 and 31. With rating 10, defence 12 and no modifiers the right side is 28,
// so a roll of 18 or more hits; a defence modifier of 4 raises that to 22. Missing services or a
// target without a defence value counts as a miss.
bool ProjectileHitRoll(GProjectileObject& projectile, const GMapObjectBase& target, int32_t defenceModifier,
                       int32_t attackModifier) {
    GUnitServices* services = UnitServices();
    int32_t defence = 0;
    // Returns before the draw, so such a target does not use up a number from the projectile's own
    // random state.
    if (!services || !services->ProjectileDefence(target, defence)) return false;
    const int64_t roll = RandomIntInRange(projectile.Random, 0, 31);
    // Summed in 64 bits: CheckHit can pass modifiers saturated to 2147483647, and adding to those
    // in 32 bits would overflow.
    return int64_t{projectile.HitRating} + roll + attackModifier >= int64_t{defence} + 16 + defenceModifier;
}

void LuaSetUp_Projectile(LuaState& state) {
    // The bindings are shared by every state the engine opens; they are added once per process.
    if (objectMembers.Size() == 0) AddMembers();
    // The constructor and both classes are registered in the state passed in at each call, unlike
    // the member tables, which are filled once.
    state.RegisterGlobalFunction("NewProjectileObjectTemplate", &NewProjectileObjectTemplate);
    LuaRegisterEngineClass<projectileTemplateClass>(state);
    // CheckProjectileSelf compares against this tag, so the methods depend on the class having
    // been registered first.
    ScriptClassTags.projectileObject = LuaRegisterMapObjectClass<projectileClass>(state);
}
