// The triggers' progress in a saved game's resume state: for each trigger whether it is enabled,
// whether it was suspended, the steps it still waits and the values waiting for its next run, and
// the pressed keys with the steps they still count. Lines "Trigger=" and "KeyPress=".
//
// A coroutine's place inside its function (its locals and where it yielded) is not data that can be
// written. A loaded trigger that was suspended therefore counts as suspended at a yield that ended
// its function: it waits out the rest of its wait (or until a resume event), its run ends at the
// step it would have been resumed, and it starts again from its first line at the next step. A
// trigger whose yield was its function's last statement (the usual "do the work, then Wait" loop)
// thus runs step for step as in the game that was saved; one suspended in the middle of its function
// loses what followed its yield and runs its first lines again.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "scenario/g_event_value.h"

class GTriggerSet;

class GTriggerResumeLines {
public:
    static void Write(std::ostream& out, const GTriggerSet& triggers);
    static bool IsKey(const std::string& key) { return key == "Trigger" || key == "KeyPress"; }
    // Reads the value of one line into the records; false when it does not parse.
    bool Read(const std::string& key, const std::string& value);
    // Gives the recorded state to the triggers of those names (the others are left as the trigger
    // script made them) and sets the key presses.
    void Apply(GTriggerSet& triggers) const;

private:
    struct TriggerRecord {
        bool enabled = false;
        bool suspended = false;
        int32_t wait = 0;
        std::vector<GEventValue> parameters;
        std::string name;
    };
    std::vector<TriggerRecord> triggers_;
    std::vector<std::pair<int32_t, int32_t>> keyPresses_;
};
