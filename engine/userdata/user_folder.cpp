// The user's own folder.
#include "userdata/user_folder.h"

constinit EngineGlobal<std::string> user_folder;
