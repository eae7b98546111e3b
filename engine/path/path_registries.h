// The registries of lifts and teleporters a path map keeps, ordered by owner key so that every walk
// over them is the same on every peer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

class cpath_lift;
class cpath_teleporter;

// Owner key (the placing object's key) to its lifts; several per owner, in insertion order per key.
using path_lift_registry = std::multimap<uint32_t, std::shared_ptr<cpath_lift>>;
// Owner object ID to its teleporters.
using path_teleporter_registry = std::multimap<uint32_t, std::shared_ptr<cpath_teleporter>>;
