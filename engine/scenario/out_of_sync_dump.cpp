// The out-of-sync dump: this peer's game state at the step the peers drifted apart, written so that
// two peers' files can be compared line by line.
#include "scenario/g_scenario.h"

#include "base/engine_random.h"
#include "map/g_ai_map.h"
#include "objects/g_map_object_base.h"
#include "scenario/interface_data_file.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"
#include "stx/host_path.h"

#include <fstream>

namespace {

// Created new; one that cannot be created takes the lines and keeps none.
std::ofstream CreateDumpFile(const char* fileName) {
    return std::ofstream(stx::host_path(fileName), std::ios::binary | std::ios::trunc);
}

void WriteGlobals(std::ostream& out, LuaState& state) {
    const LuaTable& globals = state.Globals();
    LuaValue key, value;
    while (globals.Next(key, value)) {
        LuaStackGuard guard(state);
        state.Push(key);
        state.Push(value);
        out << "[";
        WriteScriptValue(out, -2);
        out << "]=";
        WriteScriptValue(out, -1);
        out << "\r\n";
    }
}

} // namespace

void GScenario::WriteOutOfSyncDump() {
    std::ofstream game = CreateDumpFile("game_dump.txt");
    game << "StepCount=" << step_.Count() << "\r\n";
    // The draw advances the shared generator, as every peer's dump at this step does.
    game << "----Randoms----\r\n"
         << "LuaRandom=" << (script_random.exists() ? (*script_random)() : 0u) << "\r\n";
    game << "----Players----\r\n";
    for (uint32_t p = 0; p < PlayerCount; ++p) {
        game << "---Player" << p << "---\r\n";
        for (uint32_t r = 0; r < PlayerResourceCount; ++r)
            game << "Resource" << r << "=" << players_[p]->resources[r] << "\r\n";
    }
    game << "----Objects----\r\n"
         << "NextMapObjectID=" << idCounters_.nextObject << "\r\n";
    for (uint32_t i = 0; i < maps_.Count(); ++i) {
        game << "---Map " << i << "---\r\n";
        maps_.At(i)->DumpObjects(game);
    }
    game << "----Lua Globals----\r\n";
    WriteGlobals(game, state_);
    game << "----InterfaceData----\r\n" << WriteInterfaceDataText(state_);

    std::ofstream order = CreateDumpFile("object_order_dump.txt");
    for (uint32_t i = 0; i < maps_.Count(); ++i) {
        order << "---Map " << i << "---\r\n";
        maps_.At(i)->DumpCells(order);
    }
}
