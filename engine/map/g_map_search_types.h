// The containers the map's creature searches fill for the creature code.
#pragma once

#include <functional>
#include <map>
#include <vector>

class GMapObjectBase;
struct GCreatureDest;

// Objects by squared distance, nearest first; equal distances keep the order of insertion.
using GObjectsByDistance = std::multimap<float, GMapObjectBase*>;

// One point of an automatic-target search with its candidates by squared distance from the point.
struct GAutoTargetList {
    float x = 0.0f;
    float y = 0.0f;
    GObjectsByDistance candidates;
};

// The creature code's test of a neighbour: (asking creature, candidate).
using GNeighbourTest = std::function<bool(GMapObjectBase&, GMapObjectBase&)>;

// Destinations an area test leaves out; only membership is asked.
using GDestinationSet = std::vector<const GCreatureDest*>;
