// Splitting the command line and reading the launch options.
#include "launcher.h"

#include <gtest/gtest.h>

namespace {

using Tokens = std::vector<std::string>;

// Checks two stages separately: cutting a raw command line into tokens, and turning ready-made
// tokens into launch options. Both work from tables whose rows are independent of each other, with
// SCOPED_TRACE naming the row that failed. The last test differs in looking at a side effect on
// the running thread.
TEST(SplitCommandLine, TableOfCases) {
    struct Row {
        const char* line;
        Tokens tokens;
    };
    // A quote starts a new token even without a blank before it, as in the last row. A quoted
    // token that ends in = is complete and does not join what follows.
    const Row rows[] = {
        {"", {}},
        {"   \t ", {}},
        {"-dev86 -w", {"-dev86", "-w"}},
        {"  -dev86\t-w  ", {"-dev86", "-w"}},
        {R"("-w")", {"-w"}},
        {R"(-m "My Level" -nv)", {"-m", "My Level", "-nv"}},
        // name= joins the value that follows it, quoted or not; the joined token joins nothing more.
        {R"(key="a value with blanks" next)", {"key=a value with blanks", "next"}},
        {R"(key= "a b")", {"key=a b"}},
        {"key= value", {"key=value"}},
        {"a= b= c", {"a=b=", "c"}},
        {R"("quoted=" "x")", {"quoted=", "x"}},
        // An escaped quote does not close; empty quotes give nothing; an unbalanced quote is skipped.
        {R"("a\"b" c)", {R"(a\"b)", "c"}},
        {R"("" x)", {"x"}},
        {R"(""x")", {R"("x)"}},
        {R"(x "unterminated)", {"x", "unterminated"}},
        {R"(-m"name")", {"-m", "name"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(SplitCommandLine(row.line), row.tokens);
    }
}

TEST(LaunchOptions, TableOfCases) {
    struct Row {
        Tokens tokens;
        bool go, windowed, playIntro;
        std::string scenario;
    };
    // Switches match exactly, case included. The argument of -m needs at least three characters:
    // "ab" is dropped, "abc" is taken. A scenario that is taken turns the intro off, and the last
    // one wins. The extension test minds case too, so "map.TWKSCN" gets a second ending.
    const Row rows[] = {
        {{}, false, false, true, ""},
        {{"-DEV86"}, false, false, true, ""},
        {{"-dev86x"}, false, false, true, ""},
        {{"-dev86"}, true, false, true, ""},
        {{"-dev86", "-w", "-nv"}, true, true, false, ""},
        {{"-m", "Levels/Intro"}, false, false, false, "Levels/Intro.twkscn"},
        {{"-m", "save.twksav"}, false, false, false, "save.twksav"},
        {{"-m", "map.twkscn"}, false, false, false, "map.twkscn"},
        {{"-m", "map.TWKSCN"}, false, false, false, "map.TWKSCN.twkscn"},
        {{"-m", "ab"}, false, false, true, ""},
        {{"-m", "a", "-w"}, false, true, true, ""},
        {{"-m"}, false, false, true, ""},
        // "-m" consumes its argument even when that looks like a switch.
        {{"-m", "-w"}, false, false, true, ""},
        {{"-m", "first", "-m", "second"}, false, false, false, "second.twkscn"},
        {{"-m", "abc", "-dev86"}, true, false, false, "abc.twkscn"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.tokens));
        const LaunchOptions options = ParseLaunchOptions(row.tokens);
        EXPECT_EQ(options.go, row.go);
        EXPECT_EQ(options.windowed, row.windowed);
        EXPECT_EQ(options.playIntro, row.playIntro);
        EXPECT_EQ(options.scenarioPath, row.scenario);
    }
}

// The options returned do not matter here. The affinity mask belongs to the calling thread and
// outlasts the call, so it can be read back: exactly one processor, number 0.
TEST(LaunchOptions, SingleProcessorSwitchPinsTheCallingThread) {
    ParseLaunchOptions({"-s"});
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof set, &set), 0);
    EXPECT_EQ(CPU_COUNT(&set), 1);
    EXPECT_TRUE(CPU_ISSET(0, &set));
}

} // namespace
