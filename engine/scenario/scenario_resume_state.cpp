// Writing and applying the resume-state member of a saved game.
#include "scenario/scenario_resume_state.h"

#include "base/engine_random.h"
#include "objects/g_map_object_base.h"
#include "scenario/g_scenario.h"
#include "scenario/scenario_resume_triggers.h"
#include "scenario/scenario_resume_units.h"
#include "units/g_unit_bi.h"

#include <optional>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

std::string ResumeStateText(const GScenario& scenario) {
    std::ostringstream out;
    out << "Step=" << scenario.Step().Count() << "\n";
    if (script_random.exists()) out << "ScriptRandom=" << *script_random << "\n";
    scenario.ObjectIndex().ForEach([&](const GMapObjectBase* object) {
        if (object->Flags & GMapObjectFlags::NoSave) return;
        out << "Object=" << object->ID << " " << object->Random << "\n";
        // An object that left the world in the last step (a killed unit whose corpse is already
        // written, or one a script deleted) keeps its place in the pass until the pass deletes it.
        if (object->Flags & GMapObjectFlags::Removed) {
            const GUnitBI* unit = object->As<GUnitBI>();
            out << "Removed=" << object->ID << " " << (unit && unit->HitPoints <= 0 ? 1 : 0) << "\n";
        }
        GUnitResumeLines::Write(out, *object);
    });
    GTriggerResumeLines::Write(out, scenario.Triggers());
    return out.str();
}

bool RestoreResumeState(GScenario& scenario, const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    bool haveStep = false;
    uint32_t step = 0;
    std::optional<std::mt19937> generator;
    std::vector<std::pair<uint32_t, uint32_t>> objects;
    // Objects removed in the saved step, and whether each was a unit killed there.
    std::vector<std::pair<uint32_t, uint32_t>> removed;
    GUnitResumeLines units;
    GTriggerResumeLines triggers;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) return false;
        const std::string key = line.substr(0, equals);
        if (GUnitResumeLines::IsKey(key)) {
            if (!units.Read(key, line.substr(equals + 1))) return false;
            continue;
        }
        if (GTriggerResumeLines::IsKey(key)) {
            if (!triggers.Read(key, line.substr(equals + 1))) return false;
            continue;
        }
        std::istringstream value(line.substr(equals + 1));
        if (key == "Step") {
            if (!(value >> step)) return false;
            haveStep = true;
        } else if (key == "ScriptRandom") {
            generator.emplace();
            if (!(value >> *generator)) return false;
        } else if (key == "Object") {
            uint32_t id = 0, random = 0;
            if (!(value >> id >> random)) return false;
            objects.emplace_back(id, random);
        } else if (key == "Removed") {
            uint32_t id = 0, killed = 0;
            if (!(value >> id >> killed) || killed > 1) return false;
            removed.emplace_back(id, killed);
        } else {
            return false;
        }
        value >> std::ws;
        if (!value.eof()) return false;
    }
    if (!haveStep) return false;
    scenario.Step().SetCount(step);
    if (generator && script_random.exists()) *script_random = *generator;
    std::vector<uint32_t> order;
    order.reserve(objects.size());
    for (const auto& [id, random] : objects) {
        order.push_back(id);
        if (GMapObjectBase* object = scenario.ObjectIndex().Find(id)) object->Random = random;
    }
    scenario.ObjectIndex().MoveToFront(order);
    // Set directly: the hit point member would kill the unit again and leave a second corpse.
    for (const auto& [id, killed] : removed) {
        GMapObjectBase* object = scenario.ObjectIndex().Find(id);
        if (!object) continue;
        object->Flags |= GMapObjectFlags::Removed;
        if (GUnitBI* unit = object->As<GUnitBI>(); unit && killed) unit->HitPoints = 0;
    }
    units.Apply(scenario);
    triggers.Apply(scenario.Triggers());
    return true;
}
