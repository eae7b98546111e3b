// The circle searches of the interface state over the drawn scene.
#pragma once

#include "script/library_registry.h"

#include <span>

// SearchCircle (location, radius, player, filters...) and SearchCircleSorted: a stack object of hit
// tables {template name, x, y, z, facing x, facing y, footprint size} whose pops give the hits in the
// order found (nearest first for the sorted search); an empty stack without a scenario. Modeled twins of the
// player (-1: any) on or inside the circle, then hidden markers strictly inside it, of the templates
// the filters name.
std::span<const LuaLibraryFunction> InterfaceSearchFunctions();
