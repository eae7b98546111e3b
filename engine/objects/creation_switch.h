// The creation switch: an engine-wide stack of booleans whose top says whether a new map object is
// completed at once (true) or waits in its map's pending creations (false, while a saved map loads).
#pragma once

// Read and changed only by the thread that runs the step (between steps, the main thread).
void PushCreationSwitch(bool completeAtOnce);
// Pops one entry; popping the last one leaves the default (true).
void PopCreationSwitch();
// True when the stack is empty.
bool CreationSwitchTop();

// Pushes on construction and pops on destruction, so a failed load cannot leave the switch off.
class ScopedCreationSwitch {
public:
    explicit ScopedCreationSwitch(bool completeAtOnce) { PushCreationSwitch(completeAtOnce); }
    ~ScopedCreationSwitch() { PopCreationSwitch(); }
    ScopedCreationSwitch(const ScopedCreationSwitch&) = delete;
    ScopedCreationSwitch& operator=(const ScopedCreationSwitch&) = delete;
};

// Set while a scenario load or a map copy runs object scripts: a creation method that cannot find
// its template then reports the error and goes on instead of stopping the script.
bool ScriptLoadInProgress();
void SetScriptLoadInProgress(bool inProgress);
// Set while a map copy runs object scripts that must not take script names: assigning ScriptName is
// then ignored.
bool IgnoreScriptNames();
void SetIgnoreScriptNames(bool ignore);
