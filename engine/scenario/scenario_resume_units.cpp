// The "Unit=" and "Creature=" lines of the resume-state member. Numbers are written in their
// shortest exact form, so every float reads back bit for bit.
#include "scenario/scenario_resume_units.h"

#include "creatures/g_unit_creature.h"
#include "scenario/g_scenario.h"
#include "units/g_unit_object_template.h"

#include <charconv>
#include <ostream>
#include <system_error>

namespace {

// Space-separated numbers, each in the shortest form that reads back exactly.
class NumberWriter {
public:
    explicit NumberWriter(std::ostream& out) : out_(out) {}
    template <class T> NumberWriter& operator<<(T value) {
        char text[64];
        const auto [end, error] = std::to_chars(text, text + sizeof text, value);
        out_ << ' ' << std::string_view(text, error == std::errc() ? end - text : 0);
        return *this;
    }

private:
    std::ostream& out_;
};

// Reads the numbers back; fails on anything else, and when text is left over at the end.
class NumberReader {
public:
    explicit NumberReader(const std::string& text) : at_(text.data()), end_(text.data() + text.size()) {}
    template <class T> NumberReader& operator>>(T& value) {
        while (at_ < end_ && *at_ == ' ')
            ++at_;
        const auto [next, error] = std::from_chars(at_, end_, value);
        if (error != std::errc() || (next < end_ && *next != ' ')) ok_ = false;
        at_ = next;
        return *this;
    }
    // True when every number read and nothing but spaces is left.
    bool Done() {
        while (at_ < end_ && *at_ == ' ')
            ++at_;
        return ok_ && at_ == end_;
    }

private:
    const char* at_;
    const char* end_;
    bool ok_ = true;
};

int32_t AnimationIndex(const GUnitObjectTemplate& t, const GAnimation* animation) {
    for (const auto& [index, entry] : t.Animations)
        if (entry == animation && animation) return index;
    return -1;
}

} // namespace

void GUnitResumeLines::Write(std::ostream& out, const GMapObjectBase& object) {
    const GUnitObject* unit = object.As<GUnitObject>();
    if (!unit) return;
    out << "Unit=" << unit->ID;
    NumberWriter(out) << unit->Forward[0] << unit->Forward[1] << unit->Forward[2] << unit->Forward2d[0]
                      << unit->Forward2d[1] << AnimationIndex(unit->UnitTemplate(), unit->CurAnimation)
                      << unit->AnimationPosition << unit->AnimationLoop << unit->AnimationSpeed
                      << unit->AnimationEnd << AnimationIndex(unit->UnitTemplate(), unit->PrevAnimation)
                      << unit->PrevAnimationPosition;
    out << "\n";
    const GUnitCreature* creature = object.As<GUnitCreature>();
    if (!creature) return;
    out << "Creature=" << creature->ID;
    const uint32_t ordered = (creature->Flags & GCreatureFlags::Ordered) != 0 ? 1 : 0;
    NumberWriter(out) << ordered << uint32_t{creature->SearchedThisStep}
                      << uint32_t{creature->MayRepathThisStep} << creature->Action.targetX
                      << creature->Action.targetY << creature->Action.targetLevel
                      << creature->PrevAction.targetX << creature->PrevAction.targetY
                      << creature->PrevAction.targetLevel << creature->AutoTargetPause
                      << creature->RenderFacing[0] << creature->RenderFacing[1];
    out << "\n";
}

bool GUnitResumeLines::Read(const std::string& key, const std::string& value) {
    NumberReader in(value);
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
        if (r.ordered > 1 || r.searched > 1 || r.mayRepath > 1) return false;
        creatures_.push_back(r);
    } else {
        return false;
    }
    return in.Done();
}

void GUnitResumeLines::Apply(GScenario& scenario) const {
    for (const UnitRecord& r : units_) {
        GMapObjectBase* object = scenario.ObjectIndex().Find(r.id);
        GUnitObject* unit = object ? object->As<GUnitObject>() : nullptr;
        if (!unit) continue;
        unit->Forward = r.forward;
        unit->Forward2d = r.forward2d;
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
        creature->Flags =
            (creature->Flags & ~GCreatureFlags::Ordered) | (r.ordered ? GCreatureFlags::Ordered : 0);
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
}
