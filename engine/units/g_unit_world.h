// What units need of the scenario and its players (which live above them): owner registration, the
// relations between players, the local view, selections and the scenario's switches. The scenario
// fills the slot; empty, units live in a world without players.
#pragma once

#include "base/engine_service.h"

#include <cstdint>

class GAIMap;
class GBattalion;
class GMapObjectBase;
class GUnitBI;

class GUnitWorld {
public:
    virtual ~GUnitWorld() = default;
    // GPlayer::AddUnit and GPlayer::RemoveUnit of the unit's owner.
    virtual void AddUnit(GUnitBI&) {}
    virtual void RemoveUnit(GUnitBI&) {}
    // GScenario::RemoveUnitFromSelections.
    virtual void RemoveUnitFromSelections(GUnitBI&) {}
    // Whether the unit (or its battalion) leads its owner's selection; when so the owner's actioner
    // display is rebuilt after a mask change.
    virtual bool IsPrimarySelection(GUnitBI&) { return false; }
    virtual void SetActionerRefresh(int32_t /*player*/) {}
    // Adds the unit to, or takes it out of, numbered group n of its owner.
    virtual void ChangeNumberedGroup(GUnitBI&, int32_t /*group*/, bool /*add*/) {}
    // The relation of one player to another: 2 allied (itself included), 1 Gaia, 0 the others.
    virtual int32_t Relation(int32_t player, int32_t other) { return player == other ? 2 : 0; }
    // The local player's index; -1 without one.
    virtual int32_t LocalPlayer() { return -1; }
    // Whether the local player shares the view of the player.
    virtual bool SharesView(int32_t /*player*/) { return false; }
    virtual uint32_t StepCount() { return 0; }
    // The scenario's own copy of EnableFogofWar.
    virtual bool FogOfWar() { return false; }
    // The scenario's cinematic flag (a cinematic or the free-flying camera), which turns top fading off.
    virtual bool Cinematic() { return false; }
    // Whether the place is outside the map or not yet revealed in the local view's fog.
    virtual bool IsFogged(const GAIMap&, float /*x*/, float /*y*/) { return false; }
    // The editor's placement ghost, which never changes the path map.
    virtual bool IsCursorObject(const GMapObjectBase&) { return false; }
    // A fresh object ID from the scenario's counter, for a corpse; 0 when there is none.
    virtual uint32_t NextObjectID(const char* /*templateName*/) { return 0; }
    // A fresh formation ID from the scenario's counter (its value before the increment); 0 without one.
    virtual uint32_t TakeFormationID() { return 0; }
    // GPlayer::NoteSelectedUnitChanged of the building's owner: its production queue changed.
    virtual void NoteSelectedUnitChanged(GUnitBI&) {}
    // The player's PopulationCap minus its Population, without overflow; unlimited without players.
    virtual int64_t PopulationRoom(int32_t /*player*/) { return INT64_MAX; }
    // The scenario's battalion index: the battalion under its ID (replacing an entry), and out again
    // while the entry is still this battalion.
    virtual void EnterBattalion(uint32_t /*id*/, GBattalion&) {}
    virtual void LeaveBattalion(uint32_t /*id*/, GBattalion&) {}
    // The owner's battalion bookkeeping (population, cap, instance count, battalion map); taking it
    // out also drops the battalion from the owner's selection and numbered groups.
    virtual void AddBattalion(GBattalion&, int32_t /*owner*/) {}
    virtual void RemoveBattalion(GBattalion&, int32_t /*owner*/) {}
};

extern EngineService<GUnitWorld> unit_world;
// The world in place, or one without players.
GUnitWorld& UnitWorld();
