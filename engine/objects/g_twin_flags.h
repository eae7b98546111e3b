// The bits of a render twin's flags word: what objects write into their twin records and the render
// twins keep.
#pragma once

#include <cstdint>

namespace GTwinFlags {
constexpr uint32_t ModeledAttachment = 0x1;
constexpr uint32_t NoShadow = 0x2;
constexpr uint32_t Detached = 0x4;
constexpr uint32_t Attachment = 0x8;
constexpr uint32_t Selectable = 0x20;
constexpr uint32_t Targetable = 0x40;
constexpr uint32_t OnWalkMesh = 0x80;
constexpr uint32_t RectangleFootprint = 0x100;
constexpr uint32_t CircleFootprint = 0x200;
constexpr uint32_t HasWalkMesh = 0x800;
constexpr uint32_t Creature = 0x1000;
constexpr uint32_t Dead = 0x2000;
constexpr uint32_t NoReflection = 0x4000;
} // namespace GTwinFlags
