// GORBatchControl: the batch controls of the fog-of-war and shadow object passes. Each instance is a
// few head registers (its matrix in the pass's space) and, for animated twins, three registers per
// bone; register 0 holds the stride. A draw ends when the next instance would reach register 250 or
// the skeleton changes; a twin whose block cannot fit below 250 registers is never written.
#pragma once

#include "render/gfx_orm_batch_controls.h"

#include <array>
#include <cstdint>
#include <vector>

class GMesh;

class GORBatchControl {
public:
    static constexpr uint32_t ArrayRegisters = 256;
    static constexpr uint32_t Limit = 250;

    // head: registers of an instance before its bones; uploadStart: the vertex register the array's
    // register 0 goes to.
    GORBatchControl(const GFXORMSceneValues& values, uint32_t head, uint32_t uploadStart, bool animated);
    virtual ~GORBatchControl() = default;

    // Starts a batch with the twin (its mesh becomes the batch's).
    virtual void Begin(const GFXORMTwinRecord& twin);
    // Draws first when the twin would reach the limit or, animated, has another skeleton.
    virtual void Add(const GFXORMTwinRecord& twin);
    // Draws what is pending.
    virtual void Flush();
    // One mesh's twins: Begin with the first, Add the others, Flush.
    void Feed(const std::vector<const GFXORMTwinRecord*>& twins);

    uint32_t count = 0;
    uint32_t stride = 1;
    GMesh* currentMesh = nullptr;
    int32_t boneCount = -1;
    std::array<GFXConstantRegister, ArrayRegisters> constants{};

protected:
    // The instance's head registers at out.
    virtual void FillHead(const GFXORMTwinRecord& twin, const GFXMatrix34& sunk, GFXConstantRegister* out) = 0;
    // Called by Begin before anything is filled (the texture of the batch).
    virtual void BindFor(const GFXORMTwinRecord&) {}

    const GFXORMSceneValues& values_;

private:
    // Places the twin; false when its block cannot fit (logged once, nothing written).
    bool Place(const GFXORMTwinRecord& twin, bool restart);
    void Draw();

    GFXORMPoses poses_;
    uint32_t head_;
    uint32_t uploadStart_;
    bool animated_;
};
