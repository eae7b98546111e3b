// The "Unit=" and "Creature=" lines of the resume-state member. Numbers are written in their
// shortest exact form, so every float reads back bit for bit.
#include "scenario/scenario_resume_units.h"

#include "creatures/g_unit_creature.h"
#include "scenario/g_scenario.h"
#include "scenario/scenario_resume_numbers.h"
#include "units/g_dead_object.h"
#include "units/g_unit_object_template.h"

#include <ostream>

namespace {

// Carries the exact pose, animation and targeting state of units, creatures and corpses across a
// save. Write emits the lines of one object, Read collects parsed lines as records, and Apply
// looks each record's object up by ID and overwrites its fields. The field order in Write and Read
// must stay the same, since the numbers carry no names. Animation pointers mean nothing in a later
// run, so they are saved as their index in the unit template's table, with -1 for a null pointer
// or one the table does not hold.
int32_t AnimationIndex(const GUnitObjectTemplate& t, const GAnimation* animation) {
    for (const auto& [index, entry] : t.Animations)
        if (entry == animation && animation) return index;
    return -1;
}

} // namespace

// A corpse gets a Dead line and nothing else. A creature gets two lines, Unit and then Creature;
// another unit gets the first alone, and other objects get none.
void GUnitResumeLines::Write(std::ostream& out, const GMapObjectBase& object) {
    if (const GDeadObject* dead = object.As<GDeadObject>()) {
        // The creation line gives the facing only as angles, and a script's DeathPoseWaitCount is at
        // least 1: the exact values go here.
        out << "Dead=" << dead->ID;
        // The writer puts a space before each number, so the ID written ahead of it needs no
        // separator.
        resume_numbers::Writer(out) << dead->Forward[0] << dead->Forward[1] << dead->Forward[2]
                                    << dead->Upward[0] << dead->Upward[1] << dead->Upward[2] << dead->Mode
                                    << dead->DeathPoseWaitCount << dead->AnimationPosition
                                    << dead->AnimationLoop << dead->AnimationSpeed << dead->AnimationEnd
                                    << dead->Transparency;
        out << "\n";
        return;
    }
    const GUnitObject* unit = object.As<GUnitObject>();
    if (!unit) return;
    out << "Unit=" << unit->ID;
    // The flat facing is saved beside the full one because Apply sets both as they are and derives
    // neither from the other.
    resume_numbers::Writer(out) << unit->Forward[0] << unit->Forward[1] << unit->Forward[2]
                                << unit->Forward2d[0] << unit->Forward2d[1]
                                << AnimationIndex(unit->UnitTemplate(), unit->CurAnimation)
                                << unit->AnimationPosition << unit->AnimationLoop << unit->AnimationSpeed
                                << unit->AnimationEnd
                                << AnimationIndex(unit->UnitTemplate(), unit->PrevAnimation)
                                << unit->PrevAnimationPosition;
    out << "\n";
    const GUnitCreature* creature = object.As<GUnitCreature>();
    if (!creature) return;
    out << "Creature=" << creature->ID;
    // Of the creature's flags this one bit alone is saved, reduced to 0 or 1 so that the line does
    // not depend on the bit's position.
    const uint32_t ordered = (creature->Flags & GCreatureFlags::Ordered) != 0 ? 1 : 0;
    // The braces turn the two step marks into numbers, as to_chars does not take a bool. Of each
    // action just the three target fields are written.
    resume_numbers::Writer(out) << ordered << uint32_t{creature->SearchedThisStep}
                                << uint32_t{creature->MayRepathThisStep} << creature->Action.targetX
                                << creature->Action.targetY << creature->Action.targetLevel
                                << creature->PrevAction.targetX << creature->PrevAction.targetY
                                << creature->PrevAction.targetLevel << creature->AutoTargetPause
                                << creature->RenderFacing[0] << creature->RenderFacing[1];
    out << "\n";
}

// A number that fails to parse marks the reader as failed for good, so the single Done at the end
// catches a missing, malformed or surplus field. A record may be stored before that test;
// RestoreResumeState gives up on false and never applies it.
bool GUnitResumeLines::Read(const std::string& key, const std::string& value) {
    resume_numbers::Reader in(value);
    if (key == "Unit") {
        UnitRecord r;
        in >> r.id >> r.forward[0] >> r.forward[1] >> r.forward[2] >> r.forward2d[0] >> r.forward2d[1] >>
            r.animation >> r.animationPosition >> r.animationLoop >> r.animationSpeed >> r.animationEnd >>
            r.prevAnimation >> r.prevAnimationPosition;
        units_.push_back(r);
    } else if (key == "Creature") {
        CreatureRecord r;
        in >> r.id >> r.ordered >> r.searched >> r.mayRepath >> r.action.targetX >> r.action.targetY >>
            r.action.targetLevel >> r.prevAction.targetX >> r.prevAction.targetY >>
            r.prevAction.targetLevel >> r.autoTargetPause >> r.renderFacing[0] >> r.renderFacing[1];
        // These three were written as 0 or 1, so a larger number means a damaged line.
        if (r.ordered > 1 || r.searched > 1 || r.mayRepath > 1) return false;
        creatures_.push_back(r);
    } else if (key == "Dead") {
        DeadRecord r;
        in >> r.id >> r.forward[0] >> r.forward[1] >> r.forward[2] >> r.upward[0] >> r.upward[1] >>
            r.upward[2] >> r.mode >> r.deathPoseWaitCount >> r.animationPosition >> r.animationLoop >>
            r.animationSpeed >> r.animationEnd >> r.transparency;
        dead_.push_back(r);
    } else {
        return false;
    }
    return in.Done();
}

// Runs once the whole text has parsed and the removed objects have been marked, so corpses and
// removed units that are still in the index get their state too.
void GUnitResumeLines::Apply(GScenario& scenario) const {
    for (const UnitRecord& r : units_) {
        GMapObjectBase* object = scenario.ObjectIndex().Find(r.id);
        GUnitObject* unit = object ? object->As<GUnitObject>() : nullptr;
        // Skips a record when its ID is gone or now belongs to an object of another kind.
        if (!unit) continue;
        unit->Forward = r.forward;
        unit->Forward2d = r.forward2d;
        // Reverses AnimationIndex. The index is looked up in the loaded unit's own template, so it
        // finds the same animation only if that table still numbers its entries as it did at the
        // save.
        unit->CurAnimation = GUnitObjectTemplate::Entry(unit->UnitTemplate().Animations, r.animation);
        unit->AnimationPosition = r.animationPosition;
        unit->AnimationLoop = r.animationLoop;
        unit->AnimationSpeed = r.animationSpeed;
        unit->AnimationEnd = r.animationEnd;
        unit->PrevAnimation = GUnitObjectTemplate::Entry(unit->UnitTemplate().Animations, r.prevAnimation);
        unit->PrevAnimationPosition = r.prevAnimationPosition;
    }
    for (const CreatureRecord& r : creatures_) {
        GMapObjectBase* object = scenario.ObjectIndex().Find(r.id);
        GUnitCreature* creature = object ? object->As<GUnitCreature>() : nullptr;
        if (!creature) continue;
        // Replaces the one bit and keeps the others as loaded: if Ordered were 4, flags 13 with a
        // saved 0 would become 9, and flags 9 with a saved 1 would become 13.
        creature->Flags =
            (creature->Flags & ~GCreatureFlags::Ordered) | (r.ordered ? GCreatureFlags::Ordered : 0);
        // Copies the targets alone; whatever else the action holds stays as the load left it.
        const auto restore = [](GCreatureAction& action, const Action& saved) {
            action.targetX = saved.targetX;
            action.targetY = saved.targetY;
            action.targetLevel = saved.targetLevel;
        };
        restore(creature->Action, r.action);
        restore(creature->PrevAction, r.prevAction);
        creature->SearchedThisStep = r.searched != 0;
        creature->MayRepathThisStep = r.mayRepath != 0;
        creature->AutoTargetPause = r.autoTargetPause;
        creature->RenderFacing = r.renderFacing;
    }
    for (const DeadRecord& r : dead_) {
        GMapObjectBase* object = scenario.ObjectIndex().Find(r.id);
        GDeadObject* dead = object ? object->As<GDeadObject>() : nullptr;
        if (!dead) continue;
        // No animation index is saved for a corpse, so only its position, loop, speed and end are
        // set here and the animation itself stays the one the load chose.
        dead->Forward = r.forward;
        dead->Upward = r.upward;
        dead->Mode = r.mode;
        dead->DeathPoseWaitCount = r.deathPoseWaitCount;
        dead->AnimationPosition = r.animationPosition;
        dead->AnimationLoop = r.animationLoop;
        dead->AnimationSpeed = r.animationSpeed;
        dead->AnimationEnd = r.animationEnd;
        dead->Transparency = r.transparency;
    }
}
