// Sub-type sets and stat tables from script values, and what they refuse.
#include "unit_test_support.h"

#include "script/error.h"
#include "units/g_actioner_stat.h"
#include "units/id_table.h"
#include "userdata/g_data_value.h"

#include <functional>

namespace unit_test {
namespace {

class IdTableTest : public UnitTest {
protected:
    // The value of the expression on top of the stack.
    void Push(const std::string& expression) {
        // V is declared as a global before it is assigned. Clearing the stack then leaves the
        // value alone on it, at index -1, where the tests read it.
        Declare({"V"});
        ASSERT_TRUE(Run("V = " + expression)) << expression;
        state.SetTopIndex(0);
        state.GetGlobal("V");
    }
    // Old captured texts are cleared first, so the last one belongs to this call. Only its first
    // line is returned, or the whole text when it has no line break.
    std::string RaisedBy(const std::function<void()>& call) {
        test::CapturedErrors::texts().clear();
        EXPECT_THROW(call(), LuaException);
        const std::string text = test::CapturedErrors::Last();
        return text.substr(0, text.find('\n'));
    }
};

// 33 wraps to bit 1, the same bit as 1, so the mask is 2. 5.9 is cut to bit 5, giving 1 + 32 =
// 0x21, and -1 wraps to bit 31. Values under string keys count too: x = 7 sets bit 7.
TEST_F(IdTableTest, NumbersAndNestedTablesSetBitsModuloThirtyTwo) {
    const struct {
        const char* table;
        uint32_t mask;
    } cases[] = {{"{}", 0u},
                 {"{1, 33}", 2u},
                 {"{0, 5.9}", 0x21u},
                 {"{{2, 3}, 4}", 0x1cu},
                 {"{-1}", 0x80000000u},
                 {"{x = 7}", 0x80u}};
    for (const auto& c : cases) {
        Push(c.table);
        EXPECT_EQ(LuaIDTableToMask(state, -1), c.mask) << c.table;
        state.SetTopIndex(0);
    }
}

TEST_F(IdTableTest, ValuesOfTheWrongTypeRaiseInsteadOfBeingReadAsTables) {
    for (const char* bad : {"5", "'x'", "true", "{'a'}", "{{1, 'b'}}", "{{{1}}}", "{true}"}) {
        Push(bad);
        // rfind with position 0 matches only at the start of the text, so the message must begin
        // with these words. One level of nesting is accepted; {{{1}}} goes one too deep.
        EXPECT_EQ(RaisedBy([&] { LuaIDTableToMask(state, -1); }).rfind("Bad type given to IDTable", 0), 0u)
            << bad;
        state.SetTopIndex(0);
    }
    Push("7");
    EXPECT_NE(RaisedBy([&] { LuaTableToStats(state, -1, "Stats"); }).find("Stats"), std::string::npos);
    state.SetTopIndex(0);
}

TEST_F(IdTableTest, StatsKeepNumbersBooleansAndStringsUnderStringKeysOnly) {
    Push("{Damage = 12, Ranged = true, Name = 'Bow', [3] = 'x', Other = {}}");
    const std::map<std::string, GActionerStat> stats = LuaTableToStats(state, -1, "Stats");
    state.SetTopIndex(0);
    // Five entries go in and four come out. The one under the number 3 is dropped, while Other
    // keeps its key but holds an empty value, because a table is no stat.
    ASSERT_EQ(stats.size(), 4u);
    EXPECT_EQ(stats.at("Damage"), GActionerStat::FromData(GDataValue::FromNumber(12)));
    EXPECT_EQ(stats.at("Ranged"), GActionerStat::FromData(GDataValue::FromBoolean(true)));
    EXPECT_EQ(stats.at("Name"), GActionerStat::FromData(GDataValue::FromText("Bow")));
    EXPECT_EQ(stats.count("3"), 0u);
    EXPECT_EQ(stats.at("Other"), GActionerStat::FromData(GDataValue{}));
}

} // namespace
} // namespace unit_test
