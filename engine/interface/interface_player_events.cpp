// The player events of one step: resources always, the flagged tables, the minimap, and the
// selection only when its snapshot changed.
#include "gui/gui_script_types.h"
#include "interface/g_interface.h"
#include "interface/interface_events.h"
#include "scenario/g_player.h"
#include "script/state.h"

// Raises the script events for one player in a fixed order: resources on each call, then the
// tables whose changed flag is set, then the minimap base, and the selection last. An event with
// arguments gets a lambda that pushes them onto this state's stack and returns how many it pushed.
// The selection has no flag; its records are compared with selectionSnapshot_, which holds the
// records last raised.
void GInterface::RaisePlayerEvents(GPlayer& player, bool minimapChanged) {
    const uint32_t textureTag = gui_class_tags.texture;
    RaiseInterfaceEvent(*this, "OnResourcesChanged", FailedHandler::Removed, [&] {
        player.PushResourcesTable(*this);
        PushNumber(static_cast<float>(player.population));
        PushNumber(static_cast<float>(player.populationCap));
        return 3;
    });
    if (player.actionersChanged)
        RaiseInterfaceEvent(*this, "OnActionerRefresh", FailedHandler::Removed, [&] {
            // The handler must accept nil as well as a table: nil is what it gets while focusEntry
            // is set.
            if (player.focusEntry.IsEmpty())
                player.PushActionerRefreshTable(*this, textureTag);
            else
                PushNil();
            return 1;
        });
    if (player.groupsChanged)
        RaiseInterfaceEvent(*this, "OnGroupsChanged", FailedHandler::Removed, [&] {
            player.PushNumberedGroupsTable(*this, textureTag);
            return 1;
        });
    if (player.gestationChanged)
        RaiseInterfaceEvent(*this, "OnGestationChanged", FailedHandler::Removed, [&] {
            player.PushGestationTable(*this, textureTag);
            return 1;
        });
    if (player.objectivesChanged)
        RaiseInterfaceEvent(*this, "OnObjectivesChanged", FailedHandler::Removed, [&] {
            player.PushObjectivesTable(*this);
            return 1;
        });
    if (minimapChanged) OnSetMiniMapBase();
    RaiseSelectionIfChanged(player);
}

void GInterface::RaiseSelectionIfChanged(GPlayer& player) {
    // Without a handler the snapshot is not built, as no table would be.
    {
        LuaStackGuard guard(*this);
        PushCallBack("OnSelectionChanged3");
        // Leaving here keeps the old snapshot, so a handler installed later is called once the
        // selection differs from that one.
        if (!IsScriptFunction(-1) && !IsCFunction(-1)) return;
    }
    std::vector<GSelectionInfo> records;
    player.PushSelectionTable(records);
    if (records == selectionSnapshot_) return;
    // Stored before the event because the lambda reads the snapshot, and `records` is empty-handed
    // after the move.
    selectionSnapshot_ = std::move(records);
    RaiseInterfaceEvent(*this, "OnSelectionChanged3", FailedHandler::Removed, [&] {
        LuaTableBuilder builder;
        PushNewTable(builder);
        float key = 1.0f;
        for (const GSelectionInfo& record : selectionSnapshot_) {
            // Key and value lie above the table, which is therefore at -3 when SetTable stores
            // them.
            PushNumber(key);
            GPlayer::PushSelectionActionersTable(record, *this);
            SetTable(-3);
            key += 1.0f;
        }
        LuaSetFieldInt(builder, "Count", static_cast<int32_t>(selectionSnapshot_.size()));
        // The second argument turns true from two creatures on; one creature gives false.
        PushBoolean(player.CountSelectedCreatures() > 1);
        return 2;
    });
}
