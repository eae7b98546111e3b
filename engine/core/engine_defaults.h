// The settings and engine state that set-up starts from, and the configuration script.
#pragma once

// The file set-up runs after the defaults, read from the working folder's disk only.
constexpr const char* ConfigScriptFile = "config.fus";
constexpr const char* ConfigScriptChunkName = "ConfigScript";

// Writes every default (one group differs in editor mode), resets the engine state that set-up
// starts from and runs "config.fus" in the engine's main script state. Errors in "config.fus" go to
// the script error report; set-up goes on.
void SetDefaultSettings(bool editorMode);

// Runs "config.fus" of the working folder in the engine's main script state under the chunk name
// "ConfigScript"; a missing or empty file (or no main state) is skipped silently.
void RunConfigScript();
