// Which scenario and saved-game names from scripts and requests the loader accepts.
#pragma once

#include "base/contained_names.h"

#include <string>

// A ".twksav" name as the loader takes it: contained, and inside the user folder's "Saves".
bool IsSavedGameName(const std::string& name);
