// Weapon, WeaponTemplate and AttackType.
#include "creatures/weapon_script.h"

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "bindings/script_world.h"
#include "creatures/creature_script_classes.h"
#include "creatures/g_creature_weapon.h"
#include "creatures/g_unit_creature.h"
#include "creatures/g_unit_creature_template.h"
#include "creatures/weapon_slots.h"
#include "objects/g_map_object_base_template.h"
#include "objects/script_member_binding.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"

#include <array>
#include <string>

namespace {

// Exposes creature weapons and the weapon entries of creature templates to Lua as two classes. A
// script value stands for a slot, not a weapon: the slot gives a creature's ID or a template, plus
// an index, and is resolved again at each access, so a weapon that has gone raises an error. Gets
// and sets then go by name through shared member tables, where template entries try their own
// members before those of the weapon they hold. LuaSetUp_Weapon has to run first, as the push
// functions give nil until it has registered the classes.
constexpr const char* weaponClassName = "Weapon";
constexpr const char* templateClassName = "WeaponTemplate";
// In a set handler the stack holds the object at 1, the key at 2 and the assigned value at 3.
constexpr int assignedIndex = 3;

using Binding = CLuaBind_Functions<GCreatureWeapon>;
using TemplateBinding = CLuaBind_Functions<GCreatureWeaponTemplate>;

// These bindings take a plain GCreatureWeapon, so one table serves both a creature's own weapon
// and the weapon inside a template entry.
LuaInterfacePropertyManager<GCreatureWeapon> weaponMembers;
// What WeaponTemplate adds; names it lacks are looked up among weaponMembers on the entry's weapon.
LuaInterfacePropertyManager<GCreatureWeaponTemplate> templateMembers;

// The field is a template argument, so the lambdas capture nothing. Values reach the script as
// floats, which are exact for integers only up to 16777216: 16777217 reads back as 16777216.
template <int32_t GCreatureWeapon::*Field> Binding IntegerMember() {
    return Binding{
        [](LuaState& state, GCreatureWeapon& w) { state.PushNumber(static_cast<float>(w.*Field)); },
        [](LuaState& state, GCreatureWeapon& w) { w.*Field = AssignedInteger(state); }};
}
template <GDamageType Type> Binding DamageMember() {
    return Binding{
        [](LuaState& state, GCreatureWeapon& w) { state.PushNumber(static_cast<float>(w.Damage[Type])); },
        [](LuaState& state, GCreatureWeapon& w) { w.Damage[Type] = AssignedInteger(state); }};
}
// The setter keeps a reference to whatever value the script assigned, and the getter pushes the
// value behind it.
template <CLuaObjectRef GCreatureWeaponTemplate::*Field> TemplateBinding HandlerMember() {
    return TemplateBinding{
        [](LuaState& state, GCreatureWeaponTemplate& t) { state.PushObject(t.*Field); },
        [](LuaState& state, GCreatureWeaponTemplate& t) { t.*Field = state.MakeRef(assignedIndex); }};
}

Binding type = IntegerMember<&GCreatureWeapon::Type>();
Binding launchBoneIndex = IntegerMember<&GCreatureWeapon::LaunchBoneIndex>();
Binding hitRating = IntegerMember<&GCreatureWeapon::HitRating>();
Binding range{[](LuaState& state, GCreatureWeapon& w) { state.PushNumber(w.Range); },
              [](LuaState& state, GCreatureWeapon& w) { w.Range = AssignedFloat(state); }};
// A creature's weapon holds the resolved projectile template, so reading gives that template's
// name and assigning goes through the weapon's own setter. A template entry stores just the name.
Binding projectile{
    [](LuaState& state, GCreatureWeapon& w) {
        if (w.ProjectileTemplate)
            state.PushStdString(w.ProjectileTemplate->Name);
        else
            state.PushNil();
    },
    [](LuaState& state, GCreatureWeapon& w) { w.SetProjectileFromScript(state, assignedIndex); }};
Binding slashing = DamageMember<Slashing>();
Binding crushing = DamageMember<Crushing>();
Binding piercing = DamageMember<Piercing>();
Binding fire = DamageMember<Fire>();
Binding cold = DamageMember<Cold>();
Binding electrical = DamageMember<Electrical>();
Binding magicEnergy = DamageMember<MagicEnergy>();

// A template entry names its projectile; creatures resolve the name (a number as its text).
TemplateBinding templateProjectile{[](LuaState& state, GCreatureWeaponTemplate& t) {
                                       if (t.ProjectileName.empty())
                                           state.PushNil();
                                       else
                                           state.PushStdString(t.ProjectileName);
                                   },
                                   [](LuaState& state, GCreatureWeaponTemplate& t) {
                                       const bool text =
                                           state.IsString(assignedIndex) || state.IsNumber(assignedIndex);
                                       // Assigning nil, a table or any other value that is neither
                                       // string nor number clears the name, and the getter then
                                       // gives nil. The number 12 is kept as the text "12".
                                       t.ProjectileName =
                                           text ? std::string(state.ToString(assignedIndex)) : std::string();
                                   }};
TemplateBinding onStrike = HandlerMember<&GCreatureWeaponTemplate::OnStrike>();
TemplateBinding onProjectileHit = HandlerMember<&GCreatureWeaponTemplate::OnProjectileHit>();

// The cast to a slot relies on the tag test before it. A bare handle does not say which class it
// belongs to, so handleToo is for the get and set handlers alone, which are registered per class.
const GWeaponSlot* SlotAt(LuaState& state, int index, uint32_t tag, bool handleToo) {
    const LuaValue value = state.ValueAt(index);
    // Get and set handlers receive their object as a handle carrying the value's payload.
    if (!IsScriptClassTag(value.tag, tag) && !(handleToo && value.tag == LuaTagHandle)) return nullptr;
    return static_cast<const GWeaponSlot*>(state.global->engineHandles.Resolve(value.payload));
}

// The creature is looked up by ID each time, so a slot that outlives its creature gives null. The
// index is tested against the present weapon count: index 2 on a creature with two weapons also
// gives null. The result points into the creature's Weapons, so look it up again instead of
// keeping it.
GCreatureWeapon* CreatureWeaponOf(const GWeaponSlot& slot) {
    GMapObjectBase* object = EngineScriptWorld().FindObject(slot.creatureId);
    GUnitCreature* creature = object ? object->As<GUnitCreature>() : nullptr;
    if (!creature || slot.index >= creature->Weapons.size()) return nullptr;
    return &creature->Weapons[slot.index];
}

// Unlike a creature, the owning template is reached by its pointer with no lookup by ID, so it
// must still be alive when the slot is used.
GCreatureWeaponTemplate* TemplateEntryOf(const GWeaponSlot& slot) {
    if (!slot.owner || slot.index >= slot.owner->Weapons.size()) return nullptr;
    return &slot.owner->Weapons[slot.index];
}

// Being noreturn, it lets callers dereference their pointer straight after the null check.
[[noreturn]] void RaiseGone(LuaState& state, const char* className) {
    state.RaiseError(std::string("Attempt to access ") + className + " that no longer exists");
}

// A key that is not a string gives null, which the get handlers turn into nil and the set handlers
// into an error: reading weapon[1] gives nil, assigning it fails.
const LuaString* KeyString(LuaState& state) {
    const LuaValue key = state.ValueAt(2);
    return key.IsString() ? state.global->String(key.payload) : nullptr;
}

// A wrong argument and a weapon that has gone end in the same error, so the handlers can use the
// reference without further checks.
GCreatureWeapon& WeaponSelf(LuaState& state) {
    const GWeaponSlot* slot = SlotAt(state, 1, CreatureScriptClasses.weapon, true);
    GCreatureWeapon* weapon = slot ? CreatureWeaponOf(*slot) : nullptr;
    if (!weapon) RaiseGone(state, weaponClassName);
    return *weapon;
}

GCreatureWeaponTemplate& TemplateSelf(LuaState& state) {
    const GWeaponSlot* slot = SlotAt(state, 1, CreatureScriptClasses.weaponTemplate, true);
    GCreatureWeaponTemplate* entry = slot ? TemplateEntryOf(*slot) : nullptr;
    if (!entry) RaiseGone(state, templateClassName);
    return *entry;
}

// Names no member has read nil.
int WeaponGet(LuaState* state) {
    GCreatureWeapon& weapon = WeaponSelf(*state);
    const LuaString* key = KeyString(*state);
    if (key && weaponMembers.GetMember(*state, &weapon, *key, weaponClassName) == 1) return 1;
    state->PushNil();
    return 1;
}

// Stricter than reading: a name that no member accepts is an error. NoMemberError must not come
// back, since no return follows it.
int WeaponSet(LuaState* state) {
    GCreatureWeapon& weapon = WeaponSelf(*state);
    const LuaString* key = KeyString(*state);
    if (key && weaponMembers.SetMember(*state, &weapon, *key, weaponClassName)) return 0;
    state->NoMemberError(weaponClassName, key ? key->Text() : state->ToString(2));
}

// The entry's own members go first because "Projectile" is in both tables. Here it has to mean the
// entry's ProjectileName; with the order reversed, the projectile of the weapon inside would
// answer.
int TemplateGet(LuaState* state) {
    GCreatureWeaponTemplate& entry = TemplateSelf(*state);
    const LuaString* key = KeyString(*state);
    if (key && templateMembers.GetMember(*state, &entry, *key, templateClassName) == 1) return 1;
    if (key && weaponMembers.GetMember(*state, &entry.weapon, *key, templateClassName) == 1) return 1;
    state->PushNil();
    return 1;
}

// Keeps the order of TemplateGet, so a name is written where it is read. Assigning "Range", which
// the entry's own table lacks, changes the weapon inside the entry.
int TemplateSet(LuaState* state) {
    GCreatureWeaponTemplate& entry = TemplateSelf(*state);
    const LuaString* key = KeyString(*state);
    if (key && templateMembers.SetMember(*state, &entry, *key, templateClassName)) return 0;
    if (key && weaponMembers.SetMember(*state, &entry.weapon, *key, templateClassName)) return 0;
    state->NoMemberError(templateClassName, key ? key->Text() : state->ToString(2));
}

// SetDAM (index, value): the damage array's own index 0 to 6; others are ignored.
int SetDAM(LuaState* state) {
    // Template entries find SetDAM through the shared weapon members too, so self may be of either
    // class.
    GCreatureWeapon* weapon = LuaToWeapon(*state, 1);
    if (!weapon) state->SelfTypeError(weaponClassName);
    state->CheckArgCount(3, 2);
    const int32_t index = LuaCheckInteger(*state, 1, 1);
    const int32_t value = LuaCheckInteger(*state, 2, 2);
    // Both arguments have been checked by now, even when the index is then ignored. The write goes
    // to the same array that "Slashing", "Fire" and the other damage members read.
    if (index >= 0 && static_cast<size_t>(index) < weapon->Damage.size())
        weapon->Damage[static_cast<size_t>(index)] = value;
    return 0;
}

// The rows are local, but the bindings they point at have namespace scope and last as long as the
// process.
void AddMembers() {
    const LuaClassEntry members[] = {
        {"Type", &type},
        {"LaunchBoneIndex", &launchBoneIndex},
        {"HitRating", &hitRating},
        {"Range", &range},
        {"Projectile", &projectile},
        {"Slashing", &slashing},
        {"Crushing", &crushing},
        {"Piercing", &piercing},
        {"Fire", &fire},
        {"Cold", &cold},
        {"Electrical", &electrical},
        {"MagicEnergy", &magicEnergy},
        {"SetDAM", &SetDAM},
    };
    weaponMembers.Add(members);
    const LuaClassEntry rows[] = {
        {"OnStrike", &onStrike},
        {"OnProjectileHit", &onProjectileHit},
        {"Projectile", &templateProjectile},
    };
    templateMembers.Add(rows);
}

LuaValue Text(LuaState& state, const char* text) {
    return LuaValue::String(state.global->NewStringFromText(text));
}

void SetAttackTypeTable(LuaState& state) {
    LuaTable& types = state.global->NewTable();
    constexpr std::array<std::pair<const char*, int32_t>, 4> entries = {{
        {"Generic", GAttackType::Generic},
        {"Blade", GAttackType::Blade},
        {"Blunt", GAttackType::Blunt},
        {"Projectile", GAttackType::Projectile},
    }};
    for (const auto& [key, value] : entries)
        types.Set(Text(state, key), LuaValue::Number(static_cast<float>(value)));
    // The flags are set once the four entries are in, so the table is filled while still writable.
    types.readOnly = 1;
    types.strict = 1;
    state.Globals().Set(Text(state, "AttackType"), LuaValue::Table(types.index));
}

} // namespace

void LuaSetUp_Weapon(LuaState& state) {
    // The bindings are shared by every state the engine opens; they are added once per process.
    if (weaponMembers.Size() == 0) AddMembers();
    // Registration, unlike the member tables, is repeated for each state passed in.
    CreatureScriptClasses.weapon = LuaRegisterClass(state, weaponClassName, &WeaponGet, &WeaponSet);
    CreatureScriptClasses.weaponTemplate =
        LuaRegisterClass(state, templateClassName, &TemplateGet, &TemplateSet);
    SetAttackTypeTable(state);
}

int LuaPushCreatureWeapon(LuaState& state, GUnitCreature& creature, uint32_t index) {
    // A tag of 0 means the class has not been registered, so there is nothing to tag the value
    // with.
    if (CreatureScriptClasses.weapon == 0) return state.PushNil();
    // What is pushed is the address of a slot kept in the creature's WeaponSlots, not of the
    // weapon itself.
    return LuaPushEngineValue(state, CreatureScriptClasses.weapon,
                              &creature.WeaponSlots.Creature(creature.ID, index));
}

int LuaPushWeaponTemplate(LuaState& state, GUnitCreatureTemplate& owner, uint32_t index) {
    if (CreatureScriptClasses.weaponTemplate == 0) return state.PushNil();
    return LuaPushEngineValue(state, CreatureScriptClasses.weaponTemplate,
                              &owner.WeaponSlots.Template(owner, index));
}

// Takes a tagged Weapon value and no bare handle. The slot is handed out only together with a live
// weapon: if the creature has gone, both results are null even though the slot was found.
GCreatureWeapon* LuaToCreatureWeapon(LuaState& state, int index, const GWeaponSlot** slot) {
    const GWeaponSlot* found = SlotAt(state, index, CreatureScriptClasses.weapon, false);
    GCreatureWeapon* weapon = found ? CreatureWeaponOf(*found) : nullptr;
    if (slot) *slot = weapon ? found : nullptr;
    return weapon;
}

// Tries a creature's weapon first, then a template entry. The first attempt sets the caller's slot
// to null when it fails, and the second then writes its own result. For an entry the result is the
// weapon inside the template, so changes made through it change the template.
GCreatureWeapon* LuaToWeapon(LuaState& state, int index, const GWeaponSlot** slot) {
    if (GCreatureWeapon* weapon = LuaToCreatureWeapon(state, index, slot)) return weapon;
    const GWeaponSlot* found = SlotAt(state, index, CreatureScriptClasses.weaponTemplate, false);
    GCreatureWeaponTemplate* entry = found ? TemplateEntryOf(*found) : nullptr;
    if (slot) *slot = entry ? found : nullptr;
    return entry ? &entry->weapon : nullptr;
}
