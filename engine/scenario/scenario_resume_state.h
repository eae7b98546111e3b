// The state a saved game needs to go on exactly as the saved one would have: the step count, the
// shared script generator, each object's place in the object pass with its own random state, the
// unit and creature state the object lines leave out (scenario_resume_units.h), and the triggers'
// progress (scenario_resume_triggers.h).
// It is a member of its own, read by the engine (never run as a script); a saved game without it
// loads with a fresh step count and generator.
#pragma once

#include <string>

class GScenario;

constexpr const char* ResumeStateMember = "ResumeState.txt";

// The member's text: "Step=" count, "ScriptRandom=" the generator's state, then one
// "Object=" ID " " random-state line per object, in object pass order, each followed by a "Removed="
// line when it left the world in the saved step and, for units and corpses, by their "Unit=",
// "Creature=" and "Dead=" lines; then the "Trigger=" and "KeyPress=" lines.
std::string ResumeStateText(const GScenario& scenario);

// Applies a member's text to a loaded scenario: the step count, the generator, and the saved objects
// moved to the front of the pass in their saved order, each with its random state, the units' and
// triggers' lines given back. A text that does not parse changes nothing and answers false.
bool RestoreResumeState(GScenario& scenario, const std::string& text);
