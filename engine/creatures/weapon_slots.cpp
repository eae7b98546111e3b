// Weapon keys: made on first use, revoked with their owner.
#include "creatures/weapon_slots.h"

#include "bindings/script_binding_helpers.h"

// Hands out one lasting key for each distinct weapon: Creature leaves the owner null, Template
// leaves the creature ID 0, At finds or adds the key, and the destructor revokes each key before
// freeing it.
GWeaponSlots::~GWeaponSlots() {
    for (const auto& slot : slots_)
        LuaRevokeEngineValue(slot.get());
}

const GWeaponSlot& GWeaponSlots::Creature(uint32_t creatureId, uint32_t index) {
    return At(GWeaponSlot{creatureId, nullptr, index});
}

const GWeaponSlot& GWeaponSlots::Template(GUnitCreatureTemplate& owner, uint32_t index) {
    return At(GWeaponSlot{0, &owner, index});
}

const GWeaponSlot& GWeaponSlots::At(const GWeaponSlot& key) {
    for (const auto& slot : slots_)
        if (slot->creatureId == key.creatureId && slot->owner == key.owner && slot->index == key.index)
            return *slot;
    // Each key has its own allocation, so references returned earlier stay valid when the vector
    // grows.
    slots_.push_back(std::make_unique<GWeaponSlot>(key));
    return *slots_.back();
}
