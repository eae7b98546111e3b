// Where a scenario came from: the file it was loaded from (or the name it was created under) and its
// level script as the loader read it, which a save writes back.
#pragma once

#include <string>

struct ScenarioSource {
    std::string fileName;
    std::string levelScript;
};
