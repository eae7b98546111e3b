// The members a map copy reads from another stored scenario, gathered and checked whole before the
// target map changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The source map's MapBin bytes and, per object cell row by row, its MapObject script (empty for a
// missing member).
struct GMapCopySource {
    std::string mapBin;
    uint32_t width = 0, height = 0;
    struct ObjectMember {
        std::string name;
        std::string text;
        bool present = false;
    };
    std::vector<ObjectMember> objectMembers;
};

// Reads "<name>.twkscn" (a folder holding "MapBin0.map", on disk or in a pack, or else a ZIP
// archive): its MapBin0 member, checked as the loader checks it, and every "MapObject0_x_y.txt" of
// its object cells. A missing object member is logged and left out; a refused name, a missing or
// faulty MapBin0 member and an object member that is there but cannot be read are logged and give
// false. The name must be contained (IsContainedName): relative, without "." or ".." components.
bool ReadMapCopySource(const std::string& name, GMapCopySource& out);
