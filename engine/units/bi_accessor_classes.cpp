// DamageAbsorbtion, DamageResistance, DefenceBonus, ActionerList and ResourceDropOffList: the
// accessors through which scripts reach a BI template's or unit's arrays and a template's lists.
#include "bindings/script_binding_helpers.h"
#include "objects/script_class_handlers.h"
#include "script/global_state.h"
#include "script/state.h"
#include "stx/number_cast.h"
#include "units/actioner_script.h"
#include "units/bi_script.h"
#include "units/g_unit_bi_template.h"

#include <array>
#include <cstring>
#include <string>

// Lets scripts index small engine arrays and template lists as if they were tables. An accessor
// value leads back to the real data: its handlers resolve the object, turn the key at stack
// position 2 into an element and read or write it in place. Damage and defence accessors take
// names, looked up in key tables, while the two lists take indexes that start at 1.
// RegisterBIAccessorClasses fills the tags held here, and the push functions need those tags to
// choose the class.
constinit BIAccessorTags BIAccessorClasses;

namespace {

constexpr int assignedIndex = 3;
// Script member lists name Cold before Fire; the arrays keep Fire at index 3 and Cold at 4.
constexpr std::array<std::pair<const char*, size_t>, 7> damageKeys = {{
    {"Slashing", 0},
    {"Crushing", 1},
    {"Piercing", 2},
    {"Cold", 4},
    {"Fire", 3},
    {"Electrical", 5},
    {"MagicEnergy", 6},
}};
// Element 0 (Generic) has no key.
constexpr std::array<std::pair<const char*, size_t>, 3> bonusKeys = {{
    {"Blade", 1},
    {"Blunt", 2},
    {"Projectile", 3},
}};

// These descriptors have no member manager, because the handlers below interpret the keys
// themselves. Each points at the tag that registration fills in, and handlers pass it when
// resolving self.
const LuaEngineClass absorbtionClass{"DamageAbsorbtion", nullptr, &BIAccessorClasses.damageAbsorbtion};
const LuaEngineClass resistanceClass{"DamageResistance", nullptr, &BIAccessorClasses.damageResistance};
const LuaEngineClass bonusClass{"DefenceBonus", nullptr, &BIAccessorClasses.defenceBonus};
const LuaEngineClass actionerListClass{"ActionerList", nullptr, &BIAccessorClasses.actionerList};
const LuaEngineClass dropOffClass{"ResourceDropOffList", nullptr, &BIAccessorClasses.resourceDropOffList};

// The key's text (a number as the language writes it).
std::string KeyText(LuaState& state) {
    // Any other kind of key becomes empty text, which matches no entry and so ends in the
    // no-member error.
    return state.IsString(2) || state.IsNumber(2) ? std::string(state.ToString(2)) : std::string();
}

// The element the key names; raises the no-member error naming the class otherwise.
template <size_t N>
size_t Element(LuaState& state, const std::array<std::pair<const char*, size_t>, N>& keys,
               const char* className) {
    // The match is exact, including case: "Cold" gives element 4, "cold" raises the error.
    const std::string key = KeyText(state);
    for (const auto& [name, element] : keys)
        if (key == name) return element;
    // No return follows, so the function relies on NoMemberError not coming back.
    state.NoMemberError(className, key.c_str());
}

int32_t AssignedInteger(LuaState& state) {
    // A value that is not a number counts as 0, so assigning nil clears the element.
    return state.IsNumber(assignedIndex) ? stx::saturate_cast<int32_t>(state.ToNumber(assignedIndex)) : 0;
}

// Both damage classes name "DamageAbsorbtion" in their errors.
template <const LuaEngineClass& Class> int DamageGet(LuaState* state) {
    // The array type here must stay the one LuaPushDamageAbsorbtion and LuaPushDamageResistance
    // pass in, since the cast from an untyped pointer checks nothing.
    auto& bytes = *static_cast<std::array<uint8_t, 7>*>(LuaResolveEngineObject(*state, 1, Class));
    state->PushNumber(bytes[Element(*state, damageKeys, "DamageAbsorbtion")]);
    return 1;
}

int AbsorbtionSet(LuaState* state) {
    auto& bytes = *static_cast<std::array<uint8_t, 7>*>(LuaResolveEngineObject(*state, 1, absorbtionClass));
    // The cast keeps the low eight bits: 200 is stored as 200, 300 as 44.
    bytes[Element(*state, damageKeys, "DamageAbsorbtion")] = static_cast<uint8_t>(AssignedInteger(*state));
    return 0;
}

int ResistanceSet(LuaState* state) {
    auto& bytes = *static_cast<std::array<uint8_t, 7>*>(LuaResolveEngineObject(*state, 1, resistanceClass));
    // Going through unsigned turns a negative number into a very large one, so the single
    // comparison below covers both ends: 40 stays 40, 250 becomes 100, and so does -5.
    const uint32_t value = static_cast<uint32_t>(AssignedInteger(*state));
    bytes[Element(*state, damageKeys, "DamageAbsorbtion")] = static_cast<uint8_t>(value >= 100 ? 100 : value);
    return 0;
}

int BonusGet(LuaState* state) {
    auto& bytes = *static_cast<std::array<uint8_t, 4>*>(LuaResolveEngineObject(*state, 1, bonusClass));
    state->PushNumber(bytes[Element(*state, bonusKeys, "DefenceBonus")]);
    return 1;
}

int BonusSet(LuaState* state) {
    auto& bytes = *static_cast<std::array<uint8_t, 4>*>(LuaResolveEngineObject(*state, 1, bonusClass));
    // Keeps the low eight bits, as for absorbtion; there is no cap of 100 here.
    bytes[Element(*state, bonusKeys, "DefenceBonus")] = static_cast<uint8_t>(AssignedInteger(*state));
    return 0;
}

// The list carries its template, whose counter numbers a new actioner. Index Count + 1 appends a new
// root actioner with an empty name.
int ActionerListGet(LuaState* state) {
    auto& owner = *static_cast<GUnitBITemplate*>(LuaResolveEngineObject(*state, 1, actionerListClass));
    // Tested before the number check, which would otherwise turn this string key into an error.
    if (state->IsString(2) && std::strcmp(state->ToString(2), "Count") == 0) {
        state->PushNumber(static_cast<float>(owner.Actioners.size()));
        return 1;
    }
    if (!state->IsNumber(2)) state->RaiseError("Member Invalid Access");
    const int64_t i = stx::saturate_cast<int64_t>(state->ToNumber(2));
    const int64_t count = static_cast<int64_t>(owner.Actioners.size());
    // With three root actioners, 1 to 3 read an existing one, 4 passes and appends, and 0 and 5
    // raise the error.
    if (i < 1 || i - 1 > count) state->RaiseError("Index out of bounds");
    // Reading one past the end therefore changes the template: Count is one higher afterwards.
    GActionerTemplate& actioner =
        i - 1 == count ? owner.AddActioner("") : *owner.Actioners[static_cast<size_t>(i - 1)];
    LuaPushActioner(*state, actioner);
    return 1;
}

int DropOffGet(LuaState* state) {
    auto& flags =
        static_cast<GUnitBITemplate*>(LuaResolveEngineObject(*state, 1, dropOffClass))->ResourceDropOff;
    // A key that is not a number becomes 0, which is outside 1 to 16 and so reads as false without
    // an error.
    const int64_t i = state->IsNumber(2) ? stx::saturate_cast<int64_t>(state->ToNumber(2)) : 0;
    // The range tests come first so that flags is not indexed outside its bounds; key 5 reads
    // flags[4].
    state->PushBoolean(i >= 1 && i <= 16 && flags[static_cast<size_t>(i - 1)]);
    return 1;
}

int DropOffSet(LuaState* state) {
    auto& flags =
        static_cast<GUnitBITemplate*>(LuaResolveEngineObject(*state, 1, dropOffClass))->ResourceDropOff;
    const int64_t i = state->IsNumber(2) ? stx::saturate_cast<int64_t>(state->ToNumber(2)) : 0;
    // Assigning outside 1 to 16 is ignored without an error, matching the getter.
    if (i >= 1 && i <= 16) flags[static_cast<size_t>(i - 1)] = state->ToBoolean(assignedIndex);
    return 0;
}

} // namespace

void RegisterBIAccessorClasses(LuaState& state) {
    BIAccessorClasses.damageAbsorbtion =
        LuaRegisterClass(state, "DamageAbsorbtion", &DamageGet<absorbtionClass>, &AbsorbtionSet);
    BIAccessorClasses.damageResistance =
        LuaRegisterClass(state, "DamageResistance", &DamageGet<resistanceClass>, &ResistanceSet);
    BIAccessorClasses.defenceBonus = LuaRegisterClass(state, "DefenceBonus", &BonusGet, &BonusSet);
    // No set handler is given: scripts change an actioner through the value ActionerListGet
    // returns.
    BIAccessorClasses.actionerList = LuaRegisterClass(state, "ActionerList", &ActionerListGet, nullptr);
    BIAccessorClasses.resourceDropOffList =
        LuaRegisterClass(state, "ResourceDropOffList", &DropOffGet, &DropOffSet);
}

int LuaPushDamageAbsorbtion(LuaState& state, std::array<uint8_t, 7>& bytes) {
    return LuaPushEngineValue(state, BIAccessorClasses.damageAbsorbtion, &bytes);
}

int LuaPushDamageResistance(LuaState& state, std::array<uint8_t, 7>& bytes) {
    return LuaPushEngineValue(state, BIAccessorClasses.damageResistance, &bytes);
}

// Takes four bytes where the damage arrays have seven; BonusGet and BonusSet cast back to exactly
// this type.
int LuaPushDefenceBonus(LuaState& state, std::array<uint8_t, 4>& bytes) {
    return LuaPushEngineValue(state, BIAccessorClasses.defenceBonus, &bytes);
}
