// Tally equality and the two interface tables built from a tally.
#include "units/g_actioner_tally.h"

#include "bindings/script_binding_helpers.h"
#include "raster/g_texture.h"
#include "script/state.h"
#include "units/g_actioner_template.h"
#include "userdata/g_data_value.h"

// Compares tallies and lays a tally out as a Lua table in two forms. Both builders push a table,
// let SetHead and SetTail fill the shared fields, and call themselves for the sub-menu. Each call
// leaves exactly one new table on the stack, which lets a parent store a recursive result straight
// into its own table. Comparing subMenu makes equality descend the whole tree as well.
bool GActionerTally::operator==(const GActionerTally& other) const {
    return actioner == other.actioner && iconCounts == other.iconCounts && RededOut == other.RededOut &&
           GreyedOut == other.GreyedOut && offCount == other.offCount && onCount == other.onCount &&
           subMenu == other.subMenu && gestationIcon == other.gestationIcon &&
           gestatingCount == other.gestatingCount && gestationFraction == other.gestationFraction &&
           gestationActive == other.gestationActive;
}

LuaState& LuaSetFieldString(LuaState& state, const char* key, const std::string& value) {
    state.PushStdString(value);
    // The pushed value is on top, so the table is at -2. SetField pops the value, leaving the
    // table on top for the next field.
    state.SetField(-2, key);
    return state;
}

LuaState& LuaSetFieldBoolean(LuaState& state, const char* key, bool value) {
    state.PushBoolean(value);
    state.SetField(-2, key);
    return state;
}

namespace {

void SetNumber(LuaState& state, const char* key, float value) {
    state.PushNumber(value);
    state.SetField(-2, key);
}

// Name, Details, ExtendedDetails and Type, which both tables start with.
void SetHead(LuaState& state, const GActionerTally& tally, const std::string& name) {
    LuaSetFieldString(state, "Name", name);
    const GActionerTemplate* actioner = tally.actioner;
    // A tally without an actioner still gets these fields, as empty strings and a Type of 0.
    LuaSetFieldString(state, "Details", actioner ? actioner->Details : std::string());
    LuaSetFieldString(state, "ExtendedDetails", actioner ? actioner->ExtendedDetails : std::string());
    SetNumber(state, "Type", actioner ? static_cast<float>(actioner->Type) : 0.0f);
}

// GreyedOut, RededOut, On, CursorType and Stats, which follow the icon in both.
void SetTail(LuaState& state, const GActionerTally& tally) {
    LuaSetFieldBoolean(state, "GreyedOut", tally.GreyedOut);
    LuaSetFieldBoolean(state, "RededOut", tally.RededOut);
    // A tie counts as on: 2 on and 2 off give true, 1 on and 2 off give false, and a fresh tally
    // with 0 and 0 gives true.
    LuaSetFieldBoolean(state, "On", tally.onCount >= tally.offCount);
    const GActionerTemplate* actioner = tally.actioner;
    if (!actioner) return;
    // One cursor is stored as a plain string, several as an array from 1 in the set's sorted
    // order. With none the field stays absent.
    if (actioner->CursorType.size() == 1) {
        LuaSetFieldString(state, "CursorType", *actioner->CursorType.begin());
    } else if (!actioner->CursorType.empty()) {
        state.PushNewTable();
        float key = 1;
        for (const std::string& cursor : actioner->CursorType) {
            state.PushNumber(key++);
            state.PushStdString(cursor);
            state.SetTable(-3);
        }
        state.SetField(-2, "CursorType");
    }
    if (!actioner->Stats.empty()) {
        state.PushNewTable();
        for (const auto& [statName, value] : actioner->Stats) {
            // Push leaves exactly one value even for a gone object, so the Stats table is reliably
            // at -2. A nil leaves that name unset.
            value.Push(state);
            state.SetField(-2, statName.c_str());
        }
        state.SetField(-2, "Stats");
    }
}

std::string ResourceName(const GTexture* texture) {
    return texture ? texture->name : std::string();
}

} // namespace

void BuildInterfaceTable(const GActionerTally& tally, LuaState& state, const std::string& name,
                         uint32_t iconTag) {
    state.PushNewTable();
    SetHead(state, tally, name);
    // Units without an icon are counted under the null key, so three of them outvote two units
    // sharing a texture.
    LuaPushEngineValue(state, iconTag, FindMostCommonKey<GTexture*>(tally.iconCounts, nullptr));
    state.SetField(-2, "Icon");
    SetTail(state, tally);
    state.PushNewTable();
    float index = 1;
    for (const auto& [subName, sub] : tally.subMenu) {
        // SetTable needs key and value above the table: the index goes first, the recursive call
        // adds the entry, and the sub-menu is then at -3.
        state.PushNumber(index++);
        BuildInterfaceTable(sub, state, subName, iconTag);
        state.SetTable(-3);
    }
    SetNumber(state, "Count", static_cast<float>(tally.subMenu.size()));
    state.SetField(-2, "SubMenu");
}

void BuildInterfaceTableWithGestation(const GActionerTally& tally, LuaState& state, const std::string& name) {
    state.PushNewTable();
    SetHead(state, tally, name);
    // No unit with an icon gives the empty name.
    LuaSetFieldString(state, "Icon", ResourceName(FindMostCommonKey<GTexture*>(tally.iconCounts, nullptr)));
    SetTail(state, tally);
    state.PushNewTable();
    for (const auto& [subName, sub] : tally.subMenu) {
        BuildInterfaceTableWithGestation(sub, state, subName);
        state.SetField(-2, subName.c_str());
    }
    SetNumber(state, "Count", static_cast<float>(tally.subMenu.size()));
    state.SetField(-2, "SubMenu");
    // Returning before the next push leaves the finished entry table on top, without a Gestation
    // field.
    if (tally.gestatingCount == 0) return;
    state.PushNewTable();
    SetNumber(state, "Count", static_cast<float>(tally.gestatingCount));
    SetNumber(state, "PercentComplete", tally.gestationFraction);
    LuaSetFieldBoolean(state, "Active", tally.gestationActive);
    if (tally.gestationIcon) LuaSetFieldString(state, "Icon", tally.gestationIcon->name);
    state.SetField(-2, "Gestation");
}
