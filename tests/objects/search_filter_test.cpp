// Search filter arguments and the leading arguments of the circle searches.
#include "map_object_script_fixture.h"

#include "objects/search_filter.h"

#include <cmath>

namespace objects_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A template whose type bits are chosen by the test, so that the type mask a filter builds can be
// foretold.
class BitsTemplate : public TestTemplate {
public:
    BitsTemplate(const std::string& name, GTemplateTypeBits bits) : TestTemplate(name), bits(bits) {}
    GTemplateTypeBits GetTypeBits() const override { return bits; }
    GTemplateTypeBits bits;
};

// Holds what the last successful probe read. A probe that raises does not reach the assignment, so
// the older value stays.
GSearchCircleArguments lastArguments;
int ProbeSearch(LuaState* state) {
    lastArguments = LuaReadSearchCircleArguments(*state, "SearchCircle", false);
    return 0;
}
// The sorted form differs in the flag and in the name passed on, which appears in the error texts.
// The flag selects other rules for the player argument.
int ProbeSortedSearch(LuaState* state) {
    lastArguments = LuaReadSearchCircleArguments(*state, "SearchCircle_Sorted", true);
    return 0;
}

class SearchFilters : public MapObjectScript {
protected:
    void SetUp() override {
        MapObjectScript::SetUp();
        // Three bits are set, but a filter takes only the highest one, so naming this template
        // adds 0x20000 and not 0x20101.
        creature = std::make_shared<BitsTemplate>("walker", 0x20000 | 0x100 | 0x1);
        text = std::make_shared<BitsTemplate>("label", 0);
        tree = std::make_shared<BitsTemplate>("oak", 0x1);
        for (const auto& t : {creature, text, tree})
            ASSERT_TRUE(registry.AddTemplate(t));
        tree->SearchCircleHackName = "big tree";
        // The alias is linked by hand because no object of the oak template is made here, and
        // making one is what would otherwise link it.
        registry.LinkSearchAlias(tree->Name, tree->SearchCircleHackName);
        state.RegisterGlobalFunction("Probe", &ProbeSearch);
        state.RegisterGlobalFunction("ProbeSorted", &ProbeSortedSearch);
        Bind("a", *Make(100, 100));
        lastArguments = {};
        // The language's division by zero gives no number; these come from outside.
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText("nan")), LuaValue::Number(NAN));
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText("inf")),
                            LuaValue::Number(HUGE_VALF));
    }
    std::shared_ptr<BitsTemplate> creature, text, tree;
};

TEST_F(SearchFilters, HighestSetBitIsOneBitOrNone) {
    EXPECT_EQ(HighestSetBit(0), 0u);
    EXPECT_EQ(HighestSetBit(0x20101), 0x20000u);
    // The topmost bit has to work as well, so the value must be treated as unsigned.
    EXPECT_EQ(HighestSetBit(0x80000001u), 0x80000000u);
}

TEST_F(SearchFilters, ValuesAddClassesTemplatesAndAliases) {
    struct Case {
        const char* filters;
        uint32_t classMask;
        uint32_t typeMask;
        std::vector<const GMapObjectBaseTemplate*> templates;
    };
    // The type mask joins the highest bit of each named template: 'oak' and 'walker' give 0x1 |
    // 0x20000 = 0x20001. A repeated template is kept once. Names are found in any letter case,
    // while the alias is found only in its capitalised form. Values of other types are passed over
    // when they stand directly among the arguments.
    const std::vector<Case> cases = {
        {"", 0, 0, {}},
        {"ObjectClass.Light, ObjectClass.Marker", 0x18, 0, {}},
        {"'walker'", 0, 0x20000, {creature.get()}},
        {"'WALKER', 'walker'", 0, 0x20000, {creature.get()}},
        {"'label'", 0, 0, {text.get()}},
        {"'Big Tree'", 0, 0x1, {tree.get()}},
        {"'big tree'", 0, 0, {}},
        {"5, true, 'nothing', nil", 0, 0, {}},
        {"{ObjectClass.Light, 'oak', x = 'walker'}", 0x8, 0x20001, {tree.get(), creature.get()}},
        {"{}, ObjectClass.Dead", 0x80000000u, 0, {}},
    };
    for (const Case& c : cases) {
        // The comma is added only when there are filters, since a comma before the closing bracket
        // would not compile.
        ASSERT_TRUE(Run(std::string("Probe(a, 10, -1") + (*c.filters ? ", " : "") + c.filters + ")"))
            << c.filters;
        EXPECT_EQ(lastArguments.filter.classMask, c.classMask) << c.filters;
        EXPECT_EQ(lastArguments.filter.templateTypeMask, c.typeMask) << c.filters;
        // The lists are compared in order, so the sequence in which the filters were given counts
        // too.
        EXPECT_EQ(lastArguments.filter.templateSet, c.templates) << c.filters;
    }
}

TEST_F(SearchFilters, ANameThatIsAlsoAnotherTemplatesAliasAddsBoth) {
    creature->SearchCircleHackName = "oak";
    registry.LinkSearchAlias(creature->Name, creature->SearchCircleHackName);
    ASSERT_TRUE(Run("Probe(a, 10, -1, 'Oak')"));
    // The template that has the name comes first, and the one that is reached through its alias
    // follows.
    EXPECT_THAT(lastArguments.filter.templateSet, ElementsAre(tree.get(), creature.get()));
}

// Unlike the argument reader, which raises for a wrong value inside a table, this parser skips
// what it cannot use. Of the five values only the handle leaves a trace, the 0x4 in the class
// mask.
TEST_F(SearchFilters, TheSingleValueParserNeverRaises) {
    GSearchFilter filter;
    for (LuaValue value : {LuaValue::Nil(), LuaValue::Boolean(true), LuaValue::Number(3),
                           LuaValue::Table(state.global->NewTable().index), LuaValue::Handle(0x4)}) {
        state.Push(value);
        ParseSearchFilterArg(state, -1, filter);
        state.SetTopIndex(-2);
    }
    EXPECT_EQ(filter.classMask, 0x4u);
    EXPECT_TRUE(filter.templateSet.empty());
}

TEST_F(SearchFilters, BadArgumentsRaiseTheirTexts) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Parameters are counted after the searching object: the radius is 1, the player 2 and the
    // first filter 3. Inside a filter table the keys are checked as well as the values, so a
    // boolean, a fraction or a handle as a key raises. NaN is not greater than 0 and so fails the
    // radius check, and 1e30 has to be refused as a player before it is turned into a whole
    // number.
    const Case cases[] = {
        {"Probe(a, 10)", "Incorrect number of paramters wanted atleast 2 got 1"},
        {"Probe(a, '10', -1)", "Paramter 1 incorrect type wanted Number got String"},
        {"Probe(a, 0, -1)", "SearchCircle got bad Radius (1st parameter) wants number greater then zero"},
        {"Probe(a, -5, -1)", "SearchCircle got bad Radius (1st parameter) wants number greater then zero"},
        {"Probe(a, nan, -1)", "SearchCircle got bad Radius (1st parameter) wants number greater then zero"},
        {"Probe(a, 10, 9)", "Paramter 2 incorrect type wanted Player or Number 0 to 8 got Number"},
        {"Probe(a, 10, -2)", "Paramter 2 incorrect type wanted Player or Number 0 to 8 got Number"},
        {"Probe(a, 10, 'all')", "Paramter 2 incorrect type wanted Player or Number 0 to 8 got String"},
        {"Probe(a, 10, -1, {ObjectClass.Light, {'oak'}})",
         "Paramter 3 incorrect type wanted Handle or String got Table"},
        {"Probe(a, 10, -1, 'oak', {[true] = 'oak'})",
         "Paramter 4 incorrect type wanted Handle or String got Boolean"},
        {"Probe(a, 10, -1, {[1.5] = 'oak'})", "Paramter 3 incorrect type wanted Handle or String got Number"},
        {"Probe(a, 10, -1, {[ObjectClass.Light] = 'oak'})",
         "Paramter 3 incorrect type wanted Handle or String got Handle"},
        {"ProbeSorted(a, 10, a)", "Paramter 2 incorrect type wanted Number got SMObject"},
        {"ProbeSorted(a, 0, 1)",
         "SearchCircle_Sorted got bad Radius (1st parameter) wants number greater then zero"},
        {"ProbeSorted(a, 10, 9)",
         "SearchCircle_Sorted got bad Player (2nd parameter) wants 0-9 or -1 for any player"},
        {"ProbeSorted(a, 10, -2)",
         "SearchCircle_Sorted got bad Player (2nd parameter) wants 0-9 or -1 for any player"},
        {"ProbeSorted(a, 10, nan)",
         "SearchCircle_Sorted got bad Player (2nd parameter) wants 0-9 or -1 for any player"},
        {"ProbeSorted(a, 10, 1e30)",
         "SearchCircle_Sorted got bad Player (2nd parameter) wants 0-9 or -1 for any player"},
    };
    // Only a part of the message is compared, so text placed around it does not matter.
    for (const Case& c : cases)
        EXPECT_THAT(Error(c.text), HasSubstr(c.error)) << c.text;
}

TEST_F(SearchFilters, PlayersAndRadiiThatAreAccepted) {
    struct Case {
        const char* call;
        int32_t player;
        float radius;
    };
    // The sorted search cuts the player toward zero: -1.5 becomes -1 and 8.9 becomes 8, while -2
    // and 9 are refused in the test above. An infinite radius is greater than 0 and is accepted.
    const Case cases[] = {
        {"Probe(a, 10, -1)", -1, 10.0f},     {"Probe(a, 10, 3)", 3, 10.0f},
        {"Probe(a, inf, 0)", 0, HUGE_VALF},  {"ProbeSorted(a, 5, -1.5)", -1, 5.0f},
        {"ProbeSorted(a, 5, 1.5)", 1, 5.0f}, {"ProbeSorted(a, 5, 8.9)", 8, 5.0f},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Run(c.call)) << c.call;
        EXPECT_EQ(lastArguments.player, c.player) << c.call;
        EXPECT_EQ(lastArguments.radius, c.radius) << c.call;
    }
}

} // namespace
} // namespace objects_test
