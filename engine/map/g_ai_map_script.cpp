// The Map script class: its registration, its property members, and the splatter palette classes.
#include "map/g_ai_map_script.h"

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "bindings/script_value_classes.h"
#include "map/g_ai_map.h"
#include "objects/script_class_handlers.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "raster/script_resource_fields.h"
#include "raster/texture_manager.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/string.h"
#include "stx/number_cast.h"

#include <cstring>
#include <string>

namespace {

constexpr const char* mapClassName = "Map";
constexpr const char* paletteClassName = "SplatterPalette";
constexpr const char* entryClassName = "SplatterPaletteEntry";
// Handlers see the value assigned to a member at this stack index.
constexpr int assignedIndex = 3;

// The one member table of the Map class, filled by the first LuaSetUp_Map and read by LuaMapGet
// and LuaMapSet on every member access.
LuaInterfacePropertyManager<GAIMap> mapMembers;

// The descriptors hold the addresses of the tags, not their values, because LuaSetUp_Map assigns
// the tags only when it registers the classes. The two palette classes have no member table; their
// handlers compare keys themselves.
const LuaEngineClass mapClass{mapClassName, &mapMembers, &ScriptClassTags.map};
const LuaEngineClass paletteClass{paletteClassName, nullptr, &ScriptClassTags.splatterPalette};
const LuaEngineClass entryClass{entryClassName, nullptr, &ScriptClassTags.splatterPaletteEntry};

// Reads the value being assigned. Anything that is not a number gives 0 instead of an error, for
// map numbers and for a palette entry's Stretch alike.
float AssignedNumber(LuaState& state) {
    return state.IsNumber(assignedIndex) ? state.ToNumber(assignedIndex) : 0.0f;
}

// A sky slot without a texture reads as nil, so scripts can test for it.
int PushTexture(LuaState& state, GTexture* texture) {
    return texture ? LuaPushEngineValue(state, ScriptClassTags.texture, texture) : state.PushNil();
}

// A number property: any assigned value that is not a number stores 0.
class MapNumber : public CLuaBind_Value<GAIMap> {
public:
    using Field = float& (*)(GAIMap&);
    // The field is reached through a plain function pointer, so a lambda passed here must capture
    // nothing. In return one class serves direct members of the map and members nested in Sky or
    // in its arrays.
    explicit MapNumber(Field field) : field_(field) {}
    void GetValue(LuaState& state, GAIMap& map, const char*, const char*) override {
        state.PushNumber(field_(map));
    }
    void SetValue(LuaState& state, GAIMap& map, const char*, const char*) override {
        field_(map) = AssignedNumber(state);
    }

private:
    Field field_;
};

// Overrides only the getter and leaves assignment to the base class. The accessor takes a const
// map and returns by value, so it can also serve computed values such as WorldWidth().
class MapReadOnlyNumber : public CLuaBind_Value<GAIMap> {
public:
    using Field = float (*)(const GAIMap&);
    explicit MapReadOnlyNumber(Field field) : field_(field) {}
    void GetValue(LuaState& state, GAIMap& map, const char*, const char*) override {
        state.PushNumber(field_(map));
    }

private:
    Field field_;
};

// A colour read as a view into the map (changing a component changes the map) and written as a copy.
template <size_t N> class MapPoint : public CLuaBind_Value<GAIMap> {
public:
    using Field = std::array<float, N>& (*)(GAIMap&);
    // N must be 3 or 4: every size other than 3 takes the four-component branch.
    explicit MapPoint(Field field) : field_(field) {}
    // The script value points straight at the map's array, so it must not outlive the map.
    // RevokeMapScriptValues revokes these addresses, and a new MapPoint member has to be added to
    // its list.
    void GetValue(LuaState& state, GAIMap& map, const char*, const char*) override {
        if constexpr (N == 3)
            LuaPushPoint3D(state, field_(map).data());
        else
            LuaPushPoint4D(state, field_(map).data());
    }
    // The components are copied into the existing array, whose address stays the same, so views a
    // script fetched earlier show the new colour.
    void SetValue(LuaState& state, GAIMap& map, const char*, const char*) override {
        if constexpr (N == 3)
            field_(map) = LuaToPoint3D(state, assignedIndex);
        else
            field_(map) = LuaToPoint4D(state, assignedIndex);
    }

private:
    Field field_;
};

// Takes whatever ToBoolean makes of the assigned value, with no type check, so an assignment of
// another type raises no error here.
class MapToneMapping : public CLuaBind_Value<GAIMap> {
public:
    void GetValue(LuaState& state, GAIMap& map, const char*, const char*) override {
        state.PushBoolean(map.HDREnableToneMaping);
    }
    void SetValue(LuaState& state, GAIMap& map, const char*, const char*) override {
        map.HDREnableToneMaping = state.ToBoolean(assignedIndex);
    }
};

// Kept for scripts written against older maps: reads nil, takes any value and keeps none.
class MapIgnored : public CLuaBind_Value<GAIMap> {
public:
    void GetValue(LuaState& state, GAIMap&, const char*, const char*) override { state.PushNil(); }
    void SetValue(LuaState&, GAIMap&, const char*, const char*) override {}
};

// A sky texture: the assigned name's texture with a use taken (none when the name has no file), the
// use of the previous one given back.
class MapSkyTexture : public CLuaBind_Value<GAIMap> {
public:
    using Field = GTextureHandle& (*)(GAIMap&);
    explicit MapSkyTexture(Field field) : field_(field) {}
    void GetValue(LuaState& state, GAIMap& map, const char*, const char*) override {
        PushTexture(state, field_(map).Get());
    }
    // Runs in two steps: LuaAssignTexture turns the assigned value into a texture held by a local
    // pointer, then the handle takes that texture by name. When no texture results, the handle is
    // given an empty name.
    void SetValue(LuaState& state, GAIMap& map, const char*, const char*) override {
        GTextureHandle& field = field_(map);
        // Without a raster there is no texture manager to take from or release to, so the slot is
        // only emptied.
        if (!raster.exists()) return field.Reset();
        // Starting from null keeps the map's current texture out of LuaAssignTexture; the handle
        // alone deals with the previous use.
        GTexture* taken = nullptr;
        LuaAssignTexture(state, taken);
        // The handle takes its own use of the same texture before the one taken here is given back.
        field.Take(taken ? taken->name : std::string());
        // Balances the use taken by LuaAssignTexture. Without it every assignment would leave one
        // use too many on the texture.
        if (taken) Raster().textureManager.Release(taken);
    }

private:
    Field field_;
};

// The palette has no object of its own: the map's address is pushed under the palette tag, and
// LuaSplatterPaletteGet casts it back to a GAIMap. The two must keep agreeing on that type.
class MapSplatterPalette : public CLuaBind_Value<GAIMap> {
public:
    void GetValue(LuaState& state, GAIMap& map, const char*, const char*) override {
        LuaPushEngineValue(state, ScriptClassTags.splatterPalette, &map);
    }
};

// Reads the script global _CineDialog at each access, so every map gives the same value and a
// later change of the global shows at once.
class MapCineDialog : public CLuaBind_Value<GAIMap> {
public:
    void GetValue(LuaState& state, GAIMap&, const char*, const char*) override {
        state.Push(state.Globals().Get(LuaValue::String(state.global->NewStringFromText("_CineDialog"))));
    }
};

// The binding objects are static because the table is given their addresses and is used long after
// this function returns. Script names count satellites from 1 while the arrays count from 0, so
// SkySatellite1Angle is SkySatelliteAngle[0].
void AddPropertyMembers() {
    static MapReadOnlyNumber index([](const GAIMap& m) { return static_cast<float>(m.Index()); });
    static MapReadOnlyNumber worldWidth([](const GAIMap& m) { return m.WorldWidth(); });
    static MapReadOnlyNumber worldHeight([](const GAIMap& m) { return m.WorldHeight(); });
    static MapPoint<3> ambient([](GAIMap& m) -> std::array<float, 3>& { return m.Ambient; });
    static MapPoint<3> sunColor([](GAIMap& m) -> std::array<float, 3>& { return m.SunColor; });
    static MapNumber sunAngle([](GAIMap& m) -> float& { return m.SunAngle; });
    static MapNumber sunPitch([](GAIMap& m) -> float& { return m.SunPitch; });
    static MapNumber shadowIntensity([](GAIMap& m) -> float& { return m.ShadowIntensity; });
    static MapNumber maxFarPlane([](GAIMap& m) -> float& { return m.MaxFarPlane; });
    static MapNumber maxShadowDistance([](GAIMap& m) -> float& { return m.MaxShadowDistance; });
    static MapToneMapping toneMapping;
    static MapNumber minExposure([](GAIMap& m) -> float& { return m.HDRMinExposure; });
    static MapNumber middleGray([](GAIMap& m) -> float& { return m.HDRMiddleGray; });
    static MapNumber brightCorrection([](GAIMap& m) -> float& { return m.HDRBrightCorrection; });
    static MapNumber bloomScale([](GAIMap& m) -> float& { return m.HDRBloomScale; });
    static MapNumber brightPassThreshold([](GAIMap& m) -> float& { return m.HDRBrightPassThreshold; });
    // One object stands behind both HDRBrightPassOffset and HDRMaxExposure; it holds no state, so
    // sharing it is harmless.
    static MapIgnored ignored;
    static MapNumber timeOfDay([](GAIMap& m) -> float& { return m.Sky.SkyTimeofDay; });
    static MapPoint<4> nightStarColor(
        [](GAIMap& m) -> std::array<float, 4>& { return m.Sky.SkyNightStarColor; });
    static MapNumber cloudStretch([](GAIMap& m) -> float& { return m.Sky.SkyCloudStretch; });
    static MapNumber cloudOpacity([](GAIMap& m) -> float& { return m.Sky.SkyCloudOpacity; });
    static MapNumber cloudCutOff([](GAIMap& m) -> float& { return m.Sky.SkyCloudCutOff; });
    static MapNumber cloudDirection([](GAIMap& m) -> float& { return m.Sky.SkyCloudDirection; });
    static MapNumber cloudSpeed([](GAIMap& m) -> float& { return m.Sky.SkyCloudSpeed; });
    static MapSkyTexture cloudTexture([](GAIMap& m) -> GTextureHandle& { return m.Sky.SkyCloudTexture; });
    static MapNumber satellite1Angle([](GAIMap& m) -> float& { return m.Sky.SkySatelliteAngle[0]; });
    static MapNumber satellite2Angle([](GAIMap& m) -> float& { return m.Sky.SkySatelliteAngle[1]; });
    static MapNumber satellite3Angle([](GAIMap& m) -> float& { return m.Sky.SkySatelliteAngle[2]; });
    static MapNumber satellite1Pitch([](GAIMap& m) -> float& { return m.Sky.SkySatellitePitch[0]; });
    static MapNumber satellite2Pitch([](GAIMap& m) -> float& { return m.Sky.SkySatellitePitch[1]; });
    static MapNumber satellite3Pitch([](GAIMap& m) -> float& { return m.Sky.SkySatellitePitch[2]; });
    static MapSkyTexture satellite1Texture(
        [](GAIMap& m) -> GTextureHandle& { return m.Sky.SkySatelliteTexture[0]; });
    static MapSkyTexture satellite2Texture(
        [](GAIMap& m) -> GTextureHandle& { return m.Sky.SkySatelliteTexture[1]; });
    static MapSkyTexture satellite3Texture(
        [](GAIMap& m) -> GTextureHandle& { return m.Sky.SkySatelliteTexture[2]; });
    static MapSkyTexture colorTexture([](GAIMap& m) -> GTextureHandle& { return m.Sky.SkyColorTexture; });
    static MapPoint<4> sunDrawColor([](GAIMap& m) -> std::array<float, 4>& { return m.Sky.SkySunDrawColor; });
    static MapSplatterPalette splatterPalette;
    static MapCineDialog cineDialog;

    // The order of these rows is the order in which the properties enter the member table, ahead
    // of the methods. A property needs both its static object above and a row here.
    const LuaClassEntry members[] = {
        {"Index", &index},
        {"WorldWidth", &worldWidth},
        {"WorldHeight", &worldHeight},
        {"Ambient", &ambient},
        {"SunColor", &sunColor},
        {"SunAngle", &sunAngle},
        {"SunPitch", &sunPitch},
        {"ShadowIntensity", &shadowIntensity},
        {"MaxFarPlane", &maxFarPlane},
        {"MaxShadowDistance", &maxShadowDistance},
        {"HDREnableToneMaping", &toneMapping},
        {"HDRMinExposure", &minExposure},
        {"HDRMiddleGray", &middleGray},
        {"HDRBrightCorrection", &brightCorrection},
        {"HDRBloomScale", &bloomScale},
        {"HDRBrightPassThreshold", &brightPassThreshold},
        {"HDRBrightPassOffset", &ignored},
        {"HDRMaxExposure", &ignored},
        {"SkyTimeofDay", &timeOfDay},
        {"SkyNightStarColor", &nightStarColor},
        {"SkyCloudStretch", &cloudStretch},
        {"SkyCloudOpacity", &cloudOpacity},
        {"SkyCloudCutOff", &cloudCutOff},
        {"SkyCloudDirection", &cloudDirection},
        {"SkyCloudSpeed", &cloudSpeed},
        {"SkyCloudTexture", &cloudTexture},
        {"SkySatellite1Angle", &satellite1Angle},
        {"SkySatellite2Angle", &satellite2Angle},
        {"SkySatellite3Angle", &satellite3Angle},
        {"SkySatellite1Pitch", &satellite1Pitch},
        {"SkySatellite2Pitch", &satellite2Pitch},
        {"SkySatellite3Pitch", &satellite3Pitch},
        {"SkySatellite1Texture", &satellite1Texture},
        {"SkySatellite2Texture", &satellite2Texture},
        {"SkySatellite3Texture", &satellite3Texture},
        {"SkyColorTexture", &colorTexture},
        {"SkySunDrawColor", &sunDrawColor},
        {"SplatterPalette", &splatterPalette},
        {"CineDialog", &cineDialog},
    };
    mapMembers.Add(members);
}

// The member name of a handler's key: a string as it is, a number as its text.
std::string EntryKey(LuaState& state) {
    // A key of any other type becomes the empty string, which matches no entry member: a read then
    // gives nil and a write changes nothing.
    return state.IsString(2) || state.IsNumber(2) ? std::string(state.ToString(2)) : std::string();
}

// Returns the entry inside the map's palette, not a copy, so what the setter writes changes the
// map itself.
GSplatterPaletteEntry& ResolveEntry(LuaState& state) {
    return *static_cast<GSplatterPaletteEntry*>(LuaResolveEngineObject(state, 1, entryClass));
}

// The methods in the class's member order, after the properties.
constexpr const char* MethodOrder[] = {"NewObject",
                                       "NewObjectFromSave",
                                       "NewDeadObjectFromSave",
                                       "NewObjectBelowCursor",
                                       "NewBattalion",
                                       "NewEmptyBattalion",
                                       "NewPointLight",
                                       "BeginCinematic",
                                       "EndCinematic",
                                       "SetCamera",
                                       "MoveCamera",
                                       "SetCameraTrack",
                                       "ClearCameraMovement",
                                       "SetViewTargetBounds",
                                       "BlackOut",
                                       "FadeOut",
                                       "FadeIn",
                                       "PlayTimedDialog",
                                       "PlayChoiceDialog",
                                       "EndDialog",
                                       "CenterViewOnObject",
                                       "CenterViewOnPoint",
                                       "GetGroundLevel",
                                       "GetElevation",
                                       "SetElevation",
                                       "GetSplatter",
                                       "SetSplatter",
                                       "GetWater",
                                       "SetWater",
                                       "SearchCircle",
                                       "SearchCircle_Sorted",
                                       "AddMinimapFlare",
                                       "RemoveMinimapFlare",
                                       "ClearMinimapFlares",
                                       "MapCopy",
                                       "MapCopy_NoPathUpdate",
                                       "CineDialog2",
                                       "AddTimedMapRevealer"};

// The method groups gathered, then added in the member order; members outside that order (those only
// saved lines call) follow in the order their groups add them.
void AddMethodMembers() {
    // A temporary table: the groups add their rows in any order, and the loop below picks them out
    // by name.
    LuaInterfacePropertyManagerBase methods;
    AddMapCreationMethods(methods);
    AddMapSaveMethods(methods);
    AddMapFadeMethods(methods);
    AddMapTerrainMethods(methods);
    AddMapDialogMethods(methods);
    AddMapCameraMethods(methods);
    AddMapMinimapMethods(methods);
    AddMapCopyMethods(methods);
    // A name in MethodOrder that no group has added is skipped silently, so a misspelt name does
    // not fail here; its method only lands among the leftovers at the end.
    for (const char* name : MethodOrder)
        if (const LuaClassEntry* row = methods.Find(LuaHashString(name), name)) mapMembers.Add(*row);
    // Brings in the rows the loop did not name. GarrisonFromSave, for example, is added by
    // AddMapSaveMethods but is not in MethodOrder, so this call is what makes it reachable.
    mapMembers.InheritBindings(methods);
}

} // namespace

// Hands out the shared table itself, so a change made through the reference affects the Map class
// in every state. The table is empty until LuaSetUp_Map has run once.
LuaInterfacePropertyManagerBase& MapMemberTable() {
    return mapMembers;
}

// Must run for each state before maps are pushed to it: it registers the three classes, stores
// their tags in ScriptClassTags, adds the map list functions and sets CurMap to nil. The member
// table is filled first, and only when it is still empty.
void LuaSetUp_Map(LuaState& state) {
    // The bindings are shared by every state the engine opens; they are added once per process.
    if (mapMembers.Size() == 0) {
        // Properties go in before methods, which gives the member order that MethodOrder counts
        // on.
        AddPropertyMembers();
        AddMethodMembers();
    }
    // The tags are shared by the whole process and are written again at each set-up, so the
    // descriptors above see the tags of the latest registration.
    ScriptClassTags.map = LuaRegisterClass(state, mapClassName, &LuaMapGet, &LuaMapSet);
    // The palette gets no set handler: scripts change the fields of an entry, but do not replace
    // an entry through the palette.
    ScriptClassTags.splatterPalette =
        LuaRegisterClass(state, paletteClassName, &LuaSplatterPaletteGet, nullptr);
    ScriptClassTags.splatterPaletteEntry =
        LuaRegisterClass(state, entryClassName, &LuaSplatterPaletteEntryGet, &LuaSplatterPaletteEntrySet);
    RegisterMapListFunctions(state);
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText("CurMap")), LuaValue::Nil());
}

// A null map becomes nil, so callers need not test for it first.
int LuaPushMap(LuaState& state, GAIMap* map) {
    return map ? LuaPushEngineValue(state, ScriptClassTags.map, map) : state.PushNil();
}

// The engine value comes back as a const pointer; the cast restores the mutable map that
// LuaPushMap was given.
GAIMap* LuaToMap(LuaState& state, int index) {
    return static_cast<GAIMap*>(const_cast<void*>(LuaToEngineValue(state, index, ScriptClassTags.map)));
}

// Map methods call this before reading their arguments. The tag is compared first, so a self value
// of another class is reported as a type error naming Map; only then is the value resolved to its
// object.
GAIMap& LuaCheckSelfMap(LuaState& state) {
    if (!IsScriptClassTag(state.ValueAt(1).tag, ScriptClassTags.map)) state.SelfTypeError(mapClassName);
    return *static_cast<GAIMap*>(LuaResolveEngineObject(state, 1, mapClass));
}

// Resolves the map, then lets the member table push the value. Properties and methods share that
// table, so map.SunAngle and map.NewObject both come through here.
int LuaMapGet(LuaState* state) {
    void* map = LuaResolveEngineObject(*state, 1, mapClass);
    // Keys that are not strings are looked up as the empty name, which no member has.
    const LuaValue key = state->ValueAt(2);
    const LuaString* name = key.IsString() ? state->global->String(key.payload) : nullptr;
    if (name && mapMembers.GetMember(*state, map, *name, mapClassName) == 1) return 1;
    // Reached for an unknown name or a key that is not a string. No return follows, so the
    // function relies on NoMemberError not coming back.
    state->NoMemberError(mapClassName, name ? name->Text() : "");
}

// The counterpart of LuaMapGet. The bindings read the new value from the stack at assignedIndex,
// so nothing may be pushed below or removed from there before SetMember runs.
int LuaMapSet(LuaState* state) {
    void* map = LuaResolveEngineObject(*state, 1, mapClass);
    const LuaValue key = state->ValueAt(2);
    const LuaString* name = key.IsString() ? state->global->String(key.payload) : nullptr;
    if (name && mapMembers.SetMember(*state, map, *name, mapClassName)) return 0;
    state->NoMemberError(mapClassName, name ? name->Text() : "");
}

// Entries count from 1 for scripts and from 0 in the map. With 8 entries, key 1 gives element 0
// and key 8 gives element 7, while 0 and 9 give nil.
int LuaSplatterPaletteGet(LuaState* state) {
    GAIMap& map = *static_cast<GAIMap*>(LuaResolveEngineObject(*state, 1, paletteClass));
    // A key that is not a number becomes 0, which the range test turns into nil. Saturating keeps
    // a huge number out of range instead of letting the conversion overflow.
    const int64_t entry = state->IsNumber(2) ? stx::saturate_cast<int64_t>(state->ToNumber(2)) : 0;
    if (entry < 1 || entry > static_cast<int64_t>(map.SplatterPalette.size()))
        state->PushNil();
    else
        LuaPushEngineValue(*state, ScriptClassTags.splatterPaletteEntry,
                           &map.SplatterPalette[static_cast<size_t>(entry - 1)]);
    return 1;
}

// An unknown key reads as nil here, whereas an unknown member of a Map is an error.
int LuaSplatterPaletteEntryGet(LuaState* state) {
    GSplatterPaletteEntry& entry = ResolveEntry(*state);
    const std::string key = EntryKey(*state);
    if (key == "Stretch")
        state->PushNumber(entry.Stretch);
    else if (key == "Name")
        state->PushStdString(entry.Name);
    else if (key == "Texture")
        LuaPushEngineValue(*state, ScriptClassTags.texture, entry.Texture.Get());
    else
        state->PushNil();
    return 1;
}

// Unknown keys are ignored without an error. A value of the wrong type clears the field: Stretch
// becomes 0, Name becomes empty and Texture is reset.
int LuaSplatterPaletteEntrySet(LuaState* state) {
    GSplatterPaletteEntry& entry = ResolveEntry(*state);
    const std::string key = EntryKey(*state);
    // Numbers count as text, so assigning 5 to Name stores its text form.
    const bool text = state->IsString(assignedIndex) || state->IsNumber(assignedIndex);
    if (key == "Stretch") {
        entry.Stretch = AssignedNumber(*state);
    } else if (key == "Name") {
        entry.Name = text ? state->ToString(assignedIndex) : "";
    } else if (key == "Texture") {
        if (text)
            entry.SetTextureFromScript(state->ToString(assignedIndex));
        else
            entry.Texture.Reset();
    }
    return 0;
}

// Cuts scripts off from a map that is going away. It needs the map's members still in place, since
// it works from their addresses; DeleteObjectsOnTakeDown calls it last, after the objects are
// gone. Without a main state there are no handles to revoke.
void RevokeMapScriptValues(const GAIMap& map) {
    if (!LuaEngineMainState || !LuaEngineMainState->global) return;
    LuaEngineHandles& handles = LuaEngineMainState->global->engineHandles;
    // The map and its palette share the map's word; the colour views and entries have their own.
    handles.Revoke(&map);
    // This list must match the MapPoint members in AddPropertyMembers: the addresses revoked here
    // are the ones their getters push.
    for (const void* view :
         {static_cast<const void*>(map.Ambient.data()), static_cast<const void*>(map.SunColor.data()),
          static_cast<const void*>(map.Sky.SkyNightStarColor.data()),
          static_cast<const void*>(map.Sky.SkySunDrawColor.data())})
        handles.Revoke(view);
    // Each entry is revoked by its own address, the one LuaSplatterPaletteGet pushes, so the
    // palette must still hold its entries at this point.
    for (const GSplatterPaletteEntry& entry : map.SplatterPalette)
        handles.Revoke(&entry);
}
