// GMarkerObject and GMarkerObjectTemplate: placed auxiliary objects with an editor mesh, an optional
// collision footprint that blocks path finding, and a view radius that reveals the fog of a player.
#pragma once

#include "objects/g_modeled_object.h"
#include "objects/g_twin_records.h"

#include <array>
#include <memory>

class GMarkerObjectTemplate : public GMapObjectBaseTemplate {
public:
    enum CollisionKind : int32_t { Circle = 1, Rectangle = 2 };

    explicit GMarkerObjectTemplate(const std::string& name);
    // Point3D values naming DefaultScale stop resolving.
    ~GMarkerObjectTemplate() override;
    GTemplateTypeBits GetTypeBits() const override { return 0x10; }
    void PushToScript(LuaState& state) override;
    GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                 const GVector3& forward, const GVector3& up, int32_t player) override;

    // Each marker holds one use of each resource while it lives; one that cannot be loaded is dropped
    // from the template.
    void AddMarkerInstance();
    void RemoveMarkerInstance();

    // The template holds no use of these itself.
    GMesh* Mesh = nullptr;
    GTexture* Texture = nullptr;
    GAnimation* Animation = nullptr;
    bool HasCollision = false;
    float CollisionOffsetX = 0.0f;
    float CollisionOffsetY = 0.0f;
    float CollisionRadius = 1.0f;
    float CollisionHalfWidth = 1.0f;
    float CollisionHalfLength = -1.0f;
    int32_t CollisionKind = Circle;
    float CollisionHeight = -1.0f;
    float View = 0.0f;
    int32_t Player = -1;
    std::array<float, 3> DefaultScale{1.0f, 1.0f, 1.0f};
};

class GMarkerObject : public GModeledObject {
public:
    GMarkerObject(GAIMap& map, GMarkerObjectTemplate& objectTemplate, uint32_t id,
                  const GMapLocation& location, float hover, const GVector3& forward, const GVector3& up,
                  int32_t player);
    ~GMarkerObject() override;

    void LinkToCell(GMapCell& cell) override;
    void UnlinkFromCell(GMapCell& cell) override;
    void MarkCellChanged(GMapCell& cell) override;
    bool Update(uint32_t sceneIndex, GObjectStepPhase phase, uint32_t& syncHash) override;
    void PushToScript(LuaState& state) override;
    void OnRemoved() override;
    void OnCreated(LuaState& state, bool fresh) override;
    void SetRenderPosition(float x, float y, float z) override;
    void DebugDump(std::ostream& out) override;
    void SaveKindScript(std::ostream& out, bool gameSave) override;
    // The footprint: blocked path cells, and the cell list's box.
    void StampCollision(gpathmap& pathMap) override;
    void AddToCellBounds(std::array<float, 4>& box) const override;

    // Queues a path-map rebuild of the collision square when the template has collision.
    void AddCollision();
    // Clears the collision flag and queues the rebuild (not for the editor's cursor object).
    void RemoveCollision();

    GMarkerObjectTemplate& MarkerTemplate() const { return static_cast<GMarkerObjectTemplate&>(*Template); }
    const GModeledTwinRecord* Twin(uint32_t sceneIndex) const { return twins_[sceneIndex & 1].get(); }

    float View;
    int32_t Player;

private:
    void QueueCollisionSquare();
    void RefreshTwin(GModeledTwinRecord& twin, bool drawn);
    // Hands the record to the map's render scenes, when the map has them.
    void FeedTwin(uint32_t slot, const GModeledTwinRecord& twin);

    std::array<std::unique_ptr<GModeledTwinRecord>, 2> twins_;
};
