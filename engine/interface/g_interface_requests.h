// The box in which game scripts leave text lines, one dialog request and signals for the interface.
#pragma once

#include "base/g_dialog_request.h"
#include "base/interface_request_box.h"
#include "scenario/g_event_value.h"

#include <mutex>
#include <string>
#include <vector>

// One request from a game script to the interface script.
struct GInterfaceSignal {
    // The trigger waiting for the answer, or "" when none is awaited.
    std::string replyTo;
    std::string name;
    std::vector<GEventValue> arguments;
};

// Written by scripts on the step worker and by the script error report from any thread; the
// interface takes the contents over at its per-step synchronisation, so every access locks.
class GInterfaceRequests : public InterfaceTextLines {
public:
    void AddTextLine(const std::string& line) override;
    void AddSignal(GInterfaceSignal signal);
    // Hands the contents over and leaves the box empty.
    std::vector<std::string> TakeTextLines();
    std::vector<GInterfaceSignal> TakeSignals();
    void ChangeDialog(const std::function<void(GDialogRequest&)>& change) override;

private:
    std::mutex lock_;
    std::vector<std::string> textLines_;
    std::vector<GInterfaceSignal> signals_;
    GDialogRequest dialog_;
};
