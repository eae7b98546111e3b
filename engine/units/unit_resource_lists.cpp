// MeshList, TextureList and AnimationList: a template's resource lists indexed by number from
// scripts. Values carry a handle word of the list, which the template revokes when it goes.
#include "base/engine_settings.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "objects/script_class_handlers.h"
#include "raster/g_texture.h"
#include "raster/script_resource_fields.h"
#include "script/global_state.h"
#include "script/state.h"
#include "stx/number_cast.h"
#include "units/resource_name.h"
#include "units/static_model_script.h"
#include "units/unit_script_classes.h"

#include <map>

class GAnimation;
class GMesh;

namespace {

constexpr int assignedIndex = 3;

template <class R> struct ListKind;
template <> struct ListKind<GMesh> {
    static constexpr const char* name = "MeshList";
    static constexpr const char* badIndex = "MeshList indexed with non-number";
    static uint32_t& Tag() { return UnitScriptClasses.meshList; }
    static uint32_t ValueTag() { return ScriptClassTags.mesh; }
    // Each entry holds one use of its mesh.
    static void Assign(LuaState& state, GMesh*& field) { LuaAssignMesh(state, field); }
    static void Release(GMesh* mesh) { ReleaseScriptMesh(mesh); }
};
template <> struct ListKind<GTexture> {
    static constexpr const char* name = "TextureList";
    static constexpr const char* badIndex = "TextureList indexed with non-number";
    static uint32_t& Tag() { return UnitScriptClasses.textureList; }
    static uint32_t ValueTag() { return ScriptClassTags.texture; }
    // Unit skins are held to the engine's unit texture size.
    static void Assign(LuaState& state, GTexture*& field) {
        LuaAssignTextureNoRef(state, field);
        if (field) field->MaxBytes = engine_settings->maxUnitTextureSize;
    }
    // Texture entries hold no use: the render twins take the uses of the textures they show.
    static void Release(GTexture*) {}
};
template <> struct ListKind<GAnimation> {
    static constexpr const char* name = "AnimationList";
    static constexpr const char* badIndex = "AnimationList indexed with non-number";
    static uint32_t& Tag() { return UnitScriptClasses.animationList; }
    static uint32_t ValueTag() { return ScriptClassTags.animation; }
    // Each entry holds one use of its animation.
    static void Assign(LuaState& state, GAnimation*& field) { LuaAssignAnimation(state, field); }
    static void Release(GAnimation* animation) { ReleaseScriptAnimation(animation); }
};

template <class R> std::map<int32_t, R*>& ResolveList(LuaState& state) {
    const LuaEngineClass type{ListKind<R>::name, nullptr, &ListKind<R>::Tag()};
    return *static_cast<std::map<int32_t, R*>*>(LuaResolveEngineObject(state, 1, type));
}

template <class R> int32_t CheckIndex(LuaState& state) {
    if (!state.IsNumber(2)) state.RaiseError(ListKind<R>::badIndex);
    return stx::saturate_cast<int32_t>(state.ToNumber(2));
}

template <class R> int ListGet(LuaState* state) {
    std::map<int32_t, R*>& list = ResolveList<R>(*state);
    const auto found = list.find(CheckIndex<R>(*state));
    if (found != list.end() && found->second)
        LuaPushEngineValue(*state, ListKind<R>::ValueTag(), found->second);
    else
        state->PushNil();
    return 1;
}

template <class R> int ListSet(LuaState* state) {
    std::map<int32_t, R*>& list = ResolveList<R>(*state);
    const int32_t index = CheckIndex<R>(*state);
    // Values that name nothing leave the entry as it was.
    if (!state->IsString(assignedIndex) && !state->IsNumber(assignedIndex)) return 0;
    // Names that would leave the resource tree reach no file.
    if (!IsResourceTreeName(LuaAssignedResourceName(*state), ListKind<R>::name)) return 0;
    R* resource = nullptr;
    ListKind<R>::Assign(*state, resource);
    if (!resource) return 0;
    // The new use is counted before the replaced entry's goes, so storing the same name again keeps it.
    R*& entry = list[index];
    ListKind<R>::Release(entry);
    entry = resource;
    return 0;
}

template <class R> void RegisterList(LuaState& state) {
    LuaUserType& type = state.global->UserTypes().Register(ListKind<R>::name);
    type.get = &ListGet<R>;
    type.set = &ListSet<R>;
    ListKind<R>::Tag() = LuaTagFirstClass + type.index;
}

} // namespace

void RegisterUnitResourceLists(LuaState& state) {
    RegisterList<GMesh>(state);
    RegisterList<GTexture>(state);
    RegisterList<GAnimation>(state);
}
