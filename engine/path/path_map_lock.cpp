// The engine-wide path-map lock.
#include "path/path_map_lock.h"

constinit EngineGlobal<std::recursive_mutex> path_mesh_registry_lock;
