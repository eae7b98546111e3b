// The creature's saved-game lines (each only when its value differs from what creation gives) and
// its debug-dump lines.
#include "creatures/g_unit_creature.h"

#include "creatures/g_battalion.h"
#include "creatures/g_unit_creature_template.h"
#include "map/g_creature_dest.h"

#include <ostream>

namespace {

// An object ID as its four bytes, lowest first.
void WriteIdBytes(std::ostream& out, uint32_t id) {
    // The shift binds tighter than the mask, so each byte is moved down first and then cut out.
    // 0x01020304 is written as 4,3,2,1; the top byte needs no mask because the shift leaves
    // nothing above it.
    out << (id & 0xff) << "," << (id >> 8 & 0xff) << "," << (id >> 16 & 0xff) << "," << (id >> 24);
}

// NaN counts as changed, as in the unit lines.
bool Differs(float a, float b) {
    return !(a == b);
}

// Writes the waypoint count, then one flat list with five entries for each waypoint. A single
// waypoint of kind 1 at 10,20 on level 0 without a teleporter gives O:SetPath(1,{1,10,20,0,nil}).
void WritePath(std::ostream& out, const std::vector<path_waypoint>& path) {
    out << "O:SetPath(" << path.size() << ",{";
    for (size_t i = 0; i < path.size(); ++i) {
        const path_waypoint& step = path[i];
        if (i) out << ",";
        out << step.kind << "," << step.x << "," << step.y << "," << step.level;
        // The nil keeps the fifth place filled, so the entries of later waypoints do not shift.
        if (step.teleporter_owner == 0) {
            out << ",nil";
            continue;
        }
        // The time value is written as held, in steps, which is what the reading side takes back.
        out << ",{";
        // The inner table holds five numbers: the owner's four ID bytes, then the time.
        WriteIdBytes(out, step.teleporter_owner);
        out << "," << step.teleporter_time << "}";
    }
    out << "})\n";
}

// The call text must bring its own opening parenthesis, as only the closing one is added here.
// This lets SetAction and SetPrevAction share one argument layout.
void WriteAction(std::ostream& out, const char* call, const GCreatureAction& action) {
    out << call << action.Type() << "," << action.location.x << "," << action.location.y << ","
        << action.location.walkLevel << ",";
    WriteIdBytes(out, action.targetId);
    out << ")\n";
}

void WriteWeapons(std::ostream& out, const std::vector<GCreatureWeapon>& weapons,
                  const std::vector<GCreatureWeaponTemplate>& entries) {
    // Weapons are matched to template entries by position, so the loop stops at the shorter list:
    // a weapon without an entry has nothing to be compared with.
    for (size_t i = 0; i < weapons.size() && i < entries.size(); ++i) {
        const GCreatureWeapon& w = weapons[i];
        const GCreatureWeapon& t = entries[i].weapon;
        // Script weapons count from 1 while the damage index below stays 0-based: damage 0 of the
        // first weapon is written as O.Weapon[1]:SetDAM(0,...).
        const size_t n = i + 1;
        if (w.Type != t.Type) out << "O.Weapon[" << n << "].Type=" << w.Type << "\n";
        if (w.LaunchBoneIndex != t.LaunchBoneIndex)
            out << "O.Weapon[" << n << "].LaunchBoneIndex=" << w.LaunchBoneIndex << "\n";
        if (w.HitRating != t.HitRating) out << "O.Weapon[" << n << "].HitRating=" << w.HitRating << "\n";
        if (Differs(w.Range, t.Range)) out << "O.Weapon[" << n << "].Range=" << w.Range << "\n";
        // SetDAM takes the damage array's own index.
        for (size_t d = 0; d < w.Damage.size(); ++d)
            if (w.Damage[d] != t.Damage[d])
                out << "O.Weapon[" << n << "]:SetDAM(" << d << "," << w.Damage[d] << ")\n";
    }
}

} // namespace

// The base class writes its lines first. The baseline then varies by value: the creature's own
// place for the step end and destination, the template for most statistics, fixed numbers for
// Level, Experience and Skill.
void GUnitCreature::SaveCreatureScript(std::ostream& out, bool gameSave) {
    SaveBIScript(out, gameSave);
    const GUnitCreatureTemplate& t = CreatureTemplate();
    // The step end equals the place once Update has moved the creature there, so the line appears
    // only while a step is still to be taken.
    if (Differs(PositionEnd[0], x) || Differs(PositionEnd[1], y))
        out << "O:SetPE(" << PositionEnd[0] << "," << PositionEnd[1] << ")\n";
    const GCreatureDest& dest = *destination_;
    // Idle sets the destination to the creature's own location, so a creature resting there needs
    // no line. A different walk level alone is enough to write one.
    if (Differs(dest.x, x) || Differs(dest.y, y) || dest.walkLevel != MapLevel)
        out << "O:SetDest(" << dest.x << "," << dest.y << "," << dest.walkLevel << ")\n";
    if (!Path.empty()) WritePath(out, Path);
    if (Differs(RangeHeightBonus, t.RangeHeightBonus))
        out << "O.RangeHeightBonus=" << RangeHeightBonus << "\n";
    if (Differs(WalkSpeed, t.WalkSpeed)) out << "O.WalkSpeed=" << WalkSpeed << "\n";
    if (Differs(RunSpeed, t.RunSpeed)) out << "O.RunSpeed=" << RunSpeed << "\n";
    if (FormationID != 0) {
        out << "O:SetForID(";
        WriteIdBytes(out, FormationID);
        out << ")\n";
    }
    if (Differs(FatigueCap, t.FatigueCap)) out << "O.FatigueCap=" << FatigueCap << "\n";
    // Compared with the template's cap, not the creature's own FatigueCap. With a template cap of
    // 100 and an own cap and fatigue of 120, both lines are written, the cap first.
    if (Differs(Fatigue, t.FatigueCap)) out << "O.Fatigue=" << Fatigue << "\n";
    // Each entry pairs the script key with the current and the template value, so a new integer
    // attribute needs only one more entry here.
    const std::pair<const char*, std::pair<int32_t, int32_t>> attributes[] = {
        {"O.Agility=", {Agility, t.Agility}}, {"O.Fortitude=", {Fortitude, t.Fortitude}},
        {"O.Will=", {Will, t.Will}},          {"O.Initiative=", {Initiative, t.Initiative}},
        {"O.Parry=", {Parry, t.Parry}},       {"O.CounterParry=", {CounterParry, t.CounterParry}}};
    for (const auto& [key, values] : attributes)
        if (values.first != values.second) out << key << values.first << "\n";
    if (Level != 1) out << "O.Level=" << Level << "\n";
    if (Experience != 0) out << "O.Experience=" << Experience << "\n";
    if (Stance != t.Stance) out << "O.Stance=" << Stance << "\n";
    // Compared with 1, not with the construction value 0, so a fresh creature writes its Skill.
    if (Skill != 1) out << "O.Skill=" << Skill << "\n";
    // The script member counts from 1.
    if (CurWeapon != t.DefaultWeapon) out << "O.CurWeapon=" << int64_t{CurWeapon} + 1 << "\n";
    WriteWeapons(out, Weapons, t.Weapons);
    // An idle action writes nothing, not even a location or target it may still hold.
    if (Action.Type() != GCreatureActionType::Idle) WriteAction(out, "O:SetAction(", Action);
    // Holds what Stuck set aside; without this line a creature saved while stuck would lose the
    // action StepStuck returns it to.
    if (PrevAction.Type() != GCreatureActionType::Idle) WriteAction(out, "O:SetPrevAction(", PrevAction);
    if (Flags & GMapObjectFlags::PathLock) out << "O.PathLock=true\n";
}

// Unlike the save, this writes values whether or not they differ from the template, and IDs as
// whole numbers rather than four bytes.
void GUnitCreature::DebugDump(std::ostream& out) {
    GUnitBI::DebugDump(out);
    // Ends the line itself, so callers write just the label before it.
    const auto location = [&](const GMapLocation& l) {
        out << "{" << l.x << "," << l.y << "," << l.walkLevel << "}\r\n";
    };
    out << "\tPositionEnd={" << PositionEnd[0] << "," << PositionEnd[1] << "}\r\n";
    out << "\tAction.Type=" << Action.Type() << "\r\n";
    out << "\tAction.Location=";
    location(Action.location);
    out << "\tAction.TargetID=" << Action.targetId << "\r\n";
    out << "\tPrevAction.Type=" << PrevAction.Type() << "\r\n";
    out << "\tPrevAction.Location=";
    location(PrevAction.location);
    out << "\tPrevAction.TargetID=" << PrevAction.targetId << "\r\n";
    out << "\tRangeHeightBonus=" << RangeHeightBonus << "\r\n";
    out << "\tWalkSpeed=" << WalkSpeed << "\r\n";
    out << "\tRunSpeed=" << RunSpeed << "\r\n";
    out << "\tFormationID=" << FormationID << "\r\n";
    out << "\tFatigue=" << Fatigue << "\r\n";
    out << "\tFatigueCap=" << FatigueCap << "\r\n";
    out << "\tAgility=" << Agility << "\r\n";
    out << "\tFortitude=" << Fortitude << "\r\n";
    out << "\tWill=" << Will << "\r\n";
    out << "\tInitiative=" << Initiative << "\r\n";
    out << "\tParry=" << Parry << "\r\n";
    out << "\tCounterParry=" << CounterParry << "\r\n";
    out << "\tLevel=" << Level << "\r\n";
    out << "\tExperience=" << Experience << "\r\n";
    out << "\tStance=" << Stance << "\r\n";
    // The raw index from 0, one less than the save script's number: the first weapon shows as 0
    // here and as 1 there.
    out << "\tCurWeapon=" << CurWeapon << "\r\n";
    out << "\tSkill=" << Skill << "\r\n";
    out << "\tWeapon.size()=" << Weapons.size() << "\r\n";
    // A creature without a battalion shows 0, which keeps the line present in the dump.
    out << "\tBattalion->ID=" << (Battalion ? Battalion->ID : 0) << "\r\n";
    // The one line here that can be absent; a missing count means an empty path.
    if (!Path.empty()) out << "\tPath->Count=" << Path.size() << "\r\n";
}
