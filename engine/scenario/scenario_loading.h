// The loader's engine-wide state that other parts of the engine look at.
#pragma once

#include <chrono>
#include <string>

// Cleared while a scenario loads (the loading music pump runs until it is set again).
bool ScenarioLoadFinished();
// How long the loading text shows that an archive could not be opened (3 s; tests shorten it).
void SetScenarioOpenFailurePause(std::chrono::milliseconds pause);
// Where the named scenario lies (a ".twkscn" path inside the working folder, or a ".twksav" name
// under the user folder's "Saves"), or empty when it names none.
std::string FindScenarioPath(const std::string& scenarioName);
// A name without either extension gets the first of ".twkscn" and ".twksav" that names a scenario;
// any other name comes back unchanged.
std::string ScenarioNameWithExtension(const std::string& scenarioName);
