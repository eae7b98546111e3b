// The base global script functions: Log, NumtoLetter, DoFile with its arg global, DeclareTable and
// DeclareGlobal, AtInterval on the scenario's steps, the long wait, and their argument checks.
#include "core/script_base_functions.h"
#include "frame_doubles.h"
#include "scenario/frame_scenario.h"
#include "script_base_fixture.h"
#include "support/installed_service.h"
#include "support/log_lines.h"
#include "support/non_regular_files.h"

#include <cstring>
#include <limits>

namespace {

using ScriptBaseFunctions = test::ScriptBaseFixture;

TEST_F(ScriptBaseFunctions, LogWritesOneLine) {
    ASSERT_TRUE(Run("Log('hello from a script')"));
    EXPECT_TRUE(test::LogHas("hello from a script"));
}

TEST_F(ScriptBaseFunctions, NumtoLetterTakesTheCodeModulo256) {
    // The letter is the character code 65 plus n without its fraction, reduced modulo 256. 2.9
    // counts as 2 and gives "C"; -1 gives 64, "@"; 256 comes round to "A"; -66 gives -1, which is
    // the byte 255. 1e30 is beyond any integer range and gives the same letter as -1.
    const struct {
        float n;
        const char* letter;
    } rows[] = {{0, "A"},  {2, "C"},   {25, "Z"},     {2.9f, "C"},
                {-1, "@"}, {256, "A"}, {-66, "\xFF"}, {1e30f, "@"}};
    for (const auto& row : rows) {
        LuaValue result;
        ASSERT_TRUE(Call(&LuaNumtoLetter, {LuaValue::Number(row.n)}, &result));
        EXPECT_EQ(test::StringOf(state, result), row.letter) << row.n;
    }
    // NaN is taken as 0.
    LuaValue result;
    ASSERT_TRUE(Call(&LuaNumtoLetter, {LuaValue::Number(std::numeric_limits<float>::quiet_NaN())}, &result));
    EXPECT_EQ(test::StringOf(state, result), "A");
}

TEST_F(ScriptBaseFunctions, DeclaredGlobalsCanBeAssignedAfterwards) {
    // Assigning to a name that was never declared is an error in this state, which is why the
    // scripts in these tests call DeclareGlobal before using a global.
    ExpectError("undeclared = 1", "");
    ASSERT_TRUE(Run("DeclareGlobal('counter', 1) counter = counter + 1 DeclareTable('list', {4, 5})"));
    EXPECT_EQ(Number("counter"), 2.0f);
    EXPECT_TRUE(Global("list").IsTable());
}

TEST_F(ScriptBaseFunctions, DoFileRunsTheFileWithItsArguments) {
    // The child copies arg into globals because DoFile takes arg away again once the file has run.
    // The file name is not part of arg, so 5 is arg[1], and the third entry is nil because only
    // two values follow the name.
    test::WriteFile("child.fus", "DeclareGlobal('first', arg[1]) DeclareGlobal('second', arg[2]) "
                                 "DeclareGlobal('third', arg[3])");
    ASSERT_TRUE(Run("DoFile('child.fus', 5, 'a')"));
    EXPECT_EQ(Number("first"), 5.0f);
    EXPECT_EQ(Text("second"), "a");
    EXPECT_TRUE(Global("third").IsNil());
    EXPECT_TRUE(Global("arg").IsNil());
    // Found case-insensitively and with either separator, as on Windows.
    std::filesystem::create_directory("Scripts");
    // #arg would raise an error on nil, so a length of 0 shows that arg is an empty table when no
    // values are passed.
    test::WriteFile("Scripts/Inner.fus", "DeclareGlobal('inner', #arg)");
    // Four backslashes in C++ are two in the script and one in the name itself, so the script asks
    // for scripts\inner.fus and must find Scripts/Inner.fus.
    ASSERT_TRUE(Run("DoFile('scripts\\\\inner.fus')"));
    EXPECT_EQ(Number("inner"), 0.0f);
}

TEST_F(ScriptBaseFunctions, DoFileFailures) {
    ExpectError("DoFile()", "incorrect number of args to function");
    ExpectError("DoFile(5)", "incorrect argument 1 to function");
    ExpectError("DoFile('missing.fus')", "Couldn't Open File \"missing.fus\"");

    // A compile error is reported by the compiler and runs nothing; the caller goes on.
    test::WriteFile("broken.fus", "DeclareGlobal('ran', true) x = = 1");
    ASSERT_TRUE(Run("DoFile('broken.fus') DeclareGlobal('after', true)"));
    // Run is true here although an error was captured: a compile error inside DoFile is reported
    // without being raised in the caller.
    EXPECT_FALSE(test::CapturedErrors::texts().empty());
    EXPECT_TRUE(Global("ran").IsNil());
    EXPECT_TRUE(Global("after").IsTrue());

    // A run-time error unwinds to the caller and leaves arg set.
    test::WriteFile("raises.fus", "Random(0)");
    // Unlike the compile error, this one stops the calling script too, so after2 is never
    // declared. The clearing of arg is skipped as well, and the next script still sees the table
    // with 'kept' in it.
    ExpectError("DoFile('raises.fus', 'kept') DeclareGlobal('after2', true)", "Random limit last than 1");
    EXPECT_TRUE(Global("after2").IsNil());
    ASSERT_TRUE(Global("arg").IsTable());
    EXPECT_TRUE(Run("DeclareGlobal('kept', arg[1])"));
    EXPECT_EQ(Text("kept"), "kept");
}

// Scenario members run in the main state: DoFile read any absolute path, blocked for as long as a
// pipe's writer liked, and a kernel file's wrong size ended set-up with past_end_exception. Names
// stay inside the resource tree, only regular files open, and every failure is an error naming the file.
TEST_F(ScriptBaseFunctions, DoFileRefusesNamesOutsideTheTreeAndSpecialFiles) {
    // Opening a pipe for reading blocks until someone opens it for writing, and nothing here
    // writes to pipe.fus; the watchdog is there for a DoFile that tries.
    test::Watchdog watchdog(20);
    test::WriteFile("inside.fus", "DeclareGlobal('inside', true)");
    // The absolute path of a file that exists and would run under its short name, so the refusal
    // can only be due to the form of the name.
    const std::string absolute = std::filesystem::absolute("inside.fus").string();
    ASSERT_TRUE(test::MakeFifo("pipe.fus"));
    test::BoundSocket socket("socket.fus");
    ASSERT_TRUE(socket.Bound());
    std::filesystem::create_directory("folder.fus");
    std::filesystem::create_directory("Scripts");
    const std::string outside = "\": not a name inside the resource tree";
    const std::string special = "\": not a regular file";
    // "Scripts/../inside.fus" would lead back into the tree and is refused all the same: a ".."
    // anywhere in the name is enough. The last three names are well formed and exist, but they are
    // a pipe, a socket and a directory, so they get the other error text.
    const struct {
        std::string name;
        std::string error;
    } cases[] = {
        {absolute, "Couldn't Open File \"" + absolute + outside},
        {"/dev/stdin", "Couldn't Open File \"/dev/stdin" + outside},
        {"/dev/null", "Couldn't Open File \"/dev/null" + outside},
        {"../inside.fus", "Couldn't Open File \"../inside.fus" + outside},
        {"Scripts/../inside.fus", "Couldn't Open File \"Scripts/../inside.fus" + outside},
        {"C:inside.fus", "Couldn't Open File \"C:inside.fus" + outside},
        {"pipe.fus", "Couldn't Open File \"pipe.fus" + special},
        {"socket.fus", "Couldn't Open File \"socket.fus" + special},
        {"folder.fus", "Couldn't Open File \"folder.fus" + special},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Long brackets keep the script from reading backslashes or quotes in the name as escapes.
        ExpectError("DoFile([[" + c.name + "]])", c.error);
    }
    // None of the refused names ran the file, while its plain relative name does so right below.
    EXPECT_TRUE(Global("inside").IsNil());
    ASSERT_TRUE(Run("DoFile('inside.fus')")) << LastError();
    EXPECT_TRUE(Global("inside").IsTrue());
}

TEST_F(ScriptBaseFunctions, DoFileReadsAKernelFileToItsEndWhateverSizeItStates) {
    const std::string kernelFile = test::FileWithWrongSize();
    if (kernelFile.empty()) GTEST_SKIP() << "no sysfs or /proc file here";
    // Inside the tree by name; the link makes it the kernel file.
    std::filesystem::create_symlink(kernelFile, "kernel.fus");
    // Its text is no script: the compile error names the file, and DoFile's caller goes on.
    ASSERT_TRUE(Run("DoFile('kernel.fus') DeclareGlobal('after', true)")) << LastError();
    EXPECT_TRUE(Global("after").IsTrue());
    ASSERT_FALSE(test::CapturedErrors::texts().empty());
    EXPECT_NE(test::CapturedErrors::Last().find("kernel.fus"), std::string::npos)
        << test::CapturedErrors::Last();
}

// Four steps make one unit of t. A negative t is a period in steps, -t * 4 without its fraction:
// -1 is true on steps 0, 4, 8 and so on, and -0.1 comes to 0 steps and is never true. A positive t
// drops its own fraction and is true for a whole unit at a time, when step / 4 is a multiple of
// it: for 2, step 5 gives 1 and is false, step 8 gives 2 and is true. 0.5 becomes 0 and is never
// true.
TEST_F(ScriptBaseFunctions, AtIntervalFollowsTheScenarioSteps) {
    // For each interval: the steps 0 .. 19 on which it is true.
    const struct {
        float t;
        const char* pattern;
    } rows[] = {
        {-0.25f, "11111111111111111111"}, {-0.5f, "10101010101010101010"}, {-0.1f, "00000000000000000000"},
        {1.0f, "11111111111111111111"},   {2.0f, "11110000111100001111"},  {2.9f, "11110000111100001111"},
        {0.5f, "00000000000000000000"},   {-1.0f, "10001000100010001000"},
    };
    for (const auto& row : rows) {
        std::string pattern;
        for (uint32_t step = 0; step < 20; ++step) {
            world.stepCount = step;
            LuaValue result;
            ASSERT_TRUE(Call(&LuaAtInterval, {LuaValue::Number(row.t)}, &result));
            pattern += result.IsTrue() ? '1' : '0';
        }
        EXPECT_EQ(pattern, row.pattern) << row.t;
    }
    // -0.25 and 1 are true on every step of a loaded world, so false here comes from the missing
    // scenario and not from the step.
    world.loaded = false;
    for (float t : {-0.25f, 1.0f, 2.0f}) {
        LuaValue result;
        ASSERT_TRUE(Call(&LuaAtInterval, {LuaValue::Number(t)}, &result));
        EXPECT_FALSE(result.IsTrue()) << t;
    }
}

TEST_F(ScriptBaseFunctions, WithoutAnInstalledWorldTheFrameScenarioCounts) {
    // Takes the fixture's world double out, so that AtInterval has to fall back on the running
    // frame scenario for its step.
    test::InstallService(script_world, nullptr);
    auto interval = [&](float t) {
        LuaValue result;
        EXPECT_TRUE(Call(&LuaAtInterval, {LuaValue::Number(t)}, &result));
        return result.IsTrue();
    };
    EXPECT_FALSE(interval(-0.25f)); // no scenario
    test::CallLog calls;
    // At step 5 the periods are 1, 2 and 5 steps for -0.25, -0.5 and -1.25. 5 is a multiple of the
    // first and the last but not of 2.
    RunningFrameScenario() = std::make_shared<test::RecordingScenario>(calls, "demo"); // at step 5
    EXPECT_TRUE(interval(-0.25f));
    EXPECT_FALSE(interval(-0.5f));
    EXPECT_TRUE(interval(-1.25f));
    RunningFrameScenario().reset();
    EXPECT_FALSE(interval(-1.25f));
}

TEST_F(ScriptBaseFunctions, ArgumentChecks) {
    // The errors are compared by their beginning only. The rows also pin some finer points: a
    // numeric string is not converted to a number, and an explicit nil counts as an argument, so
    // it fails on its type and not on the count.
    const struct {
        const char* script;
        const char* error;
    } rows[] = {
        {"AtInterval(0)", "AtInterval called with 0"},
        {"AtInterval()", "Incorrect number of paramters wanted 1 got 0"},
        {"AtInterval('1')", "Paramter 1 incorrect type wanted Number got String"},
        {"Log()", "Incorrect number of paramters wanted 1 got 0"},
        {"Log(5)", "Paramter 1 incorrect type wanted String got Number"},
        {"NumtoLetter(1, 2)", "Incorrect number of paramters wanted 1 got 2"},
        {"NumtoLetter(nil)", "Paramter 1 incorrect type wanted Number got Nil"},
        {"DeclareGlobal('x')", "Incorrect number of paramters wanted 2 got 1"},
        {"DeclareTable(1, 2)", "Paramter 1 incorrect type wanted String got Number"},
    };
    for (const auto& row : rows)
        ExpectError(row.script, row.error);
    // NaN gets the error meant for 0. It has to go through Call because a script cannot produce
    // one.
    EXPECT_FALSE(Call(&LuaAtInterval, {LuaValue::Number(std::numeric_limits<float>::quiet_NaN())}));
    EXPECT_TRUE(StartsWith(LastError(), "AtInterval called with 0")) << LastError();
}

TEST_F(ScriptBaseFunctions, LongWaitYieldsUntilResumed) {
    state.RegisterGlobalFunction("LongWait", &LuaYieldLongWait);
    std::unique_ptr<LuaState> thread = LuaState::NewThread(state);
    const char* text = "LongWait() DeclareGlobal('resumed', true)";
    ASSERT_EQ(thread->LoadBuffer(text, std::strlen(text), "trigger.fus"), 0);
    // Resume gives 0 for a thread that yielded as well as for one that finished, so the checks
    // below look at the yielded number and at the global the script has not declared yet.
    ASSERT_EQ(thread->Resume(0), 0) << LastError();
    EXPECT_EQ(thread->ToNumber(-1), 864000.0f);
    EXPECT_TRUE(Global("resumed").IsNil());
    // Drops the yielded number, so that the thread's stack is empty when it is resumed without
    // arguments.
    thread->SetTopIndex(0);
    ASSERT_EQ(thread->Resume(0), 0) << LastError();
    EXPECT_TRUE(Global("resumed").IsTrue());
}

} // namespace
