// GetLastError and SetLastError, per thread as on Windows.
#include "last_error.h"

#include "win32.h"

#include <cstring>

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
thread_local std::string lastErrorText;
} // namespace

DWORD GetLastError() {
    return lastError;
}

// Dropping the text keeps ErrorText from pairing an earlier failure's words with this code: after
// SetLastErrorText(126, "x") and then SetLastError(126), ErrorText(126) gives the generic module
// text.
void SetLastError(DWORD code) {
    lastError = code;
    lastErrorText.clear();
}

namespace win32 {

void SetLastErrorText(DWORD code, const std::string& text) {
    lastError = code;
    lastErrorText = text;
}

std::string ErrorText(DWORD code) {
    // Kept text counts for one code on the calling thread; another code, or an empty text, falls
    // through to the switch.
    if (code == lastError && !lastErrorText.empty()) return lastErrorText;
    switch (code) {
    case ERROR_SUCCESS:
        return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND:
        return "The system cannot find the file specified.";
    case ERROR_MOD_NOT_FOUND:
        return "The specified module could not be found.";
    case ERROR_PROC_NOT_FOUND:
        return "The specified procedure could not be found.";
    default:
        return "Error " + std::to_string(code) + ".";
    }
}

} // namespace win32
