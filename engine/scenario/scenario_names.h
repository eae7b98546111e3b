// Which scenario and saved-game names from scripts and requests the loader accepts.
#pragma once

#include <string>

// Relative, without a drive or stream colon, and without an empty, "." or ".." component: the name
// cannot leave the folder it is resolved against, whatever the separators.
bool IsContainedName(const std::string& name);
// The script error for a script file name that is not contained: "Couldn't Open File \"<name>\": not a
// name inside the resource tree".
std::string UncontainedNameError(const std::string& name);
// A ".twksav" name as the loader takes it: contained, and inside the user folder's "Saves".
bool IsSavedGameName(const std::string& name);
