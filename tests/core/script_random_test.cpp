// The script random functions: the engine's generator, the rejection rule, ranges, argument checks
// and the random log.
#include "base/engine_random.h"
#include "core/script_random.h"
#include "script_base_fixture.h"

#include "script/clock.h"

#include <limits>

namespace {

using ScriptRandom = test::ScriptBaseFixture;

TEST(ScriptRandomBelow, RejectsOutputsOfTheIncompleteLastRange) {
    // For n just above 2^31 only outputs below n complete a range: the rest are drawn again. For n
    // dividing 2^32 every output is kept; the full range takes outputs unchanged.
    for (uint64_t n :
         {uint64_t{2147483649u}, uint64_t{3000000000u}, uint64_t{1} << 31, uint64_t{7}, uint64_t{1} << 32}) {
        SCOPED_TRACE(n);
        std::mt19937 generator(77), twin(77);
        const uint64_t ranges = 0x100000000ull / n; // complete ranges of n below 2^32
        for (int draw = 0; draw < 200; ++draw) {
            uint64_t r;
            do
                r = twin();
            while (r >= ranges * n && ranges * n != 0x100000000ull && (0xFFFFFFFFull % n) != n - 1);
            EXPECT_EQ(ScriptRandomBelow(generator, n), r % n);
        }
    }
}

TEST_F(ScriptRandom, DrawsFromTheEngineGeneratorSeededWith5489) {
    // The first output of MT19937 under seed 5489 is 3499211612.
    ASSERT_TRUE(Run("DeclareGlobal('a', Random(10)) DeclareGlobal('b', Random(1))"));
    EXPECT_EQ(Number("a"), 2.0f);
    EXPECT_EQ(Number("b"), 0.0f);
    script_random->seed(5489u);
    ASSERT_TRUE(Run("DeclareGlobal('c', Random(1000000))"));
    EXPECT_EQ(Number("c"), 211612.0f);
}

TEST_F(ScriptRandom, ResultsStayInTheirRanges) {
    ASSERT_TRUE(Run(R"(
        DeclareGlobal('bad', 0)
        for i = 1, 500 do
            local r = Random32()
            if r < 0 or r > 31 or r ~= math.floor(r) then bad = bad + 1 end
            local d = RollDice(3, 6)
            if d < 3 or d > 18 then bad = bad + 1 end
            local n = Random(7.9)
            if n < 0 or n > 6 then bad = bad + 1 end
        end)"));
    EXPECT_EQ(Number("bad"), 0.0f);
}

TEST_F(ScriptRandom, DiceEdgeCases) {
    const std::mt19937 before = *script_random;
    ASSERT_TRUE(Run("DeclareGlobal('none', RollDice(0, 6)) DeclareGlobal('negative', RollDice(-3, 6))"));
    EXPECT_EQ(Number("none"), 0.0f);
    EXPECT_EQ(Number("negative"), 0.0f);
    EXPECT_TRUE(*script_random == before); // nothing drawn

    // Sides 0 stands for 2^32 (one whole output plus one); -1 is 2^32 - 1 sides.
    std::mt19937 twin = *script_random;
    ASSERT_TRUE(Run("DeclareGlobal('full', RollDice(1, 0)) DeclareGlobal('wrapped', RollDice(1, -1))"));
    EXPECT_EQ(Number("full"), static_cast<float>(uint64_t{twin()} + 1));
    EXPECT_EQ(Number("wrapped"), static_cast<float>(uint64_t{ScriptRandomBelow(twin, 0xFFFFFFFFu)} + 1));
    // NaN dice roll none; NaN sides are 0 sides, the full range.
    const LuaValue nan = LuaValue::Number(std::numeric_limits<float>::quiet_NaN());
    LuaValue result;
    ASSERT_TRUE(Call(&LuaRollDice, {nan, LuaValue::Number(6.0f)}, &result));
    EXPECT_EQ(result.AsNumber(), 0.0f);
    ASSERT_TRUE(Call(&LuaRollDice, {LuaValue::Number(1.0f), nan}, &result));
    EXPECT_GE(result.AsNumber(), 1.0f);
}

TEST_F(ScriptRandom, BadArgumentsRaise) {
    const struct {
        const char* script;
        const char* error;
    } rows[] = {
        {"Random(0.5)", "Random limit last than 1"},
        {"Random(0)", "Random limit last than 1"},
        {"Random(-5)", "Random limit last than 1"},
        {"Random(-1e30)", "Random limit last than 1"},
        {"Random('5')", "Paramter 1 incorrect type wanted Number got String"},
        {"Random()", "Incorrect number of paramters wanted 1 got 0"},
        {"Random(1, 2)", "Incorrect number of paramters wanted 1 got 2"},
        {"Random32(1)", "Incorrect number of paramters wanted 0 got 1"},
        {"RollDice(1)", "Incorrect number of paramters wanted 2 got 1"},
        {"RollDice(1, nil)", "Paramter 2 incorrect type wanted Number got Nil"},
        {"RollDice({}, 6)", "Paramter 1 incorrect type wanted Number got Table"},
    };
    for (const auto& row : rows)
        ExpectError(row.script, row.error);
    EXPECT_FALSE(Call(&LuaRandom, {LuaValue::Number(std::numeric_limits<float>::quiet_NaN())}));
    EXPECT_TRUE(StartsWith(LastError(), "Random limit last than 1")) << LastError();
    // A huge limit saturates instead of overflowing.
    ASSERT_TRUE(Run("DeclareGlobal('huge', Random(1e30))"));
    EXPECT_LT(Number("huge"), 2147483648.0f);
}

uint32_t diceClock = 0;
uint32_t AdvancingDiceClock() {
    return diceClock += 10;
}

TEST_F(ScriptRandom, TwoBillionDiceStopAtTheTimeLimit) {
    const LuaClockFunction savedClock = LuaMillisecondClock;
    LuaMillisecondClock = AdvancingDiceClock;
    state.executionTimeLimit = 100;
    ExpectError("RollDice(2000000000, 6)", "Run time limit reached");
    LuaMillisecondClock = savedClock;
    state.executionTimeLimit = 0;
    // Only about one clock reading per 4096 rolls: the limit's ten ticks in some 45,000 rolls.
    EXPECT_LT(diceClock, 200u);
}

TEST_F(ScriptRandom, OpenRandomLogGetsOneLinePerCall) {
    world.stepCount = 12;
    world.randomLogOpen = true;
    ASSERT_TRUE(Run("Random(5)\nRandom32()\nRollDice(2, 6)"));
    // Each entry is the step, the call, the caller's traceback (naming the script) and "\r\n".
    const std::string log = world.randomLog.str();
    const size_t second = log.find("\r\n12 Random32() ");
    const size_t third = log.find("\r\n12 RollDice(2,6) ");
    EXPECT_TRUE(StartsWith(log, "12 Random(5) ")) << log;
    ASSERT_NE(second, std::string::npos) << log;
    ASSERT_NE(third, std::string::npos) << log;
    EXPECT_LT(second, third);
    EXPECT_NE(log.substr(0, second).find("test.fus"), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");

    world.randomLogOpen = false;
    ASSERT_TRUE(Run("Random(5)"));
    EXPECT_EQ(world.randomLog.str(), log);
}

} // namespace
