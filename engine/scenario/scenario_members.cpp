// The member names of a stored scenario or saved game.
#include "scenario/scenario_members.h"

// Each name is a fixed prefix, the indexes in unpadded decimal, and an extension.
std::string FogMemberName(uint32_t mapIndex, uint32_t sectionIndex) {
    return "ForofWar" + std::to_string(mapIndex) + "_" + std::to_string(sectionIndex) + ".fow";
}

std::string MapPropertiesMemberName(uint32_t mapIndex) {
    return "MapProperties" + std::to_string(mapIndex) + ".txt";
}

// The underscores keep the indexes apart: map 1, column 2, row 13 gives MapObject1_2_13.txt, while
// column 21, row 3 gives MapObject1_21_3.txt.
std::string MapObjectCellMemberName(uint32_t mapIndex, uint32_t column, uint32_t row) {
    return "MapObject" + std::to_string(mapIndex) + "_" + std::to_string(column) + "_" + std::to_string(row) +
           ".txt";
}

std::string MapObjectMemberName(uint32_t mapIndex) {
    return "MapObject" + std::to_string(mapIndex) + ".txt";
}
