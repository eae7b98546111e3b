// The pop-and-stack results of the script circle searches.
#include "objects/search_circle_results.h"

#include "map/g_map_searches.h"
#include "objects/g_map_object_base.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"

#include <vector>

// Fetches the "pop" member from the new stack object itself, so the function returned to the
// script belongs to the table beside it.
LuaTable& LuaPushPopAndStack(LuaState& state) {
    state.PushNewStack();
    const LuaValue stack = state.ValueAt(-1);
    const LuaValue pop = state.ToTable(-1)->Get(LuaValue::String(state.global->NewStringFromText("pop")));
    // The stack object comes off and goes back on above its pop function, because script results
    // are read in push order: pop first, then the stack.
    state.SetTopIndex(-2);
    state.Push(pop);
    state.Push(stack);
    return *state.ToTable(-1);
}

void LuaSetStackLast(LuaState& state, LuaTable& stack, size_t count) {
    stack.Set(LuaValue::String(state.global->NewStringFromText("_last")),
              LuaValue::Number(static_cast<float>(count)));
}

int LuaReturnSearchCircle(LuaState& state, GMapSearches& searches, const GSearchCircleArguments& arguments,
                          float x, float y) {
    // The stack object has to be on top before the search runs, since the search is given the
    // script state but no reference to the table.
    LuaTable& stack = LuaPushPopAndStack(state);
    const int32_t count =
        searches.SearchCircle(state, arguments.player, arguments.filter, x, y, arguments.radius);
    LuaSetStackLast(state, stack, static_cast<size_t>(count));
    return 2;
}

int LuaReturnSearchCircleSorted(LuaState& state, GMapSearches& searches,
                                const GSearchCircleArguments& arguments, float x, float y) {
    std::vector<GMapObjectBase*> found;
    searches.SearchCircleSorted(arguments.player, arguments.filter, found, x, y, arguments.radius);
    GMapSearches::SortByDistance(found, x, y);
    LuaTable& stack = LuaPushPopAndStack(state);
    LuaSetStackLast(state, stack, found.size());
    for (size_t n = 0; n < found.size(); ++n) {
        found[n]->PushToScript(state);
        // With three objects found, the nearest (n = 0) goes to index 3 and the farthest (n = 2)
        // to index 1.
        stack.SetInt(static_cast<int32_t>(found.size() - n), state.ValueAt(-1));
        // Takes the pushed object off again, so that pop and stack are the top two values when 2
        // is returned.
        state.SetTopIndex(-2);
    }
    return 2;
}
