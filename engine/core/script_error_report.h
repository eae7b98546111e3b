// Where the script language's error texts go, and how it reads script files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Keeps the text in the script error list, writes it to the engine log as one line and, unless
// HideErrors is on, hands it to the interface's request box when one exists. Never fails toward
// the script. Safe from any thread that runs a script: all of it happens under script_error_lock.
void ReportScriptError(const char* text);

// The whole file as a new heap buffer (freed with std::free by the caller) and its size; disk first,
// then the pack archive named by the path's first component (see ReadScriptFile). Null when found
// nowhere or refused; a refusal is reported as a script error naming the file.
char* OpenScriptFile(const char* path, uint32_t& size);

// Points the hook and the file opener of every script state built from now on (and the current
// hook) at the two functions above.
void InstallScriptErrorReport();

// A copy of the script error list, in report order.
std::vector<std::string> ScriptErrorList();
