// The Player script class: the Player list, members and their errors, resources through scripts,
// equality with players and numbers, and player values kept after their scenario is gone.
#include "scenario_fixture.h"

#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "scenario/g_player.h"
#include "scenario/player_script.h"

#include <algorithm>
#include <map>
#include <string>

namespace {

// Runs script text against the player bindings and checks the result on the C++ GPlayer, or the
// other way round, so a conversion that is wrong in one direction cannot hide behind the other.
class PlayerScriptTest : public test::ScenarioFixture {
protected:
    void SetUp() override {
        ScenarioFixture::SetUp();
        // Registers the player class in the script state, which the base SetUp has to prepare
        // first.
        LuaSetUp_Player(state);
    }
    ::testing::AssertionResult FailsWith(const std::string& text, const std::string& message) {
        // A script that runs to the end is itself a failure, so a missing error is not confused
        // with an error left from an earlier call.
        if (Run(text)) return ::testing::AssertionFailure() << "ran: " << text;
        return LastErrorIs(message);
    }
    // Dereferences without a check, so the slot must be one the scenario has, 0 to 8.
    GPlayer& PlayerAt(uint32_t slot) { return *scenario->Player(slot); }
};

TEST_F(PlayerScriptTest, PlayerListGivesScenarioSlotsAndNilOtherwise) {
    // The keys are script source: '1' is a string and 0/0 a NaN, and both give nil instead of an
    // error. 8.9 is cut to 8, but -0.5 gives nil, so the range check cannot run on a value already
    // cut to 0. A player used as a key stands for its own index.
    const struct {
        const char* key;
        int slot; // -1: nil
    } cases[] = {
        {"0", 0},     {"3", 3},    {"8", 8},    {"8.9", 8}, {"9", -1},    {"-1", -1},
        {"-0.5", -1}, {"0/0", -1}, {"'1'", -1}, {"{}", -1}, {"true", -1}, {"Player[5]", 5},
    };
    for (const auto& c : cases) {
        const std::string expression = std::string("Player[") + c.key + "]";
        const LuaValue value = Evaluate(expression);
        ASSERT_FALSE(Failed(value)) << c.key << ": " << LastError();
        if (c.slot < 0) {
            EXPECT_TRUE(value.IsNil()) << c.key;
            continue;
        }
        EXPECT_TRUE(Evaluate(expression + ".Index == " + std::to_string(c.slot)).IsTrue()) << c.key;
        ASSERT_TRUE(IsScriptClassTag(value.tag, ScriptClassTags.player)) << c.key;
        // Beyond having the right index, the handle must lead to the scenario's own player object,
        // not to a copy.
        EXPECT_EQ(state.global->engineHandles.Resolve(value.payload), &PlayerAt(c.slot)) << c.key;
    }
}

TEST_F(PlayerScriptTest, PlayersEqualThemselvesAndTheirIndexOnly) {
    // A number is cut before the comparison, so 1.7 equals player 1, and it works with the number
    // on either side. A string never matches, even one that spells the index. Standard Lua holds
    // values of different types unequal, so the mixed cases depend on the binding.
    const struct {
        const char* expression;
        bool expected;
    } cases[] = {
        {"Player[1] == Player[1]", true}, {"Player[1] == 1", true},         {"1 == Player[1]", true},
        {"Player[1] == 1.7", true},       {"Player[1] ~= Player[2]", true}, {"Player[1] == 2", false},
        {"Player[1] == '1'", false},      {"Player[1] == {}", false},       {"Player[1] == nil", false},
        {"Player[0] == 0", true},
    };
    for (const auto& c : cases) {
        const LuaValue value = Evaluate(c.expression);
        ASSERT_FALSE(Failed(value)) << c.expression << ": " << LastError();
        EXPECT_EQ(value.IsTrue(), c.expected) << c.expression;
    }
}

TEST_F(PlayerScriptTest, ResourcesRoundTripThroughScripts) {
    PlayerAt(2).resources[0] = 25.5f;
    // Scripts count resources from 1 and the array counts from 0: r[16] writes resources[15], and
    // r[3.9] is cut to 3 and writes resources[2] with 25.5 + 1 = 26.5. A string value is dropped
    // without an error, as are writes to 0 and 17, and reading those two or a string key gives
    // nil.
    ASSERT_TRUE(Run("local r = Player[2].Resource\n"
                    "Saved.got = r[1]\n"
                    "r[16] = 7.25\n"
                    "r[3.9] = r[1] + 1\n"
                    "r[4] = 'lots'\n"
                    "r[0] = 5\n"
                    "r[17] = 5\n"
                    "Saved.low, Saved.high, Saved.named = r[0], r[17], r['1']"))
        << LastError();
    EXPECT_EQ(Evaluate("Saved.got").AsNumber(), 25.5f);
    EXPECT_EQ(PlayerAt(2).resources[15], 7.25f);
    EXPECT_EQ(PlayerAt(2).resources[2], 26.5f);
    EXPECT_EQ(PlayerAt(2).resources[3], 0.0f);
    for (const char* name : {"low", "high", "named"})
        EXPECT_TRUE(Evaluate(std::string("Saved.") + name).IsNil()) << name;
    // The same slot of the other players must still be 0, which shows that the list is tied to the
    // player it was taken from.
    for (uint32_t slot = 0; slot < PlayerCount; ++slot) {
        if (slot != 2) {
            EXPECT_EQ(PlayerAt(slot).resources[15], 0.0f) << slot;
        }
    }
}

TEST_F(PlayerScriptTest, FieldsReadAndWriteThePlayer) {
    GPlayer& player = PlayerAt(3);
    player.population = 12;
    // Player 3 takes values that convert and player 4 some that do not. 40.8 is cut to 40, while
    // the string 'many' leaves the cap at 0. ShowOnMiniMap follows script truth, so nil turns it
    // off but 0 leaves it on. Writing MiniMapColor.y goes through to the player's green component
    // instead of changing a temporary.
    ASSERT_TRUE(Run("local p = Player[3]\n"
                    "Saved.pop = p.Population\n"
                    "p.PopulationCap = 40.8\n"
                    "p.Color = {0.25, 0.5, 1}\n"
                    "p.MiniMapColor.y = 0.75\n"
                    "p.ShowOnMiniMap = nil\n"
                    "p.Civ = {name = 'north'}\n"
                    "Saved.civ = p.Civ.name\n"
                    "local q = Player[4]\n"
                    "q.PopulationCap = 'many'\n"
                    "q.ShowOnMiniMap = 0\n"
                    "Saved.noCiv = q.Civ == nil"))
        << LastError();
    EXPECT_EQ(Evaluate("Saved.pop").AsNumber(), 12.0f);
    EXPECT_EQ(player.populationCap, 40);
    EXPECT_EQ(player.colour.red, 0.25f);
    EXPECT_EQ(player.colour.green, 0.5f);
    EXPECT_EQ(player.colour.blue, 1.0f);
    EXPECT_EQ(player.minimapColour.green, 0.75f);
    EXPECT_FALSE(player.showOnMinimap);
    EXPECT_EQ(Text(Evaluate("Saved.civ")), "north");
    EXPECT_EQ(PlayerAt(4).populationCap, 0);
    EXPECT_TRUE(PlayerAt(4).showOnMinimap);
    // A Civ that was never set reads as nil rather than raising an error.
    EXPECT_TRUE(Evaluate("Saved.noCiv").IsTrue());
}

TEST_F(PlayerScriptTest, MethodsChangeRelationsObjectivesAndSharedViews) {
    GPlayer& player = PlayerAt(1);
    // Slot 9 is past the last player, so both calls that name it must do nothing and still let the
    // script go on. Objective 7.6 is filed under 7, and the second text for 8 replaces the first.
    ASSERT_TRUE(Run("local p = Player[1]\n"
                    "p:SetStance(2, Diplomacy.Ally)\n"
                    "p:SetStance(3, 3)\n"
                    "p:SetStance(9, Diplomacy.Ally)\n"
                    "p:ShareView(4, true)\n"
                    "p:ShareView(9, true)\n"
                    "p:SetObjective(7.6, 'Hold the bridge')\n"
                    "p:SetObjective(8, 'Scout')\n"
                    "p:SetObjective(8, 'Scout the hills')\n"
                    "Saved.localOne, Saved.localTwo = p:IsLocal(), Player[2]:IsLocal()"))
        << LastError();
    EXPECT_EQ(player.relations[2], GPlayerRelation::Ally);
    // 3 is not among the Diplomacy values, which run from 0 to 2, and the relation reads Enemy
    // after the call.
    EXPECT_EQ(player.relations[3], GPlayerRelation::Enemy);
    EXPECT_TRUE(player.shareView[4]);
    // Exactly one shared view, so the call with slot 9 wrote into no other entry.
    EXPECT_EQ(std::count(player.shareView.begin(), player.shareView.end(), true), 1);
    EXPECT_EQ(player.objectives,
              (std::map<int32_t, std::string>{{7, "Hold the bridge"}, {8, "Scout the hills"}}));
    EXPECT_TRUE(player.objectivesChanged);
    EXPECT_TRUE(Evaluate("Saved.localOne").IsTrue());
    EXPECT_FALSE(Evaluate("Saved.localTwo").IsTrue());

    // The flag is cleared before each step, so a true can only come from the call that follows.
    // Removing an unknown number must leave it false, since nothing changed.
    player.objectivesChanged = false;
    ASSERT_TRUE(Run("Player[1]:RemoveObjective(99)")) << LastError();
    EXPECT_FALSE(player.objectivesChanged);
    ASSERT_TRUE(Run("Player[1]:RemoveObjective(7)")) << LastError();
    EXPECT_TRUE(player.objectivesChanged);
    EXPECT_EQ(player.objectives.size(), 1u);
    player.objectivesChanged = false;
    ASSERT_TRUE(Run("Player[1]:ClearObjectives()")) << LastError();
    EXPECT_TRUE(player.objectives.empty());
    EXPECT_TRUE(player.objectivesChanged);
}

TEST_F(PlayerScriptTest, MisuseRaisesTheBindingErrors) {
    // The messages are compared as the bindings write them, "paramter" included. Counts leave out
    // self, so a call with ':' and one argument reports 1. With '.' the first argument lands in
    // the place of self, and that error comes before any complaint about the count.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"Player[1].Population = 3", "Player member \"Population\" is read only"},
        {"Player[1].Resource = {}", "Player member \"Resource\" is read only"},
        {"Player[1].SetStance = 1", "Player member \"SetStance\" is read only"},
        {"local x = Player[1].Gold", "Player has no member named \"Gold\""},
        {"Player[1].Gold = 1", "Player has no member named \"Gold\""},
        {"Player[1].SetStance(2, 1)",
         "Self Parameter incorrect type wanted Player got Number did you forget to use ':' instead of '.'"},
        {"Player[1]:SetStance(2)", "Incorrect number of paramters wanted 2 got 1"},
        {"Player[1]:ClearObjectives(1)", "Incorrect number of paramters wanted 0 got 1"},
        {"Player[1]:SetStance('x', 1)", "Paramter 1 incorrect type wanted Number got String"},
        {"Player[1]:SetObjective(1, 2)", "Paramter 2 incorrect type wanted String got Number"},
        {"Player[1]:ShareView(1, 1)", "Paramter 2 incorrect type wanted Boolean got Number"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(FailsWith(c.text, c.message)) << c.text;
    // The rejected SetObjective call must not have filed anything under 1 before it noticed the
    // wrong type of its second parameter.
    EXPECT_TRUE(PlayerAt(1).objectives.empty());
    EXPECT_FALSE(Run("Diplomacy.Ally = 0"));
    EXPECT_FALSE(Run("local x = Diplomacy.Friend"));
    // Puts each constant in its own decimal digit: Enemy 0, Neutral 1 and Ally 2 give 0 + 10 + 200
    // = 210.
    EXPECT_EQ(Evaluate("Diplomacy.Enemy + Diplomacy.Neutral * 10 + Diplomacy.Ally * 100").AsNumber(), 210.0f);
}

TEST_F(PlayerScriptTest, ValuesKeptAfterTheScenarioIsGoneRaise) {
    // The scenario empties Saved, so the values are carried across in C++.
    const char* names[] = {"player", "resources"};
    // Taken while the first scenario still exists; after NewScenario the same expressions would
    // give the new scenario's player.
    const LuaValue kept[] = {Evaluate("Player[3]"), Evaluate("Player[3].Resource")};
    NewScenario();
    // Saved is looked up only after the change of scenario, so the values go into the table that
    // the scripts below will read.
    LuaTable& saved = *state.global->Table(Evaluate("Saved").payload);
    for (size_t n = 0; n < std::size(names); ++n)
        saved.Set(LuaValue::String(state.global->NewStringFromText(names[n])), kept[n]);
    // Reading a field, calling a method, and reading or writing a resource must each detect the
    // lost owner. The resource list is checked in its own right and names its own class in the
    // message.
    EXPECT_TRUE(
        FailsWith("local p = Saved.player.Population", "Attempt to access Player that no longer exists"));
    EXPECT_TRUE(
        FailsWith("Saved.player:ClearObjectives()", "Attempt to access Player that no longer exists"));
    EXPECT_TRUE(FailsWith("local r = Saved.resources[1]",
                          "Attempt to access PlayerResourceList that no longer exists"));
    EXPECT_TRUE(
        FailsWith("Saved.resources[1] = 4", "Attempt to access PlayerResourceList that no longer exists"));
    // Comparing is the exception: a player value whose scenario is gone raises nothing and simply
    // equals no index, not even its former one.
    EXPECT_TRUE(Evaluate("Saved.player ~= 3").IsTrue());
    // The new scenario's players are reached afresh.
    EXPECT_TRUE(Evaluate("Player[3] == 3").IsTrue());
    // With no scenario at all, the Player list still answers, with nil for a slot that was valid a
    // moment ago.
    DropScenario();
    EXPECT_TRUE(Evaluate("Player[3] == nil").IsTrue());
}

} // namespace
