// The keys behind Weapon and WeaponTemplate script values: (owner, index) pairs that a script value's
// handle word names, so a value never points into a weapon list that may grow or go.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class GUnitCreatureTemplate;

struct GWeaponSlot {
    // The creature by object ID, or 0 for a template's entry.
    uint32_t creatureId = 0;
    GUnitCreatureTemplate* owner = nullptr;
    uint32_t index = 0;
};

// Held by the owner of a weapon list. Its keys are made on first use and revoked with the owner, so
// a value kept by a script then raises instead of reaching freed storage. A copy starts empty: keys
// name their own owner only.
class GWeaponSlots {
public:
    GWeaponSlots() = default;
    GWeaponSlots(const GWeaponSlots&) {}
    GWeaponSlots& operator=(const GWeaponSlots&) { return *this; }
    ~GWeaponSlots();

    const GWeaponSlot& Creature(uint32_t creatureId, uint32_t index);
    const GWeaponSlot& Template(GUnitCreatureTemplate& owner, uint32_t index);

private:
    const GWeaponSlot& At(const GWeaponSlot& key);
    std::vector<std::unique_ptr<GWeaponSlot>> slots_;
};
