// The interface's request box as the engine core writes into it, until the game interface exists.
#pragma once

#include <string>

// Game scripts leave text lines here (chat text, debug output, script errors); the interface takes
// them over at its per-step synchronisation and shows them at its next update. The interface's own
// request box implements this; it locks what it must itself.
class InterfaceTextLines {
public:
    virtual ~InterfaceTextLines() = default;
    virtual void AddTextLine(const std::string& line) = 0;
};

// The request box of the running interface; null while no interface exists.
InterfaceTextLines* InterfaceRequestBox();
// Installed by the interface when it is built and cleared (nullptr) before it is destroyed.
void SetInterfaceRequestBox(InterfaceTextLines* box);
