// The interface's request box as the engine core and the game's script classes write into it.
#pragma once

#include "base/engine_service.h"
#include "base/g_dialog_request.h"

#include <functional>
#include <string>

// Game scripts leave text lines here (chat text, debug output, script errors); the interface takes
// them over at its per-step synchronisation and shows them at its next update. The interface's own
// request box implements this; it locks what it must itself.
class InterfaceTextLines {
public:
    virtual ~InterfaceTextLines() = default;
    virtual void AddTextLine(const std::string& line) = 0;
    // Runs `change` on the one dialog request under the box's lock; the map's dialog methods fill
    // it with SetTimed, SetChoice or End. A box that shows no dialogs ignores it.
    virtual void ChangeDialog(const std::function<void(GDialogRequest&)>& /*change*/) {}
};

// The request box of the running interface, which set-up puts in place with the interface and
// take-down takes out before it goes; empty while no interface exists. Set-up and take-down run while
// no step thread does, so the thread that reports a script error reads it unchanging.
extern EngineService<InterfaceTextLines> interface_request_box;
inline InterfaceTextLines* InterfaceRequestBox() {
    return interface_request_box.get();
}
