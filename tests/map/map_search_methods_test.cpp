// The Map circle-search methods: results around a location through pop, the sorted order, and the
// argument errors.
#include "search_test_support.h"

#include "bindings/script_class_tags.h"
#include "bindings/script_value_classes.h"
#include "map/g_ai_map_script.h"
#include "map/g_search_filter.h"
#include "script/global_state.h"
#include "script/script_test_support.h"

#include <string>
#include <vector>

namespace map_test {
namespace {

// Puts the Map script class on top of the search fixture's map and objects. Scripts reach the map
// as M and the marker kind as Markers, and leave what a search visits in R.
class MapSearchMethodsTest : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        // The tags are saved before the registrations below, which may change the shared table, so
        // that TearDown can put the earlier ones back.
        savedTags_ = ScriptClassTags;
        previousMain_ = LuaEngineMainState;
        LuaEngineMainState = &state;
        RegisterScriptValueClasses(state);
        LuaSetUp_Map(state);
        SetGlobal("M", [&] { LuaPushMap(state, map.get()); });
        // A filter kind is given to scripts as a plain handle whose payload is the kind's value.
        SetGlobal("Markers", [&] { state.Push(LuaValue{LuaTagHandle, GSearchKind::Marker}); });
        // Visited assigns R from a script, so the global has to exist first; false serves until
        // the first table arrives.
        SetGlobal("R", [&] { state.PushBoolean(false); });
    }
    void TearDown() override {
        LuaEngineMainState = previousMain_;
        ScriptClassTags = savedTags_;
        SearchTest::TearDown();
    }
    // The push must leave its value on top of the stack. The stack is emptied afterwards, so each
    // call starts from a clean one.
    template <class Push> void SetGlobal(const char* name, Push push) {
        push();
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)), state.ValueAt(-1));
        state.SetTopIndex(0);
    }
    bool Run(const std::string& text) { return state.DoString(text.c_str(), "test") == 0; }
    // The IDs a for loop over the search visits, in visiting order.
    std::vector<uint32_t> Visited(const std::string& search) {
        // R gets a new table on each call, so a shorter result cannot show entries from an earlier
        // search.
        if (!Run("R = {} local n = 0 for o in " + search + " do n = n + 1 R[n] = o end")) {
            ADD_FAILURE() << search << ": " << test::CapturedErrors::Last();
            return {};
        }
        std::vector<uint32_t> ids;
        const LuaTable* visited = state.global->Table(
            state.Globals().Get(LuaValue::String(state.global->NewStringFromText("R"))).payload);
        // Script arrays start at 1. The first entry without the object tag, normally the nil after
        // the last one, ends the list.
        for (int32_t n = 1;; ++n) {
            const LuaValue value = visited->GetInt(n);
            if (value.tag != SearchObjectTag) return ids;
            ids.push_back(value.payload);
        }
    }

    test::OpenedState opened;
    LuaState& state = opened.state;
    test::CapturedErrors errors;

private:
    LuaState* previousMain_ = nullptr;
    ScriptClassTagTable savedTags_;
};

TEST_F(MapSearchMethodsTest, SortedSearchesVisitTheNearestFirstAndEqualDistancesInFoundOrder) {
    // From (100, 100) the markers lie 300, 100, 100 and 10 away, so east and west tie. The light
    // at distance 0 would come first if the kind were not filtered.
    const uint32_t far = Add(SearchList::Markers, 400, 100).ID;
    const uint32_t east = Add(SearchList::Markers, 200, 100).ID;
    const uint32_t west = Add(SearchList::Markers, 0, 100).ID;
    const uint32_t near = Add(SearchList::Markers, 110, 100).ID;
    Add(SearchList::Lights, 100, 100);
    RebuildBounds();
    std::vector<GMapObjectBase*> found;
    // The C++ search with -1 for any player gives the list that the script results are measured
    // against.
    map->Searches().SearchCircleSorted(
        -1,
        [] {
            GSearchFilter filter;
            filter.classMask = GSearchKind::Marker;
            return filter;
        }(),
        found, 100, 100, 500);
    // The tie is settled by the order in which the search found the two, so the test compares
    // whole lists instead of assuming east or west comes first.
    GMapSearches::SortByDistance(found, 100, 100);
    ASSERT_EQ(Ids(found).size(), 4u);
    EXPECT_EQ(Ids(found).front(), near);
    EXPECT_EQ(Ids(found).back(), far);
    EXPECT_EQ(Visited("M:SearchCircle_Sorted({100, 100}, 500, -1, Markers)"), Ids(found));
    // The filter may be a single kind or a table of kinds; both must give the same visit order.
    EXPECT_EQ(Visited("M:SearchCircle_Sorted({100, 100}, 500, -1, {Markers})"), Ids(found));
    // Unsorted: the last one found first.
    std::vector<uint32_t> unsorted = Visited("M:SearchCircle({100, 100}, 500, -1, Markers)");
    // Only the number and the two tied markers are checked, as the unsorted order is not by
    // distance.
    ASSERT_EQ(unsorted.size(), 4u);
    EXPECT_NE(std::find(unsorted.begin(), unsorted.end(), east), unsorted.end());
    EXPECT_NE(std::find(unsorted.begin(), unsorted.end(), west), unsorted.end());
    // No filter finds nothing.
    EXPECT_TRUE(Visited("M:SearchCircle({100, 100}, 500, -1)").empty());
    EXPECT_TRUE(Visited("M:SearchCircle_Sorted({100, 100}, 500, 0)").empty());
}

TEST_F(MapSearchMethodsTest, BadRadiiPlayersAndSelvesRaise) {
    // Zero is refused like a negative radius. With a dot the location takes the map's place, which
    // has its own message. The last message stops before the numbers, so the wanted count is left
    // open.
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"M:SearchCircle({1, 1}, 0, -1, Markers)",
         "SearchCircle got bad Radius (1st parameter) wants number greater then zero"},
        {"M:SearchCircle_Sorted({1, 1}, -5, -1, Markers)",
         "SearchCircle_Sorted got bad Radius (1st parameter) wants number greater then zero"},
        {"M:SearchCircle_Sorted({1, 1}, 5, 9, Markers)",
         "SearchCircle_Sorted got bad Player (2nd parameter) wants 0-9 or -1 for any player"},
        {"M.SearchCircle({1, 1}, 5, -1)", "did you forget to use ':' instead of '.'"},
        {"M:SearchCircle({1, 1}, 5)", "Incorrect number of paramters wanted"},
    };
    for (const auto& c : cases) {
        // The call stands on the right of an assignment, as a script would use it to keep the
        // results, and the error must come from the call itself before any loop starts.
        EXPECT_FALSE(Run(std::string("local a, b = ") + c.call)) << c.call;
        EXPECT_NE(test::CapturedErrors::Last().find(c.message), std::string::npos)
            << c.call << ": " << test::CapturedErrors::Last();
    }
}

} // namespace
} // namespace map_test
