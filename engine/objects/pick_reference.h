// The reference text of a picked render twin: "map,sectionX,sectionY,player,objectID" in plain
// decimal, which the interface script carries from a pick to a later selection command.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct GPickReference {
    int32_t mapIndex = -1;
    int32_t sectionX = -1;
    int32_t sectionY = -1;
    int32_t player = -1;
    uint32_t objectId = 0;
    bool operator==(const GPickReference&) const = default;
};

// Five numbers joined by single commas: no spaces, no leading zeros, a sign only when negative.
std::string FormatPickReference(const GPickReference& reference);

// Reads back exactly the texts FormatPickReference writes: five fields, the first four 32-bit signed
// and the object ID 0 to 4294967295, each an optional '-' and digits without leading zeros (no "-0"),
// nothing else around or between them. False, with the reference unchanged, for anything else.
bool ParsePickReference(std::string_view text, GPickReference& reference);
