// Writing a scenario as a ZIP archive: a scenario for the editor, or a saved game with the state its
// scripts cannot rebuild.
#pragma once

#include <string>

class GScenario;

// Writes the scenario's members with the level script to a temporary file, which then takes the
// file's place in one rename; the previous file is kept under its "twkbak" name. False (logged) when
// nothing was replaced. Runs where no step worker runs.
bool SaveScenario(const GScenario& scenario, const std::string& levelScriptText, bool savedGame,
                  const std::string& fileName);
