// The engine-wide creation switch stack.
#include "objects/creation_switch.h"

#include <vector>

namespace {
// Holds engine-wide state for object creation: a stack whose top decides whether new objects
// complete at once, and two separate flags that stay as last set.
std::vector<bool>& SwitchStack() {
    static std::vector<bool> stack;
    return stack;
}
} // namespace

void PushCreationSwitch(bool completeAtOnce) {
    SwitchStack().push_back(completeAtOnce);
}

void PopCreationSwitch() {
    if (!SwitchStack().empty()) SwitchStack().pop_back();
}

bool CreationSwitchTop() {
    // The empty test must come first, since back() on an empty vector is undefined.
    return SwitchStack().empty() || SwitchStack().back();
}

namespace {
bool scriptLoadInProgress = false;
bool ignoreScriptNames = false;
} // namespace

bool ScriptLoadInProgress() {
    return scriptLoadInProgress;
}

void SetScriptLoadInProgress(bool inProgress) {
    scriptLoadInProgress = inProgress;
}

bool IgnoreScriptNames() {
    return ignoreScriptNames;
}

void SetIgnoreScriptNames(bool ignore) {
    ignoreScriptNames = ignore;
}
