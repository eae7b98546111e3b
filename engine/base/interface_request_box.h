// The interface's request box as the engine core and the game's script classes write into it.
#pragma once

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

// The request box of the running interface; null while no interface exists.
InterfaceTextLines* InterfaceRequestBox();
// Installed by the interface when it is built and cleared (nullptr) before it is destroyed.
void SetInterfaceRequestBox(InterfaceTextLines* box);
