// Returns the whole stand-in to its initial state (for tests that run several scenes in one process).
#include "win32_standin.h"

namespace win32 {
void ResetWindows();
void ResetMessageBoxes();
void ResetSystemServices();
void ResetClipboard();

void ResetStandIn() {
    ResetWindows();
    ResetMessageBoxes();
    ResetSystemServices();
    ResetClipboard();
}
} // namespace win32
