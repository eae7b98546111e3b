// The member names of a stored scenario or saved game.
#pragma once

#include <cstdint>
#include <string>

constexpr const char* ScenarioPropertiesMember = "ScenarioProperties.txt";
constexpr const char* BattalionsMember = "Battalions.txt";
constexpr const char* LevelScriptMember = "LevelScript.txt";

// "ForofWar" + map + "_" + section + ".fow".
std::string FogMemberName(uint32_t mapIndex, uint32_t sectionIndex);
// "MapProperties" + map + ".txt".
std::string MapPropertiesMemberName(uint32_t mapIndex);
// "MapObject" + map + "_" + column + "_" + row + ".txt".
std::string MapObjectCellMemberName(uint32_t mapIndex, uint32_t column, uint32_t row);
// "MapObject" + map + ".txt": one older member holding all of a map's objects.
std::string MapObjectMemberName(uint32_t mapIndex);
