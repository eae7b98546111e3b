// The BI unit's script side: its events, the stat table, the actioner masks, save and dump lines.
#include "units/g_unit_bi.h"

#include "map/map_object_save.h"
#include "script/global_state.h"
#include "script/state.h"
#include "units/g_actioner_tally.h"
#include "units/g_unit_bi_template.h"
#include "units/g_unit_world.h"
#include "userdata/g_data_value.h"

#include <numeric>
#include <ostream>

// Connects the unit to Lua and to its text output. The event calls share one pattern: a stack
// guard, the template's handler, this unit as first argument, then the rest. Handlers belong to
// the template, so dropping one after an error silences it for the template's other units too,
// while the actioner masks are kept per unit. The save methods write Lua lines for values that
// differ from the template, and DebugDump prints current values whatever the template holds.
void GUnitBI::CallOnStruck(GUnitBI* attacker) {
    GUnitBITemplate& t = BITemplate();
    if (t.OnStruck.IsEmpty() || !LuaEngineMainState) return;
    LuaState& state = *LuaEngineMainState;
    LuaStackGuard guard(state);
    state.PushObject(t.OnStruck);
    PushToScript(state);
    if (attacker)
        attacker->PushToScript(state);
    else
        state.PushNil();
    // After one failed call the handler is dropped, so a broken script does not raise the same
    // error on each hit.
    if (state.CallFunctionNamed("OnStruck", 2, 0) != 0) t.OnStruck.Reset();
}

// A garrisoned unit stays silent. Unlike OnStruck, a failed call leaves the handler in place.
void GUnitBI::CallOnSpeak(float n) {
    GUnitBITemplate& t = BITemplate();
    if ((Flags & GMapObjectFlags::Garrisoned) || t.OnSpeak.IsEmpty() || !LuaEngineMainState) return;
    LuaState& state = *LuaEngineMainState;
    LuaStackGuard guard(state);
    state.PushObject(t.OnSpeak);
    PushToScript(state);
    state.PushNumber(n);
    state.CallFunctionNamed("OnSpeak", 2, 0);
}

void GUnitBI::CallActionerPressed(const std::string&, CLuaObjectRef& handler, LuaState& from, int first,
                                  int last) {
    if ((Flags & GMapObjectFlags::Garrisoned) || handler.IsEmpty() || !LuaEngineMainState) return;
    LuaState& state = *LuaEngineMainState;
    // Arguments copy over as values, which only mean the same thing within one global state.
    if (from.global != state.global) return;
    // The values are read before anything is pushed, because from may be the very state the call
    // runs on. With first 2 and last 4 three values are copied and the handler gets four
    // arguments; an empty range leaves just the unit.
    std::vector<LuaValue> arguments;
    for (int k = first; k <= last; ++k)
        arguments.push_back(from.ValueAt(k));
    LuaStackGuard guard(state);
    state.PushObject(handler);
    PushToScript(state);
    for (const LuaValue& value : arguments)
        state.Push(value);
    state.CallFunctionNamed("ActionerPressed", 1 + static_cast<int>(arguments.size()), 0);
}

// Runs on the caller's state, not on the main one, and returns false when the template has no
// handler.
bool GUnitBI::ClickOnUnit(LuaState& state, GMapObjectBase* other, bool flag) {
    GUnitBITemplate& t = BITemplate();
    if (t.ClickOnUnit.IsEmpty()) return false;
    LuaStackGuard guard(state);
    state.PushObject(t.ClickOnUnit);
    PushToScript(state);
    if (other)
        other->PushToScript(state);
    else
        state.PushNil();
    state.PushBoolean(flag);
    // A failed call counts as false.
    if (state.CallFunctionNamed("ClickOnUnit", 3, 1) != 0) return false;
    const LuaValue result = state.ValueAt(-1);
    // Lua's own truth rule: false and nil are false, and anything else is true, the number 0
    // included.
    if (result.tag == LuaTagBoolean) return result.payload != 0;
    return !result.IsNil();
}

// Lets the script fill a table and copies its entries into values. The caller keeps table between
// calls so that it can be reused. Entries already in values are not cleared, so a name the script
// no longer sets keeps its earlier value.
void GUnitBI::GetStatTable(std::map<std::string, GDataValue>& values, CLuaObjectRef& table, float n) {
    GUnitBITemplate& t = BITemplate();
    if (t.BuildStatTable.IsEmpty() || !LuaEngineMainState) return;
    LuaState& state = *LuaEngineMainState;
    LuaStackGuard guard(state);
    state.PushObject(t.BuildStatTable);
    PushToScript(state);
    // A reference from another global state means nothing in this one, so a new table replaces it,
    // just as when there is none yet.
    if (!table.Value().IsTable() || table.Global() != state.global) {
        state.PushNewTable();
        table = state.MakeRef(-1);
    } else {
        state.PushObject(table);
    }
    state.PushNumber(n);
    // The call asks for no results: the handler must write into the table it was given. On an
    // error values stays as it was.
    if (state.CallFunctionNamed("GetStatTable", 3, 0) != 0) {
        t.BuildStatTable.Reset();
        return;
    }
    if (!table.Value().IsTable()) return;
    const LuaTable& entries = *state.global->Table(table.Value().payload);
    LuaValue key, value;
    while (entries.Next(key, value)) {
        if (!(key.IsNumber() || key.tag == LuaTagString)) continue;
        const int top = state.FrameCount();
        // Lua's string conversion can change a number on the stack in place, so a pushed copy is
        // converted and key keeps its type for Next. The stack is then cut back to top, or it
        // would grow with each entry.
        state.Push(key);
        const std::string name = state.ToString(-1);
        state.SetTopIndex(top);
        const GDataValue data = DataValueOf(*state.global, value);
        // A value that converts to Nil does not overwrite an existing entry; it just makes sure
        // that the name is present.
        if (data.kind != GDataValue::Nil)
            values[name] = data;
        else
            values.try_emplace(name);
    }
}

void GUnitBI::CollectShownActioners(LuaState& state, GActionerTallyMap& map) {
    for (const auto& root : BITemplate().Actioners)
        root->CollectShown(state, map, *this, ActionerMasks);
}

// Sets or clears one actioner's bit in the mask that the member pointer selects; the six methods
// below differ only in mask and direction. A name that is not in the tree changes nothing.
void GUnitBI::ChangeActionerBit(const std::string& name, uint32_t GActionerMasks::*mask, bool set) {
    const int32_t number = BITemplate().FindActionerNumber(name);
    if (number == -1) return;
    // The number is taken modulo 32, as in the two tests below, so actioner 5 uses 0x20 and 33
    // shares bit 1 with actioner 1.
    const uint32_t bit = 1u << (static_cast<uint32_t>(number) & 31u);
    if (set)
        ActionerMasks.*mask |= bit;
    else
        ActionerMasks.*mask &= ~bit;
    GUnitWorld& world = UnitWorld();
    // Asked for only when this unit is the primary selection, and then for its owner.
    if (world.IsPrimarySelection(*this)) world.SetActionerRefresh(Owner);
}

void GUnitBI::ShowActioner(const std::string& name) {
    ChangeActionerBit(name, &GActionerMasks::shown, true);
}
void GUnitBI::HideActioner(const std::string& name) {
    ChangeActionerBit(name, &GActionerMasks::shown, false);
}
void GUnitBI::GreyActioner(const std::string& name) {
    ChangeActionerBit(name, &GActionerMasks::greyed, true);
}
void GUnitBI::UngreyActioner(const std::string& name) {
    ChangeActionerBit(name, &GActionerMasks::greyed, false);
}
void GUnitBI::RedActioner(const std::string& name) {
    ChangeActionerBit(name, &GActionerMasks::reded, true);
}
void GUnitBI::UnredActioner(const std::string& name) {
    ChangeActionerBit(name, &GActionerMasks::reded, false);
}

bool GUnitBI::IsGreyedActioner(const std::string& name) const {
    const int32_t number = BITemplate().FindActionerNumber(name);
    // Shift binds tighter than &: with number 5 and greyed 0x20 this is 1 & 1. An unknown name
    // counts as not greyed.
    return number != -1 && (ActionerMasks.greyed >> (static_cast<uint32_t>(number) & 31u) & 1u);
}

bool GUnitBI::IsRededActioner(const std::string& name) const {
    const int32_t number = BITemplate().FindActionerNumber(name);
    return number != -1 && (ActionerMasks.reded >> (static_cast<uint32_t>(number) & 31u) & 1u);
}

namespace {

// The damage types in save-line order: Cold (index 4) before Fire (index 3).
struct SavedType {
    const char* name;
    // Position in the unit's and the template's arrays, which must use the same order.
    size_t index;
};
constexpr SavedType SavedDamageTypes[] = {{"Slashing", 0}, {"Crushing", 1},   {"Piercing", 2},   {"Cold", 4},
                                          {"Fire", 3},     {"Electrical", 5}, {"MagicEnergy", 6}};
// Starts at index 1, so entry 0 takes no part in the save.
constexpr SavedType SavedDefenceBonuses[] = {{"Blade", 1}, {"Blunt", 2}, {"Projectile", 3}};

bool Differs(float a, float b) {
    // An exact test without tolerance, so the smallest change is saved; NaN differs even from
    // itself.
    return !(a == b);
}

} // namespace

// Writes assignments to O for what differs from the template, so loading relies on O being a unit
// newly made from that same template. Lines for passing state, such as the player mask and the
// targeted count, go into game saves only.
void GUnitBI::SaveBIScript(std::ostream& out, bool gameSave) {
    SaveUnitScript(out, gameSave);
    const GUnitBITemplate& t = BITemplate();
    if (gameSave) WriteCurResourceLine(out, "O.cpmk=", CurPlayerMask, t.Textures, t.DefaultPlayerMask);
    // A unit killed in the saved step is dead already (its corpse is saved): a game save gives that to
    // the resume state, since this line would kill it a second time.
    if (HitPoints != t.HitPointCap && !(gameSave && HitPoints <= 0))
        out << "O.HitPoints=" << HitPoints << "\n";
    if (HitPointCap != t.HitPointCap) out << "O.HitPointCap=" << HitPointCap << "\n";
    if (Differs(View, t.View)) out << "O.View=" << View << "\n";
    if (DefenceRating != t.DefenceRating) out << "O.DefenceRating=" << DefenceRating << "\n";
    // The entries are bytes, which a stream would print as characters; unsigned makes 65 come out
    // as 65 and not as A.
    for (const SavedType& type : SavedDamageTypes)
        if (DamageAbsorbtion[type.index] != t.DamageAbsorbtion[type.index])
            out << "O.DamageAbsorbtion." << type.name << "=" << unsigned{DamageAbsorbtion[type.index]}
                << "\n";
    for (const SavedType& type : SavedDamageTypes)
        if (DamageResistance[type.index] != t.DamageResistance[type.index])
            out << "O.DamageResistance." << type.name << "=" << unsigned{DamageResistance[type.index]}
                << "\n";
    if (GatheringType != t.GatheringType) out << "O.GatheringType=" << GatheringType << "\n";
    if (ResourceType != t.ResourceType) out << "O.ResourceType=" << ResourceType << "\n";
    if (Differs(ResourceAmount, t.ResourceAmount)) out << "O.ResourceAmount=" << ResourceAmount << "\n";
    for (const SavedType& bonus : SavedDefenceBonuses)
        if (DefenceBonus[bonus.index] != t.DefenceBonus[bonus.index])
            out << "O.DefenceBonus." << bonus.name << "=" << unsigned{DefenceBonus[bonus.index]} << "\n";
    if (gameSave && TargetedCount != 0) out << "O._TargetedCount=" << TargetedCount << "\n";
    // Kept last because it points O at other objects while it runs.
    if (gameSave) SaveGarrison(out);
}

namespace {

// Low byte first, in decimal: 0x01020304 is written as 4,3,2,1.
void WriteIdBytes(std::ostream& out, uint32_t id) {
    out << (id & 0xff) << "," << (id >> 8 & 0xff) << "," << (id >> 16 & 0xff) << "," << (id >> 24);
}

} // namespace

void GUnitBI::SaveGarrison(std::ostream& out) {
    if (GarrisonList.empty()) return;
    // O names each member while its lines run; C keeps the unit for the lines after these.
    out << "C=O\n";
    for (uint32_t id : GarrisonList) {
        GMapObjectBase* creature = GarrisonMember(id);
        // An ID that no longer resolves and a member marked NoSave are left out; if that leaves
        // none, the two lines around the loop merely set O to itself.
        if (!creature || (creature->Flags & GMapObjectFlags::NoSave)) continue;
        WriteObjectCreationScript(out, *creature, true);
        out << "M:GarrisonFromSave(";
        // The holder's four bytes come first, then the member's, eight arguments in all.
        WriteIdBytes(out, ID);
        out << ",";
        WriteIdBytes(out, creature->ID);
        out << ")\n";
    }
    out << "O=C\n";
}

void GUnitBI::DebugDump(std::ostream& out) {
    GUnitObject::DebugDump(out);
    out << "\tShownActioners=" << ActionerMasks.shown << "\r\n";
    out << "\tGreyedActioners=" << ActionerMasks.greyed << "\r\n";
    out << "\tRededActioners=" << ActionerMasks.reded << "\r\n";
    out << "\tView=" << View << "\r\n";
    out << "\tViewHeightBonus=" << ViewHeightBonus << "\r\n";
    out << "\tPlayer=" << Owner << "\r\n";
    out << "\tHitPoints=" << HitPoints << "\r\n";
    out << "\tHitPointCap=" << HitPointCap << "\r\n";
    out << "\tDefenceRating=" << DefenceRating << "\r\n";
    out << "\tGatheringType=" << GatheringType << "\r\n";
    out << "\tResourceType=" << ResourceType << "\r\n";
    out << "\tResourceAmount=" << ResourceAmount << "\r\n";
    for (size_t i = 0; i < DamageAbsorbtion.size(); ++i)
        out << "\tDamageAbsorbtion[" << i << "]=" << unsigned{DamageAbsorbtion[i]} << "\r\n";
    for (size_t i = 0; i < DamageResistance.size(); ++i)
        out << "\tDamageResistance[" << i << "]=" << unsigned{DamageResistance[i]} << "\r\n";
    for (size_t i = 0; i < DefenceBonus.size(); ++i)
        out << "\tDefenceBonus[" << i << "]=" << unsigned{DefenceBonus[i]} << "\r\n";
    // Sums the counts, so the line shows slots and not creatures: two entries with counts 2 and 3
    // print 5.
    uint64_t called = 0;
    for (const auto& entry : GarrisonCalledSlots)
        called += entry.second;
    out << "\tGarrisonCalledSlots.size()=" << called << "\r\n";
    out << "\tGarrisonList.size()=" << GarrisonList.size() << "\r\n";
    out << "\tTargetedCount=" << TargetedCount << "\r\n";
}
