// Search filter arguments.
#include "objects/search_filter.h"

#include "bindings/script_binding_helpers.h"
#include "bindings/script_world.h"
#include "objects/g_map_object_base_template.h"
#include "objects/g_template_registry.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"
#include "stx/number_cast.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

namespace {

// A key an array-like or named filter table may hold.
bool AcceptedKey(LuaValue key) {
    if (key.IsString()) return true;
    int32_t n;
    // LuaNumberToIndex has to succeed before n is read, as n is not initialised.
    return key.IsNumber() && LuaNumberToIndex(key.AsNumber(), n) && n >= 1;
}

// Names the type of whatever was refused, which is a key in one caller and a table value in the
// other.
[[noreturn]] void RaiseElementType(LuaState& state, int shown, LuaValue element) {
    state.RaiseError("Paramter " + std::to_string(shown) + " incorrect type wanted Handle or String got " +
                     state.TypeName(element.tag));
}

} // namespace

void ParseSearchFilterArg(LuaState& state, int index, GSearchFilter& filter) {
    const LuaValue value = state.ValueAt(index);
    if (value.tag == LuaTagHandle) {
        // Added with OR, so handles from several arguments widen the filter instead of replacing
        // each other.
        filter.classMask |= value.payload;
        return;
    }
    if (!value.IsString()) return;
    // Without an active registry a name cannot be looked up and adds nothing, while handles still
    // work.
    const GTemplateRegistry* registry = ActiveTemplateRegistry();
    if (!registry) return;
    const LuaString& text = *state.global->String(value.payload);
    const std::string name(text.Text(), text.length);
    if (const GMapObjectBaseTemplate* found = registry->FindTemplate(name)) filter.AddTemplate(*found);
    if (const auto alias = registry->FindSearchAlias(name, nullptr)) filter.AddTemplate(*alias);
}

// Slots count from 0 and stack indexes from 1, hence slot + 1. With firstSlot 3 and five values in
// the frame, slots 3 and 4 are read from indexes 4 and 5. A table counts as one argument, so every
// error inside it shows the same number.
GSearchFilter LuaReadSearchFilters(LuaState& state, int firstSlot, int firstShown) {
    GSearchFilter filter;
    for (int slot = firstSlot; slot < state.FrameCount(); ++slot) {
        const int shown = firstShown + (slot - firstSlot);
        if (!state.IsTable(slot + 1)) {
            ParseSearchFilterArg(state, slot + 1, filter);
            continue;
        }
        const LuaTable& table = *state.ToTable(slot + 1);
        // A nil key starts the walk; Next then moves key and element on together.
        LuaValue key = LuaValue::Nil();
        LuaValue element;
        while (table.Next(key, element)) {
            if (!AcceptedKey(key)) RaiseElementType(state, shown, key);
            // Only tables are refused here. Another unsuitable value, such as a boolean, passes
            // and adds nothing in ParseSearchFilterArg.
            if (element.IsTable()) RaiseElementType(state, shown, element);
            state.Push(element);
            ParseSearchFilterArg(state, -1, filter);
            // The element has to come off again: one left behind would lengthen the frame that the
            // outer loop counts and be read as a further argument.
            state.SetTopIndex(-2);
        }
    }
    return filter;
}

GSearchCircleArguments LuaReadSearchCircleArguments(LuaState& state, const char* method, bool sortedRules,
                                                    int firstSlot) {
    const int playerSlot = firstSlot + 1;
    state.CheckMinArgCount(playerSlot + 1, playerSlot);
    GSearchCircleArguments arguments;
    arguments.radius = LuaCheckNumber(state, firstSlot, firstSlot);
    // Exactly one of these two reads runs, depending on sortedRules. Both come before the radius
    // range test, so an argument refused here is reported ahead of a radius of 0.
    const float playerNumber = sortedRules ? LuaCheckNumber(state, playerSlot, playerSlot) : 0.0f;
    GPlayer* player = sortedRules ? nullptr : LuaCheckPlayer(state, playerSlot, playerSlot);
    // The negation also refuses NaN, which every comparison fails.
    if (!(arguments.radius > 0.0f))
        state.RaiseError(std::string(method) +
                         " got bad Radius (1st parameter) wants number greater then zero");
    if (sortedRules) {
        // Truncation comes before the range test: 8.9 becomes 8 and passes, -1.5 becomes -1 and
        // means any player, and 1e20 saturates to the largest int32_t and is refused.
        arguments.player = stx::saturate_cast<int32_t>(playerNumber);
        // NaN truncates to 0 but names no player: refused with the out-of-range ones.
        if (std::isnan(playerNumber) || arguments.player < -1 || arguments.player > 8)
            state.RaiseError(std::string(method) +
                             " got bad Player (2nd parameter) wants 0-9 or -1 for any player");
    } else if (player) {
        arguments.player = static_cast<int32_t>(EngineScriptWorld().PlayerSlot(*player));
    } else {
        // -1 or a slot of a world without players.
        arguments.player =
            state.IsNumber(playerSlot + 1) ? stx::saturate_cast<int32_t>(state.ToNumber(playerSlot + 1)) : -1;
    }
    arguments.filter = LuaReadSearchFilters(state, playerSlot + 1, playerSlot + 1);
    return arguments;
}
