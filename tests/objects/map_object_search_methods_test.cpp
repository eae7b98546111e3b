// The circle-search methods of map objects: the (pop, stack) result, its order, filters, players,
// battalions and bad arguments.
#include "map_object_script_fixture.h"
#include "unit_services_double.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace objects_test {
namespace {

using ::testing::HasSubstr;

// A creature of a chosen player, filed in that player's creature list.
class WalkerTemplate : public TestTemplate {
public:
    WalkerTemplate() : TestTemplate("walker", GObjectKind::Creature) {}
    GTemplateTypeBits GetTypeBits() const override { return 0x20000; }
    GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                 const GVector3& forward, const GVector3& up, int32_t player) override {
        auto* creature = new CreatureDouble(map, *this, id, location, hover, forward, up);
        // The constructor takes no player, so the field is filled in here, before NewObject gets
        // the creature back and can file it by player.
        creature->player = player;
        return creature;
    }
};

// Runs the searches from script text with `self`, at (100, 100) and bound to the global `a`, as
// the asking object. Tests place other objects at known distances from it and compare the IDs that
// come out, in order. All three templates are registered so that filters can refer to them by
// name.
class SearchMethods : public MapObjectScript {
protected:
    void SetUp() override {
        // The base goes first because the Battalion type is registered in the Lua state it
        // prepares. Visit later compares element tags with the battalion tag set here.
        MapObjectScript::SetUp();
        ScriptClassTags.battalion = LuaTagFirstClass + state.global->UserTypes().Register("Battalion").index;
        registry.AddTemplate(templ);
        registry.AddTemplate(otherTemplate);
        registry.AddTemplate(walker);
        self = Make(100, 100);
        Bind("a", *self);
    }
    void TearDown() override {
        // Left to the member's destructor, the scoped services would stay installed until after
        // the base's TearDown. Only the battalion test creates them; for the others this reset
        // does nothing.
        services.reset();
        MapObjectScript::TearDown();
    }

    TestObject* MakeOther(float x, float y) {
        // The cast holds only while otherTemplate creates TestObjects; a template with its own
        // CreateObject, such as WalkerTemplate, needs the plain base pointer that MakeWalker
        // returns.
        return static_cast<TestObject*>(
            map->NewObject(state, otherTemplate.get(), 0, {x, y, 0}, 0.0f, {1, 0, 0}, {0, 0, 1}, 0));
    }
    GMapObjectBase* MakeWalker(float x, float y, int32_t player) {
        return map->NewObject(state, walker.get(), 0, {x, y, 0}, 0.0f, {1, 0, 0}, {0, 0, 1}, player);
    }

    // What a generic for loop over the call visits, in order: objects by ID, battalions as "B" and
    // their ID.
    std::vector<std::string> Visit(const std::string& call) {
        map->Update(); // the list boxes the searches test
        // The loop takes the call's two results as iterator and state, so each turn calls pop with
        // the stack until it returns nil. A script that fails gives an empty list too, which a
        // test expecting no objects cannot tell from an empty search.
        if (!Run("list = {}\nlocal n = 0\nfor o in " + call + " do n = n + 1\nlist[n] = o end")) return {};
        const LuaValue value = state.Globals().Get(LuaValue::String(state.global->NewStringFromText("list")));
        const LuaTable& list = *state.global->Table(value.payload);
        std::vector<std::string> visited;
        // The script numbers its entries from 1 without gaps, so the first nil marks the end of
        // the list.
        for (int32_t n = 1; !list.GetInt(n).IsNil(); ++n) {
            const LuaValue element = list.GetInt(n);
            const bool battalion = IsScriptClassTag(element.tag, ScriptClassTags.battalion);
            // An object with ID 7 becomes "7" and battalion 50 becomes "B50", which keeps the two
            // apart even when their numbers are equal.
            visited.push_back((battalion ? "B" : "") + std::to_string(element.payload));
        }
        return visited;
    }
    static std::string Id(const GMapObjectBase* object) { return std::to_string(object->ID); }

    TestObject* self = nullptr;
    std::shared_ptr<TestTemplate> otherTemplate = std::make_shared<TestTemplate>("other-thing");
    std::shared_ptr<WalkerTemplate> walker = std::make_shared<WalkerTemplate>();
    // Declared before `services`, which is given its address: members are destroyed in reverse
    // order, so the double outlives its user.
    UnitServicesDouble units;
    std::unique_ptr<ScopedUnitServices> services;
};

using Ids = std::vector<std::string>;

TEST_F(SearchMethods, SearchCircleReturnsPopAndAStackOfWhatTheMapFound) {
    TestObject* east = Make(200, 100);
    TestObject* near = Make(120, 100);
    Make(250, 100); // exactly on the circle: outside
    Make(400, 400);
    map->Update();
    // Three objects are inside the radius of 150: the asking one at distance 0 and those at 20 and
    // 100. The others lie at exactly 150 and at about 424.
    ASSERT_TRUE(Run("f, s = a:SearchCircle(150, -1, ObjectClass.Marker)\n"
                    "r1 = s._last\nr2 = (f == s.pop)\nr3 = s._class"));
    EXPECT_EQ(Global("r1"), "3");
    EXPECT_EQ(Eval("r2"), "true");
    EXPECT_EQ(Global("r3"), "stack");
    // Stored in the map's order (newest first, the asking object too); the loop pops from the end.
    Bind("b", *near);
    EXPECT_EQ(Eval("s[1] == b"), "true");
    EXPECT_EQ(Visit("a:SearchCircle(150, -1, ObjectClass.Marker)"), (Ids{Id(self), Id(east), Id(near)}));
    // Popping the empty stack gives nil instead of an error, and that nil is what ends a for loop
    // over an empty result before its first turn.
    ASSERT_TRUE(Run("f, s = a:SearchCircle(150, -1)\nr1 = s._last\nr2 = f(s)"));
    EXPECT_EQ(Global("r1"), "0") << "no filter, nothing found";
    EXPECT_EQ(Global("r2"), "nil");
}

TEST_F(SearchMethods, SortedSearchPopsTheNearestFirstKeepingTheSearchOrderOfEqualDistances) {
    TestObject* far = Make(200, 100);
    TestObject* near = Make(120, 100);
    TestObject* north = Make(100, 200); // as far as `far`, listed before it (newer)
    // These two squares differ by the last bit of a float but their roots are one number: the
    // distance ties, so the newer (listed first) comes first although its square is larger.
    TestObject* tieOlder = Make(450.0f, 457.09765625f);
    TestObject* tieNewer = Make(400.03125f, 500.0f);
    // The premise of the tie is checked in the same float arithmetic: both offsets from `self`
    // have a length of about 500.02. If someone changes the coordinates, these asserts stop the
    // test before it could pass without a real tie.
    const float olderSquare = 350.0f * 350.0f + 357.09765625f * 357.09765625f;
    const float newerSquare = 300.03125f * 300.03125f + 400.0f * 400.0f;
    ASSERT_LT(olderSquare, newerSquare);
    ASSERT_EQ(std::sqrt(olderSquare), std::sqrt(newerSquare));
    EXPECT_EQ(Visit("a:SearchCircle_Sorted(600, -1, ObjectClass.Marker)"),
              (Ids{Id(self), Id(near), Id(north), Id(far), Id(tieNewer), Id(tieOlder)}));
    // The smaller radius leaves out the tied pair, so four remain: distances 0, 20, 100 and 100.
    // As pop takes from the end, the nearest has to be stored last, at index 4.
    ASSERT_TRUE(Run("f, s = a:SearchCircle_Sorted(150, -1, 'test-thing')\nr1 = s._last\nr2 = (f == s.pop)"));
    EXPECT_EQ(Global("r1"), "4");
    EXPECT_EQ(Eval("r2"), "true");
    Bind("b", *self);
    EXPECT_EQ(Eval("s[4] == b"), "true") << "the nearest at the highest index";
}

TEST_F(SearchMethods, FiltersChooseKindsAndTemplates) {
    TestObject* other = MakeOther(110, 100);
    const std::string s = Id(self), o = Id(other);
    struct Case {
        const char* filters;
        Ids found;
    };
    // Names match whatever their case, filters add up, and a table of filters counts like its
    // elements. An unknown name, a number or a boolean selects nothing and raises no error.
    const Case cases[] = {
        {"ObjectClass.Marker", {s, o}},
        {"'test-thing'", {s}},
        {"'OTHER-THING'", {o}},
        {"ObjectClass.Light", {}},
        {"{ObjectClass.Light, 'other-thing'}", {o}},
        {"'test-thing', {'other-thing'}", {s, o}},
        {"'no such', 5, true", {}},
    };
    for (const Case& c : cases) {
        // Both searches can share one expected order because `self` is the older object, which the
        // plain search pops first, and also the nearer one, at distance 0 against 10.
        EXPECT_EQ(Visit(std::string("a:SearchCircle(50, -1, ") + c.filters + ")"), c.found) << c.filters;
        EXPECT_EQ(Visit(std::string("a:SearchCircle_Sorted(50, -1, ") + c.filters + ")"), c.found)
            << c.filters;
    }
}

TEST_F(SearchMethods, PlayersSelectTheirOwnListsOrAllInOrder) {
    // Declarators are evaluated from left to right, so p3b is newer than p3. The plain orders
    // below depend on that.
    const std::string p0 = Id(MakeWalker(110, 100, 0)), p3 = Id(MakeWalker(120, 100, 3)),
                      p8 = Id(MakeWalker(130, 100, 8)), p3b = Id(MakeWalker(140, 100, 3));
    GPlayer* three = recording.Player(3);
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText("s")),
                        LuaValue{ScriptClassTags.player, state.global->engineHandles.Intern(three)});
    struct Case {
        const char* player;
        Ids plain;  // popped from the last found: player 8's list last, each list newest first
        Ids sorted; // nearest first
    };
    // For -1 the plain search stores p0, p3b, p3, p8, that is player by player with the newest
    // first, and pops them backwards. The sorted one goes by the distances 10, 20, 30 and 40.
    // Fractions are dropped towards zero there: -1.5 acts as -1 and 8.9 as 8.
    const Case cases[] = {
        {"-1", {p8, p3, p3b, p0}, {p0, p3, p8, p3b}},
        {"3", {p3, p3b}, {p3, p3b}},
        {"0", {p0}, {p0}},
        {"8", {p8}, {p8}},
        {"s", {p3, p3b}, {}},
        {"-1.5", {}, {p0, p3, p8, p3b}},
        {"8.9", {}, {p8}},
    };
    for (const Case& c : cases) {
        // An empty list in the table means that this search is not run with that player value, not
        // that it should find nothing. The sorted search, for one, refuses a player object, as the
        // bad-argument cases show.
        if (!c.plain.empty()) {
            EXPECT_EQ(Visit(std::string("a:SearchCircle(100, ") + c.player + ", ObjectClass.Creature)"),
                      c.plain)
                << c.player;
        }
        if (!c.sorted.empty()) {
            EXPECT_EQ(
                Visit(std::string("a:SearchCircle_Sorted(100, ") + c.player + ", ObjectClass.Creature)"),
                c.sorted)
                << c.player;
        }
    }
}

TEST_F(SearchMethods, CreaturesOfBattalionsComeBackAsTheirBattalionsOnceAfterTheRest) {
    services = std::make_unique<ScopedUnitServices>(&units);
    GMapObjectBase* inFifty = MakeWalker(110, 100, 1);
    GMapObjectBase* alone = MakeWalker(120, 100, 1);
    GMapObjectBase* inForty = MakeWalker(130, 100, 2);
    GMapObjectBase* alsoInFifty = MakeWalker(140, 100, 3);
    // The returned pointer shares ownership with the record but presents its address as a
    // GBattalion. No real GBattalion exists behind it, so it may be passed around and compared but
    // not used through its own members.
    auto battalion = [&](uint32_t id) {
        auto record = std::make_shared<BattalionRecord>(BattalionRecord{id, 1, {}});
        units.made.push_back(record);
        return std::shared_ptr<GBattalion>(record, reinterpret_cast<GBattalion*>(record.get()));
    };
    const std::shared_ptr<GBattalion> fifty = battalion(50), forty = battalion(40);
    // Two creatures of different players, 1 and 3, belong to battalion 50, so a search that did
    // not merge them would list it twice.
    units.battalionOf = {{inFifty->ID, fifty}, {alsoInFifty->ID, fifty}, {inForty->ID, forty}};
    // Stored: self, alone, battalion 40, battalion 50; popped from the end.
    EXPECT_EQ(Visit("a:SearchCircle(100, -1, ObjectClass.Creature, ObjectClass.Marker)"),
              (Ids{"B50", "B40", Id(alone), Id(self)}));
    EXPECT_EQ(Visit("a:SearchCircle_Sorted(100, -1, ObjectClass.Creature)"),
              (Ids{Id(inFifty), Id(alone), Id(inForty), Id(alsoInFifty)}))
        << "the sorted search lists creatures one by one";
}

TEST_F(SearchMethods, HugeRadiiFindEachObjectOnce) {
    const std::string b = Id(Make(1000, 1000)), c = Id(Make(5, 900));
    // Both radii reach far beyond every object, and the square of 1e30 no longer fits a float. The
    // plain order is not the order of creation here: `self` is the oldest and still comes out
    // last. The sorted one follows the distances 0, about 806 and about 1273.
    for (const char* radius : {"1e9", "1e30"}) {
        EXPECT_EQ(Visit(std::string("a:SearchCircle(") + radius + ", -1, ObjectClass.Marker)"),
                  (Ids{b, c, Id(self)}))
            << radius;
        EXPECT_EQ(Visit(std::string("a:SearchCircle_Sorted(") + radius + ", -1, ObjectClass.Marker)"),
                  (Ids{Id(self), c, b}))
            << radius;
    }
}

TEST_F(SearchMethods, BadArgumentsRaiseTheirTextsBeforeAnySearch) {
    // NaN compares false with everything, so a check for "radius <= 0" would let it through. Its
    // cases below hold the searches to refusing whatever is not greater than zero.
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText("nan")), LuaValue::Number(NAN));
    struct Case {
        const char* text;
        const char* error;
    };
    // The texts are compared as they stand, spelling included. The two searches differ in the
    // player argument: the plain one reports 9 as a wrong type, the sorted one has a range text of
    // its own. In the last case the dot call passes 10 as self, hence "got Number".
    const Case cases[] = {
        {"r1 = a:SearchCircle()", "Incorrect number of paramters wanted atleast 2 got 0"},
        {"r1 = a:SearchCircle(10)", "Incorrect number of paramters wanted atleast 2 got 1"},
        {"r1 = a:SearchCircle_Sorted(10)", "Incorrect number of paramters wanted atleast 2 got 1"},
        {"r1 = a:SearchCircle('10', -1)", "Paramter 1 incorrect type wanted Number got String"},
        {"r1 = a:SearchCircle_Sorted(nil, -1)", "Paramter 1 incorrect type wanted Number got Nil"},
        {"r1 = a:SearchCircle(0, -1)",
         "SearchCircle got bad Radius (1st parameter) wants number greater then zero"},
        {"r1 = a:SearchCircle(-5, -1)",
         "SearchCircle got bad Radius (1st parameter) wants number greater then zero"},
        {"r1 = a:SearchCircle(nan, -1)",
         "SearchCircle got bad Radius (1st parameter) wants number greater then zero"},
        {"r1 = a:SearchCircle_Sorted(0, -1)",
         "SearchCircle_Sorted got bad Radius (1st parameter) wants number greater then zero"},
        {"r1 = a:SearchCircle_Sorted(-5, 1)",
         "SearchCircle_Sorted got bad Radius (1st parameter) wants number greater then zero"},
        {"r1 = a:SearchCircle_Sorted(nan, 1)",
         "SearchCircle_Sorted got bad Radius (1st parameter) wants number greater then zero"},
        {"r1 = a:SearchCircle(10, 9)", "Paramter 2 incorrect type wanted Player or Number 0 to 8 got Number"},
        {"r1 = a:SearchCircle(10, 'all')",
         "Paramter 2 incorrect type wanted Player or Number 0 to 8 got String"},
        {"r1 = a:SearchCircle_Sorted(10, 9)",
         "SearchCircle_Sorted got bad Player (2nd parameter) wants 0-9 or -1 for any player"},
        {"r1 = a:SearchCircle_Sorted(10, -2)",
         "SearchCircle_Sorted got bad Player (2nd parameter) wants 0-9 or -1 for any player"},
        {"r1 = a:SearchCircle_Sorted(10, a)", "Paramter 2 incorrect type wanted Number got SMObject"},
        {"r1 = a:SearchCircle(10, -1, {{'test-thing'}})",
         "Paramter 3 incorrect type wanted Handle or String got Table"},
        {"r1 = a.SearchCircle(10, -1)", "Self Parameter incorrect type wanted MapObjectBase got Number"},
    };
    // Only a part is matched, so the report may carry more around the text. A call that succeeds
    // gives "(no error)" and fails its case.
    for (const Case& c : cases)
        EXPECT_THAT(Error(c.text), HasSubstr(c.error)) << c.text;
    TestObject* gone = Make(10, 10);
    Bind("c", *gone);
    // The global `c` keeps its value after the object is deleted, and using it has to end in a
    // script error instead of reaching freed memory.
    map->DeleteObject(gone);
    EXPECT_THAT(Error("r1 = c:SearchCircle(10, -1)"),
                HasSubstr("Attempt to access SMObject that no longer exists"));
}

} // namespace
} // namespace objects_test
