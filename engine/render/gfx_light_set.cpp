// Light-set assignment and the constant writers.
#include "render/gfx_light_set.h"

namespace {

// Pads the gathered lights into a block of records and writes that block out as shader registers.
// Assign has to run first, since the writers only read the records and count it leaves behind.
// WriteConstants and WriteConstantsLocal alternate position and colour for each light, while
// WritePositionsLocal and WriteColours pack one kind consecutively from the pointer they are
// given.
GFXConstantRegister PositionRegister(const GFXVec3& p) {
    return {p[0], p[1], p[2], 0.0f};
}

GFXConstantRegister ColourRegister(const GFXLightRecord& record) {
    return {record.colour[0], record.colour[1], record.colour[2], 2.0f};
}

// The light's position in the space of the matrix with its scale taken out.
GFXVec3 LocalPosition(const GFXMatrix34& m, const GFXLightRecord& record) {
    // Subtracting the translation and then projecting on each unit column undoes a rotation and a
    // move while ignoring scale: under a uniform scale of 2, a light 10 units away along an axis
    // stays at 10, not 5.
    const GFXVec3 q{record.position[0] - m[3], record.position[1] - m[7], record.position[2] - m[11]};
    GFXVec3 local{};
    for (int column = 0; column < 3; ++column) {
        const GFXVec3 axis = Normalised(GFXVec3{m[column], m[4 + column], m[8 + column]});
        local[column] = Dot(axis, q);
    }
    return local;
}

} // namespace

void GFXLightSet::Assign(std::span<const GFXGatheredLight> lights) {
    // Two lights take 3 slots, four take 6, and nine also take 6, so the three weakest are
    // dropped.
    const uint32_t wanted = lights.empty() ? 0 : lights.size() <= 3 ? 3 : GFXLightSetMaxRecords;
    if (wanted != count_) {
        records_ = wanted ? std::make_unique<GFXLightRecord[]>(wanted) : nullptr;
        count_ = wanted;
    }
    // Selection of the strongest remaining light, slot by slot, so no per-frame sorting buffer is needed.
    uint32_t previousKey = 0;
    std::size_t previousIndex = 0;
    for (uint32_t slot = 0; slot < count_; ++slot) {
        std::size_t best = lights.size();
        for (std::size_t i = 0; i < lights.size(); ++i) {
            // Only lights after the previous pick in (key descending, index ascending) order qualify.
            if (slot > 0) {
                const uint32_t key = lights[i].key;
                // With keys 5, 9, 5 the picks are index 1, then 0, then 2: comparing the index
                // lets an equal key follow without being picked twice.
                if (key > previousKey || (key == previousKey && i <= previousIndex)) continue;
            }
            if (best == lights.size() || lights[i].key > lights[best].key) best = i;
        }
        // The array is reused while its size stays the same, so a slot without a light must be
        // cleared or it would keep an earlier light.
        if (best == lights.size()) {
            records_[slot] = GFXLightRecord{};
            continue;
        }
        records_[slot] = lights[best].record;
        previousKey = lights[best].key;
        previousIndex = best;
    }
}

uint32_t GFXLightSet::WriteConstants(GFXConstantRegister* registers) const {
    for (uint32_t k = 0; k < count_; ++k) {
        const GFXLightRecord& r = records_[k];
        registers[2 * k] = PositionRegister({r.position[0], r.position[1], r.position[2]});
        registers[2 * k + 1] = ColourRegister(r);
    }
    return count_;
}

uint32_t GFXLightSet::WriteConstantsLocal(const GFXMatrix34& matrix, GFXConstantRegister* registers) const {
    for (uint32_t k = 0; k < count_; ++k) {
        registers[2 * k] = PositionRegister(LocalPosition(matrix, records_[k]));
        registers[2 * k + 1] = ColourRegister(records_[k]);
    }
    return count_;
}

uint32_t GFXLightSet::WritePositionsLocal(const GFXMatrix34& matrix, GFXConstantRegister* registers) const {
    for (uint32_t k = 0; k < count_; ++k)
        registers[k] = PositionRegister(LocalPosition(matrix, records_[k]));
    return count_;
}

uint32_t GFXLightSet::WriteColours(GFXConstantRegister* registers) const {
    for (uint32_t k = 0; k < count_; ++k)
        registers[k] = ColourRegister(records_[k]);
    return count_;
}
