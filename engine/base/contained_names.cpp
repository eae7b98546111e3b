// Names of files that scripts and stored scenarios may open.
#include "base/contained_names.h"

// Judges a file name by its text alone, split into parts at either slash, without asking the file
// system.
std::vector<std::string> NameComponents(const std::string& name) {
    std::vector<std::string> parts(1);
    for (const char c : name) {
        if (c == '/' || c == '\\')
            parts.emplace_back();
        else
            parts.back().push_back(c);
    }
    return parts;
}

bool IsContainedName(const std::string& name) {
    if (name.empty() || name.find(':') != std::string::npos) return false;
    // "/a", "a//b" and "a/" each yield an empty part, so absolute names and stray slashes fail
    // here too.
    for (const std::string& part : NameComponents(name))
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}

std::string UncontainedNameError(const std::string& name) {
    return "Couldn't Open File \"" + name + "\": not a name inside the resource tree";
}
