// Which scenario and saved-game names from scripts and requests the loader accepts.
#include "scenario/scenario_names.h"

#include "stx/host_path.h"

#include <vector>

namespace {

std::vector<std::string> Components(const std::string& name) {
    std::vector<std::string> parts(1);
    for (const char c : name) {
        if (c == '/' || c == '\\')
            parts.emplace_back();
        else
            parts.back().push_back(c);
    }
    return parts;
}

} // namespace

bool IsContainedName(const std::string& name) {
    if (name.empty() || name.find(':') != std::string::npos) return false;
    for (const std::string& part : Components(name))
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}

std::string UncontainedNameError(const std::string& name) {
    return "Couldn't Open File \"" + name + "\": not a name inside the resource tree";
}

bool IsSavedGameName(const std::string& name) {
    if (!IsContainedName(name)) return false;
    const std::vector<std::string> parts = Components(name);
    return parts.size() >= 2 && stx::equals_ignoring_case(parts.front(), "Saves");
}
