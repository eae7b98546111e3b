// The thread's last error code, with the text of the failure that set it.
#pragma once

#include "win_types.h"

#include <string>

namespace win32 {
void SetLastErrorText(DWORD code, const std::string& text);
// The text kept for the code when it is the thread's last error, else a generic system text.
std::string ErrorText(DWORD code);
} // namespace win32
