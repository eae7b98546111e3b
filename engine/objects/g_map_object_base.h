// GMapObjectBase: the base of every object placed on a map (place, orientation, scale, ID, template,
// script name, association, custom properties, its own random generator, and the owner and hit points
// the units keep beside what the searches read) and its virtual operations.
//
// Design: an object lives in one map, is linked in one GMapCell list of that map's grid, and is found
// by ID through the scenario's GObjectIDIndex. Scripts hold its class tag and ID, never a pointer.
// The kinds (lights, markers, units, ...) derive from it, say which cell list they join and pass their
// GObjectKind to it, so kind tests and kind casts read a stored value instead of calling a virtual.
#pragma once

#include "bindings/g_map_location.h"
#include "objects/g_map_object_base_template.h"
#include "objects/g_object_kind.h"
#include "script/collector.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>

class GAIMap;
class gpathmap;
class GMapCell;
class GObjectIDIndex;
class LuaState;
class GLightObject;
class GMarkerObject;
class GParticleObject;
class GProjectileObject;
class GUnitBI;
class GUnitBuilding;
class GUnitCreature;
class GUnitObject;
class GDeadObject;
class gpath_mesh_instance;

// The kind each object class stands for, which GMapObjectBase::As checks. The scenario, the unit
// services and the script bindings pass pointers to these classes along as handles of the object
// without looking inside, so such a pointer is the object's own address.
template <class T> struct GObjectClassKind;
template <> struct GObjectClassKind<GLightObject> : GKindConstant<GObjectKind::Light> {};
template <> struct GObjectClassKind<GMarkerObject> : GKindConstant<GObjectKind::Marker> {};
template <> struct GObjectClassKind<GParticleObject> : GKindConstant<GObjectKind::ParticleEffect> {};
template <> struct GObjectClassKind<GProjectileObject> : GKindConstant<GObjectKind::Projectile> {};
template <> struct GObjectClassKind<GDeadObject> : GKindConstant<GObjectKind::DeadObject> {};
template <> struct GObjectClassKind<GUnitObject> : GKindConstant<GObjectKind::UnitObject> {};
template <> struct GObjectClassKind<GUnitBI> : GKindConstant<GObjectKind::BI> {};
template <> struct GObjectClassKind<GUnitBuilding> : GKindConstant<GObjectKind::Building> {};
template <> struct GObjectClassKind<GUnitCreature> : GKindConstant<GObjectKind::Creature> {};

// What the step loop tells an object's update: whether this step is its turn for the work done
// every 4th, 8th and 20th step.
struct GObjectStepPhase {
    bool every4 = false;
    bool every8 = false;
    bool every20 = false;
};

// Flag bits the base and the grid use; the kinds own the others.
namespace GMapObjectFlags {
constexpr uint32_t PathLock = 0x1;
// A unit's walk mesh is placed on the path map.
constexpr uint32_t WalkMeshPlaced = 0x2;
// The object has a collision footprint (from its template's HasCollision).
constexpr uint32_t HasCollision = 0x4;
constexpr uint32_t Garrisoned = 0x20;
constexpr uint32_t Removed = 0x40;
constexpr uint32_t NoSave = 0x80;
constexpr uint32_t LightEnabled = 0x8000;
} // namespace GMapObjectFlags

// What a creature neighbour search can pick objects by without reading them (NeighbourMarks).
namespace GNeighbourMarks {
constexpr uint8_t Moving = 1;        // on its way somewhere
constexpr uint8_t FightsInPlace = 2; // fighting, wounded or stuck where it stands
} // namespace GNeighbourMarks

// The cell links of an object: null before linking, all bits set once unlinked.
inline GMapObjectBase* UnlinkedMarker() {
    return reinterpret_cast<GMapObjectBase*>(~uintptr_t{0});
}

class GMapObjectBase {
public:
    // Each concrete class passes its own kind.
    GMapObjectBase(GObjectKind kind, GAIMap& map, GMapObjectBaseTemplate& objectTemplate, uint32_t id,
                   float x, float y, int32_t mapLevel, float hover, const GVector3& forward,
                   const GVector3& up);
    virtual ~GMapObjectBase();
    GMapObjectBase(const GMapObjectBase&) = delete;
    GMapObjectBase& operator=(const GMapObjectBase&) = delete;

    // Whether the object is of the kind or nests in it (a creature is a BI and a unit object).
    bool Is(GObjectKind kind) const { return IsKindOf(kind_, kind); }
    GObjectKind Kind() const { return kind_; }
    // The object as one of the kind classes below, or null when it is of another kind.
    template <class T> T* As() {
        return Is(GObjectClassKind<T>::value) ? reinterpret_cast<T*>(this) : nullptr;
    }
    template <class T> const T* As() const {
        return Is(GObjectClassKind<T>::value) ? reinterpret_cast<const T*>(this) : nullptr;
    }
    // Each concrete kind joins, leaves and marks its own list of the cell.
    virtual void LinkToCell(GMapCell& cell) = 0;
    virtual void UnlinkFromCell(GMapCell& cell) = 0;
    virtual void MarkCellChanged(GMapCell& cell) = 0;
    // True when the object is to be removed.
    virtual bool Update(uint32_t sceneIndex, GObjectStepPhase phase, uint32_t& syncHash) = 0;
    // The object pass fetches what an object's Update reads ahead of its turn, in two stages: its own
    // lines (the caller has fetched the first), then, a step later, what it reaches through them.
    // Neither changes anything.
    virtual void FetchStepLines() const {}
    virtual void FetchStepReach() const {}
    virtual void SetLocation(float x, float y, int32_t level);
    virtual std::weak_ptr<gpath_mesh_instance> GetWalkMesh() { return {}; }
    // Writes the object's collision footprint into the region of the path map being rebuilt.
    virtual void StampCollision(gpathmap& /*pathMap*/) {}
    virtual void Rotate(const GVector3& axis, float angle);
    virtual void SetOrientation(float spin, float lean, float leanDirection);
    virtual void SetPlayer(int32_t /*player*/) {}
    virtual int32_t GetPlayer() const { return 0; }
    virtual bool IsAlive() const { return false; }
    // Twelve floats, three rows of four: forward, side, up and position as columns.
    virtual const float* GetMatrix();
    virtual void PushToScript(LuaState& state) = 0;
    virtual bool InsideCircleOnLevel(float x, float y, int32_t level, float radius) const;
    virtual bool InsideCircle(float x, float y, float radius) const;
    virtual void OnRemoved();
    virtual void OnCreated(LuaState& /*state*/, bool /*fresh*/) {}
    virtual void SetRenderPosition(float x, float y, float z) = 0;
    virtual std::array<float, 2> GetLocation2d() const { return {x, y}; }
    virtual void DebugDump(std::ostream& out);
    // Grows a cell list's box (min x, min y, max x, max y) by the object; the kinds give their
    // footprint, the base a point. The box is rebuilt only for marked lists: a kind whose footprint
    // changes calls MarkCellChanged.
    virtual void AddToCellBounds(std::array<float, 4>& box) const;
    // The radius of the bounding circle of the object's footprint, for the cells' creature records;
    // true when a circle that does not reach it misses the object and one that does takes it (its own
    // InsideCircle asks no more). The base names no footprint.
    virtual bool SearchFootprint(float& footprint) const;
    // The GNeighbourMarks a creature neighbour search picks the object by; the base bears none. The
    // map's index keeps a copy: an object whose marks change calls GMapObjectGrid::RemarkCreature.
    virtual uint8_t NeighbourMarks() const { return 0; }
    // Where the map's creature neighbour index writes the number of the object's entry when it files
    // it, so that it finds the entry again without a lookup by ID; null for an object that keeps none,
    // which the index then does not refile. A creature keeps it on a line its step reads anyway.
    virtual int32_t* NeighbourEntryHolder() const { return nullptr; }

    void MoveToCell(GMapCell& cell);
    void UpdateElevation();
    void SetScriptName(LuaState& state, const CLuaObjectRef& name);
    void GetOrientation(float& spin, float& lean, float& leanDirection) const;
    // Files a move the kind stored itself; true when (x, y) lies outside the map (flags it removed).
    bool TrackMove(float newX, float newY);
    bool CallEventHandler(LuaState& state, const char* eventName, CLuaObjectRef& handler);
    bool CallEventHandlerWithObject(LuaState& state, const char* eventName, CLuaObjectRef& handler,
                                    GMapObjectBase* other);
    bool CallEventHandlerWithNumber(LuaState& state, const char* eventName, CLuaObjectRef& handler,
                                    int32_t n);
    bool CallOnAttackEnd(CLuaObjectRef& handler, GMapObjectBase* other, bool flag);
    void SaveScript(std::ostream& out, bool withLinks);
    // The lines a stored map writes after the object's creation line; each kind writes its own, the
    // base only the common lines.
    virtual void SaveKindScript(std::ostream& out, bool gameSave) { SaveScript(out, gameSave); }
    uint32_t NextRandom();

    GMapLocation Location() const { return {x, y, MapLevel}; }
    // The index of the map this object lives in.
    GObjectIDIndex* Index() const;

    // The object's first cache line, after the table pointer, holds what the map's searches read of
    // every object they test: flags, walk level, template, place, scale, kind, a unit's owner and hit
    // points, and the map. A search's candidate then costs one line. Anything else goes after Map.
    uint32_t Flags = 0;
    int32_t MapLevel = 0;
    GMapObjectBaseTemplate* const Template;
    float x = 0.0f, y = 0.0f;
    // Per axis: the modeled kinds draw with it, the units size their footprint by it.
    std::array<float, 3> Scale{1.0f, 1.0f, 1.0f};
    // The owning player (0 to 8) and hit points of the units that have them (GUnitBI and its kinds);
    // the other kinds never read or write them.
    int32_t Owner = 0;
    int32_t HitPoints = 1;

private:
    const GObjectKind kind_;

public:
    // Queued in the map's moved-object queue this step (so an object is queued once).
    bool MoveQueued = false;
    GAIMap* const Map;

    const uint32_t ID;
    float Elevation = 0.0f;
    GMapObjectBase* NextInCell = nullptr;
    GMapObjectBase* PrevInCell = nullptr;
    GMapCell* CurrentCell = nullptr;
    float Hover = 0.0f;
    GVector3 Forward{1.0f, 0.0f, 0.0f};
    GVector3 Upward{0.0f, 0.0f, 1.0f};
    // Written by every step's elevation update, so it shares the line of the ID and the elevation.
    uint32_t StandingOnID = 0;
    uint32_t AssociateID = 0;
    uint32_t Random = 0;
    // Where a creature stands in its cell's creature listing (GMapCell::creatureOrder), as last listed.
    uint32_t CellRecord = 0;
    CLuaObjectRef LuaName;
    CLuaObjectRef CustomProperties;

protected:
    // Rows of forward, side and up times scale, with the position (elevation plus hover) last.
    void WriteWorldMatrix(float (&rows)[3][4], const float (&scale)[3]) const;
    std::array<float, 12> matrix_{};

private:
    // The ID to enter under: the given one, or a fresh one when the index already holds it.
    static uint32_t ClaimID(GAIMap& map, GMapObjectBaseTemplate& objectTemplate, uint32_t id);
    bool CallHandler(LuaState& state, const char* eventName, CLuaObjectRef& handler, int extra);
};

// One multiply-add step of an object generator.
inline uint32_t NextRandomState(uint32_t state) {
    return state * 104729u + 7919u;
}
// A uniform whole number in [lo, hi] drawn from the generator state.
uint32_t RandomIntInRange(uint32_t& state, uint32_t lo, uint32_t hi);
// The debug dump's form of the value at a stack index of the main script state.
void WriteScriptValue(std::ostream& out, int index);
bool operator!=(const GMapLocation& a, const GMapLocation& b);
