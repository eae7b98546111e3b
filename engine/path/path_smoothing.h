// The corner pulls that smooth a found cell path: triples (A, B, C) where B slides towards C while A
// still sees it, and drops out when it reaches C.
#pragma once

#include "path_search_types.h"

#include <cstdint>
#include <vector>

class cpathmap;

// From the front: walking steps B are pulled, never towards a teleport arrival C.
void smooth_path_forward(const cpathmap& map, uint8_t sizeClass, std::vector<path_element>& path);
// From the back (A the later element): walking steps B are pulled unless A is a teleport arrival.
void smooth_path_backward(const cpathmap& map, uint8_t sizeClass, std::vector<path_element>& path);
// The corner pull on path elements, on the grid of B's level; B keeps its level and kind.
bool pull_corner(const cpathmap& map, uint8_t sizeClass, const path_element& a, path_element& b,
                 const path_element& c);
