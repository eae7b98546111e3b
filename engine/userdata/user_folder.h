// The user's own folder ("qv" under the local application data), where saves and databases live.
#pragma once

#include "base/engine_global.h"

#include <string>

// Set by set-up; empty before.
extern EngineGlobal<std::string> user_folder;
