// Which scenario and saved-game names from scripts and requests the loader accepts.
#include "scenario/scenario_names.h"

#include "stx/host_path.h"

#include <vector>

bool IsSavedGameName(const std::string& name) {
    if (!IsContainedName(name)) return false;
    const std::vector<std::string> parts = NameComponents(name);
    return parts.size() >= 2 && stx::equals_ignoring_case(parts.front(), "Saves");
}
