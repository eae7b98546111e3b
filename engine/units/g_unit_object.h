// GUnitObject: the base of everything that stands on a map as a unit: its collision footprint on the
// path map, its walk mesh, animation-naming event handlers, its save lines and its dump line.
#pragma once

#include "map/g_ring_verdict.h"
#include "objects/g_modeled_object.h"
#include "objects/g_twin_records.h"
#include "objects/taken_resource_uses.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <span>

class GUnitObjectTemplate;
struct GCellCreatureRecord;
class gpath_mesh_instance;
struct GRingAsker;

// All nine players may pass (bits 0-8); unit sub-types from bit 9 on (path_subtype_pass_bit).
constexpr uint64_t PassMaskPlayerBits = 0x1ffu;

class GUnitObject : public GModeledObject {
public:
    GUnitObject(GObjectKind kind, GAIMap& map, GUnitObjectTemplate& objectTemplate, uint32_t id,
                const GMapLocation& location, float hover, const GVector3& forward, const GVector3& up);
    ~GUnitObject() override;

    // A unit's animation step: a loop count of 0 or less counts as 1, so a script that passes 0 still
    // loops the animation instead of leaving it unwrapped.
    void AdvanceUnitAnimation() { AdvanceAnimationWrappingAt(AnimationLoop > 0 ? AnimationLoop : 1); }

    void LinkToCell(GMapCell& cell) override;
    void UnlinkFromCell(GMapCell& cell) override;
    void MarkCellChanged(GMapCell& cell) override;
    bool Update(uint32_t sceneIndex, GObjectStepPhase phase, uint32_t& syncHash) override;
    std::weak_ptr<gpath_mesh_instance> GetWalkMesh() override { return walkMesh_; }
    void StampCollision(gpathmap& pathMap) override;
    void Rotate(const GVector3& axis, float angle) override;
    void SetOrientation(float spin, float lean, float leanDirection) override;
    void PushToScript(LuaState& state) override;
    // Final, so that a caller holding a unit calls it directly.
    bool InsideCircle(float px, float py, float radius) const final;
    bool SearchFootprint(float& footprint) const final;
    // Writes to `inside`, in their order, the objects whose InsideCircle takes the circle and answers
    // how many, and to `distances` the SquaredDistance(px, py, object x, object y) of each; both have
    // room for all. The units among them are tested without a virtual call. Raises `widest` to at
    // least the magnitude of every unit's footprint radius, to infinity for any other object (see
    // GUnitServices::InsideCircle).
    static size_t KeepInsideCircle(std::span<GMapObjectBase* const> objects, float px, float py, float radius,
                                   GMapObjectBase** inside, float* distances, float& widest);
    // The same answers for a run of a cell's creature listing, read from their records (at the same
    // places) rather than the objects; an object whose record asks the object itself is tested as above.
    static size_t KeepInsideCircle(std::span<GMapObjectBase* const> objects,
                                   std::span<const GCellCreatureRecord> records, float px, float py,
                                   float radius, GMapObjectBase** inside, float* distances, float& widest);
    void OnRemoved() override;
    void OnCreated(LuaState& state, bool raiseEvents) override;
    // Moves both twin records to the point and stops their motion; the scenes take it at the next feed.
    void SetRenderPosition(float px, float py, float pz) override;
    void DebugDump(std::ostream& out) override;
    void AddToCellBounds(std::array<float, 4>& box) const override { AddCollisionToBounds(box); }
    void SaveKindScript(std::ostream& out, bool gameSave) override { SaveUnitScript(out, gameSave); }
    // Who may pass the unit's walk mesh and teleporters.
    virtual uint64_t GetSearchMask() const;

    GUnitObjectTemplate& UnitTemplate() const;
    // Stores a changed scale (a NaN counts as changed) and refreshes the footprint and walk mesh.
    void SetScale(float sx, float sy, float sz);
    void AddCollisionToBounds(std::array<float, 4>& box) const;
    float GetCollisionRadius() const;
    void SetHasCollision(bool on);
    // The editor's placement ghost changes neither the footprints nor the walk meshes of the path map.
    bool IsCursorObject() const;
    void RefreshCollisionFootprint();
    void PlaceWalkMesh(bool place);
    void RefreshWalkMesh();
    bool FindPlaceNear(GMapObjectBase& mover, const GMapLocation& near, int32_t passThrough,
                       GMapLocation& out);
    // True only when FindPlaceNear surely finds nothing for the mover from `near`: the one ring it
    // searches around a unit that is not a rectangle is taken by other creatures' destinations. The
    // unit keeps the answer for the next mover that asks. `mover` is what the mover's question reads.
    // Inline, in units/g_unit_object_ring.h: a seek asks it of hundreds of units.
    inline bool IsPlaceRingTaken(const GRingAsker& mover, const GMapLocation& near);
    // Starts loading what IsPlaceRingTaken reads on a line of its own (the kept answer), for a caller
    // with other reads of the unit to make before it asks.
    void FetchRingQuestion() const { __builtin_prefetch(&ringVerdict_); }
    // The kept answer itself, for a caller that checks it before asking IsPlaceRingTaken.
    const GRingVerdict& KeptRingVerdict() const { return ringVerdict_; }
    // Handlers that may be functions, animation numbers or tables of animations.
    bool CallAnimatedEventHandler(LuaState& state, const char* name, CLuaObjectRef& handler);
    bool CallAnimatedEventHandlerWithNumber(LuaState& state, const char* name, CLuaObjectRef& handler,
                                            int32_t n);
    bool CallAnimatedEventHandlerWithObject(LuaState& state, const char* name, CLuaObjectRef& handler,
                                            GMapObjectBase* other);
    // Current animation = the template's animation of that index (none when absent), from its start.
    void PlayAnimation(int32_t index);
    void SaveUnitScript(std::ostream& out, bool gameSave);

    // forward.x and forward.y over their 2-D length; a vertical forward keeps the previous value.
    std::array<float, 2> Forward2d{1.0f, 0.0f};

    // The render twin of one scene slot as last handed to the map's scenes; null before the first.
    const GModeledTwinRecord* RenderTwin(uint32_t sceneIndex) const {
        return renderTwins_[sceneIndex & 1].get();
    }
    // The unit shows nothing in that scene copy: its twin there is detached and its children release
    // their render state with the unit's animation position.
    void HideRenderTwin(uint32_t sceneIndex);

protected:
    // The twin record of the slot, made (or made anew for another mesh kind or mask) and shown again.
    GModeledTwinRecord& RefreshTwinRecord(uint32_t slot, bool masked);
    // The render state into the twin: world matrix, mesh, textures, animation, fade, player, scale,
    // water, footprint and walk-mesh flags.
    void SyncRenderTwin(GModeledTwinRecord& twin) const;
    // The no-shadow and no-reflection switches from the transparency and the template.
    void SetShadowAndReflection(GModeledTwinRecord& twin) const;
    // Hands the twin to the map's scenes, then updates the children against it.
    void FeedRenderTwin(uint32_t slot, GModeledTwinRecord& twin);
    // Top fading: in game mode, for templates that fade their top.
    bool TopFades() const;
    void RecomputeForward2d();
    // The footprint square (x - R, y - R)-(x + R, y + R) queued for the path map.
    void QueueFootprint();
    // The animated handler's table or number; the given fallback for anything else.
    template <class Fallback>
    bool CallAnimated(LuaState& state, CLuaObjectRef& handler, const int32_t* element, Fallback&& fallback);

private:
    // Right after Forward2d: every step's twin hand-over (shown or hidden) reads the slot's record.
    std::array<std::unique_ptr<GModeledTwinRecord>, 2> renderTwins_;
    std::weak_ptr<gpath_mesh_instance> walkMesh_;
    // The template's resource uses this object took.
    GTakenResourceUses templateUses_;
    // Whether the ring of places around the unit was taken, as last answered.
    GRingVerdict ringVerdict_;
};

// key + index + "\n" when the list holds two or more entries and the first entry holding the current
// resource has an index other than the default.
template <class R>
void WriteCurResourceLine(std::ostream& out, const char* key, const R* current,
                          const std::map<int32_t, R*>& list, int32_t defaultIndex) {
    if (list.size() < 2) return;
    for (const auto& [index, resource] : list) {
        if (resource != current) continue;
        if (index != defaultIndex) out << key << index << "\n";
        return;
    }
}
