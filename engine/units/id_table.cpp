// Reading sub-type sets and stat tables from script values, refusing values of the wrong type.
#include "units/id_table.h"

#include "script/global_state.h"
#include "script/state.h"
#include "stx/number_cast.h"
#include "units/g_actioner_stat.h"

namespace {

constexpr const char* BadIDTable = "Bad type given to IDTable";

// The detour through a signed 64-bit integer lets negative numbers wrap instead of overflowing: -1
// sets bit 31, and 33 sets bit 1, the same as 1 does.
uint32_t BitOf(LuaValue number) {
    return 1u << (static_cast<uint32_t>(stx::saturate_cast<int64_t>(number.AsNumber())) & 31u);
}

} // namespace

// Keys play no part, only values do: {1, {2, 33}} sets bits 1, 2 and 1 again, which makes the mask
// 6. An empty table gives 0.
uint32_t LuaIDTableToMask(LuaState& state, int index) {
    const LuaValue value = state.ValueAt(index);
    if (!value.IsTable()) state.RaiseError(BadIDTable);
    const LuaTable& table = *state.global->Table(value.payload);
    uint32_t mask = 0;
    LuaValue key, entry;
    // Next finds its place from the key it returned last, so key must stay untouched between
    // rounds.
    while (table.Next(key, entry)) {
        if (entry.IsNumber()) {
            mask |= BitOf(entry);
            continue;
        }
        if (!entry.IsTable()) state.RaiseError(BadIDTable);
        const LuaTable& inner = *state.global->Table(entry.payload);
        LuaValue innerKey, number;
        while (inner.Next(innerKey, number)) {
            // A table at this depth is refused like any other wrong type, which also keeps a table
            // that contains itself from being walked forever.
            if (!number.IsNumber()) state.RaiseError(BadIDTable);
            mask |= BitOf(number);
        }
    }
    return mask;
}

std::map<std::string, GActionerStat> LuaTableToStats(LuaState& state, int index, const char* member) {
    const LuaValue value = state.ValueAt(index);
    if (!value.IsTable()) state.FieldTypeError(member, "Table");
    std::map<std::string, GActionerStat> stats;
    const LuaTable& table = *state.global->Table(value.payload);
    LuaValue key, entry;
    while (table.Next(key, entry)) {
        // Entries under number keys are skipped without an error.
        if (!key.IsString()) continue;
        const LuaString& text = *state.global->String(key.payload);
        // The length is passed along so that a name containing a zero byte stays whole.
        stats[std::string(text.Text(), text.length)] = GActionerStat::Of(state, entry);
    }
    return stats;
}
