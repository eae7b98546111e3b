// The actioner tree: numbering, searches, default masks, icons, the on test and the tally collection.
#include "units/g_actioner_template.h"

#include "base/hash_name.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "objects/g_map_object_base.h"
#include "raster/raster_state.h"
#include "script/global_state.h"
#include "script/state.h"
#include "stx/paths.h"
#include "units/g_actioner_tally.h"
#include "units/resource_name.h"

// Builds a tree of actioners and answers questions about it for a unit. Nodes share one counter,
// so a number, and the mask bit taken from it, depends on creation order. Searches go depth first
// by the current name, while CollectShown walks the same tree with a unit's masks and merges the
// result into a tally map shaped like the tree. Icon and on-state may come from script functions,
// which are called with the unit and dropped once they fail.
GActionerTemplate::GActionerTemplate(std::string name, int32_t& numberCounter)
    : number(numberCounter), Name(std::move(name)), NameHash(HashName(Name)), counter_(numberCounter) {
    ++numberCounter;
}

GActionerTemplate::~GActionerTemplate() {
    // The script state may not exist when an actioner is destroyed, so both pointers are tested
    // before its handles are revoked.
    if (LuaEngineMainState && LuaEngineMainState->global)
        LuaEngineMainState->global->engineHandles.Revoke(this);
}

GActionerTemplate& GActionerTemplate::AddSubActioner(const std::string& name) {
    // Children are held by pointer, so the returned reference stays valid when the vector grows.
    SubActioners.push_back(std::make_shared<GActionerTemplate>(name, counter_));
    return *SubActioners.back();
}

GActionerTemplate* GActionerTemplate::FindSubActioner(const std::string& name) const {
    for (const auto& child : SubActioners)
        if (child->Name == name) return child.get();
    return nullptr;
}

const GActionerTemplate* GActionerTemplate::FindInTree(const std::string& name) const {
    if (Name == name) return this;
    for (const auto& child : SubActioners)
        if (const GActionerTemplate* found = child->FindInTree(name)) return found;
    return nullptr;
}

bool GActionerTemplate::FindFunc(const std::string& name, CLuaObjectRef& out) const {
    const GActionerTemplate* found = FindInTree(name);
    // When the name is absent, out keeps its previous value.
    if (!found) return false;
    out = found->Func;
    return true;
}

int32_t GActionerTemplate::FindNumber(const std::string& name) const {
    const GActionerTemplate* found = FindInTree(name);
    return found ? found->number : -1;
}

GTexture* GActionerTemplate::FindIcon(LuaState& state, const std::string& name, GMapObjectBase& unit) {
    if (Name == name) return GetIcon(state, unit);
    // A null icon does not end the search: a later sibling's subtree may hold the same name with
    // an icon.
    for (const auto& child : SubActioners)
        if (GTexture* icon = child->FindIcon(state, name, unit)) return icon;
    return nullptr;
}

void GActionerTemplate::CollectDefaultMasks(GActionerMasks& masks) const {
    if (DefaultShown) masks.shown |= Bit();
    if (DefaultGreyed) masks.greyed |= Bit();
    if (DefaultReded) masks.reded |= Bit();
    for (const auto& child : SubActioners)
        child->CollectDefaultMasks(masks);
}

GTexture* GActionerTemplate::GetIcon(LuaState& state, GMapObjectBase& unit) {
    if (Icon) return Icon;
    if (IconFunction.IsEmpty()) return nullptr;
    LuaStackGuard guard(state);
    state.PushObject(IconFunction);
    unit.PushToScript(state);
    if (state.CallFunction(1, 1) != 0) {
        // Dropping the function keeps a broken script from failing again for each further unit;
        // later calls return null at the test above.
        IconFunction.Reset();
        return nullptr;
    }
    const void* texture = LuaToEngineValue(state, -1, ScriptClassTags.texture);
    return static_cast<GTexture*>(const_cast<void*>(texture));
}

bool GActionerTemplate::IsOn(LuaState& state, GMapObjectBase& unit) {
    if (CheckIsOn.IsEmpty()) return false;
    LuaStackGuard guard(state);
    state.PushObject(CheckIsOn);
    unit.PushToScript(state);
    if (state.CallFunction(1, 1) != 0) {
        CheckIsOn.Reset();
        return false;
    }
    return state.ToBoolean(-1);
}

void GActionerTemplate::CollectShown(LuaState& state, GActionerTallyMap& map, GMapObjectBase& unit,
                                     const GActionerMasks& masks) {
    // The handler runs before the shown test, so it is called, and may be dropped, even for a unit
    // that hides this actioner.
    const bool on = IsOn(state, unit);
    if (!(masks.shown & Bit())) return;
    const bool reded = (masks.reded & Bit()) != 0;
    const bool greyed = (masks.greyed & Bit()) != 0;
    // A missing name gets a fresh entry whose RededOut and GreyedOut start true, as the merging
    // below needs.
    GActionerTally& tally = map[Name];
    tally.actioner = this;
    ++tally.iconCounts[GetIcon(state, unit)];
    if (on)
        ++tally.onCount;
    else
        ++tally.offCount;
    tally.RededOut = tally.RededOut && reded;
    // Greyed only while each unit counted so far is greyed: true then false gives false, and later
    // units cannot turn it back.
    tally.GreyedOut = tally.GreyedOut && greyed;
    // Reached only when this node is shown, so a hidden actioner also keeps its subtree out of the
    // tally.
    for (const auto& child : SubActioners)
        child->CollectShown(state, tally.subMenu, unit, masks);
}

void GActionerTemplate::SetIcon(LuaState& state, int index) {
    if (state.IsScriptFunction(index) || state.IsCFunction(index)) {
        IconFunction = state.MakeRef(index);
        Icon = nullptr;
        return;
    }
    // Both are cleared before the string is checked, so a refused path leaves no icon rather than
    // the old one.
    IconFunction.Reset();
    Icon = nullptr;
    if (!state.IsString(index)) return;
    std::string path = stx::normalized_path(state.ToString(index));
    if (!IsResourceTreeName(path, "Actioner icon")) return;
    stx::replace_extension(path, "");
    Icon = Raster().textureManager.Find(path);
}
