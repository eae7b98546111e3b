// The installed interface request box.
#include "base/interface_request_box.h"

#include <atomic>

namespace {
// Read by whichever thread reports a script error, installed by the main thread.
std::atomic<InterfaceTextLines*> installedBox{nullptr};
} // namespace

InterfaceTextLines* InterfaceRequestBox() {
    return installedBox.load();
}

void SetInterfaceRequestBox(InterfaceTextLines* box) {
    installedBox.store(box);
}
