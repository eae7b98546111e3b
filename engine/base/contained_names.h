// Names of files that scripts and stored scenarios may open: only names that stay inside the folder
// they are resolved against (the resource tree).
#pragma once

#include <string>
#include <vector>

// The name split at every forward or backward slash; empty parts are kept.
std::vector<std::string> NameComponents(const std::string& name);
// Relative, without a drive or stream colon, and without an empty, "." or ".." component: the name
// cannot leave the folder it is resolved against, whatever the separators.
bool IsContainedName(const std::string& name);
// The script error for a script file name that is not contained: "Couldn't Open File \"<name>\": not a
// name inside the resource tree".
std::string UncontainedNameError(const std::string& name);
