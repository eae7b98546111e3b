// Loading a stored scenario or saved game, and the loader's engine-wide state that other parts of the
// engine look at.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class GScenario;

// Reads the archive at the path into a fresh scenario: its maps and fog, its member scripts and level
// script, then the set-up after loading; the loading music streams meanwhile. False when the archive
// cannot be opened, holds no readable first map, or the load runs over its memory or time budget
// (ScenarioLoadBudget, which logs the refusal); the scenario is then to be destroyed.
bool LoadScenario(GScenario& scenario, const std::string& path, const std::string& loadingMusic);

// Cleared while a scenario loads (the loading music pump runs until it is set again).
bool ScenarioLoadFinished();
// How long the loading text shows that an archive could not be opened (3 s; tests shorten it).
void SetScenarioOpenFailurePause(std::chrono::milliseconds pause);
// Where the named scenario lies (a ".twkscn" path inside the working folder, or a ".twksav" name
// under the user folder's "Saves", else that saved game's ".twkbak" backup), or empty when it names
// none.
std::string FindScenarioPath(const std::string& scenarioName);
// A name without either extension gets the first of ".twkscn" and ".twksav" that names a scenario;
// any other name comes back unchanged.
std::string ScenarioNameWithExtension(const std::string& scenarioName);
