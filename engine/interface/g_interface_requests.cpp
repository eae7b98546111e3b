// The interface request box.
#include "interface/g_interface_requests.h"

#include <utility>

// One mutex guards the text lines, signals and dialog; a taker swaps out the whole vector under
// it, so each entry is handed over once.
void GInterfaceRequests::AddTextLine(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock_);
    textLines_.push_back(line);
}

void GInterfaceRequests::AddSignal(GInterfaceSignal signal) {
    std::lock_guard<std::mutex> guard(lock_);
    signals_.push_back(std::move(signal));
}

std::vector<std::string> GInterfaceRequests::TakeTextLines() {
    std::lock_guard<std::mutex> guard(lock_);
    return std::exchange(textLines_, {});
}

std::vector<GInterfaceSignal> GInterfaceRequests::TakeSignals() {
    std::lock_guard<std::mutex> guard(lock_);
    return std::exchange(signals_, {});
}

void GInterfaceRequests::ChangeDialog(const std::function<void(GDialogRequest&)>& change) {
    std::lock_guard<std::mutex> guard(lock_);
    // Runs under the non-recursive lock, so the callback must not call back into this box.
    change(dialog_);
}
