// The script error report (list, log, interface request box) and the script file opener.
#include "base/engine_settings.h"
#include "base/interface_request_box.h"
#include "core/script_base_functions.h"
#include "script_fixture.h"

#include "stx/pack_manager.h"
#include "stx/zip_writer.h"
#include "support/installed_service.h"
#include "support/log_lines.h"
#include "support/non_regular_files.h"

#include <cstdlib>
#include <memory>
#include <thread>

namespace {

// Keeps every line in arrival order so a test can compare the whole sequence. It takes no lock of
// its own, so the threaded test below depends on the reporter handing lines over one at a time.
class RecordingRequestBox : public InterfaceTextLines {
public:
    void AddTextLine(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

class ScriptErrorReportTest : public test::EngineScriptFixture {
protected:
    // The box is a member of this fixture while the service pointer is global, so it is
    // uninstalled before the fixture goes away. The packs are cleared too, because CPackManager's
    // static state would otherwise outlast the temporary folder that held them.
    void TearDown() override {
        test::InstallService(interface_request_box, nullptr);
        CPackManager::Clear();
        EngineScriptFixture::TearDown();
    }
    RecordingRequestBox box;
};

TEST_F(ScriptErrorReportTest, AnErrorReachesTheListTheLogAndTheRequestBox) {
    test::InstallService(interface_request_box, &box);
    ReportScriptError("first failure");
    ReportScriptError("second failure");
    EXPECT_EQ(ScriptErrorList(), (std::vector<std::string>{"first failure", "second failure"}));
    EXPECT_TRUE(test::LogHas("first failure"));
    EXPECT_TRUE(test::LogHas("second failure"));
    EXPECT_EQ(box.lines, (std::vector<std::string>{"first failure", "second failure"}));
}

// The first report is made while no box is installed, the second with a box but hideErrors set.
// Both must still reach the list and the log; only the third may reach the box.
TEST_F(ScriptErrorReportTest, HiddenErrorsAndErrorsBeforeTheInterfaceSkipTheRequestBox) {
    ReportScriptError("before the interface");
    test::InstallService(interface_request_box, &box);
    engine_settings->hideErrors = true;
    ReportScriptError("while hidden");
    engine_settings->hideErrors = false;
    ReportScriptError("shown");
    EXPECT_EQ(ScriptErrorList(), (std::vector<std::string>{"before the interface", "while hidden", "shown"}));
    EXPECT_TRUE(test::LogHas("before the interface"));
    EXPECT_TRUE(test::LogHas("while hidden"));
    EXPECT_EQ(box.lines, std::vector<std::string>{"shown"});
}

TEST_F(ScriptErrorReportTest, AScriptErrorArrivesWithItsTraceback) {
    test::InstallService(interface_request_box, &box);
    // Indexing a nil local compiles but raises at run time, so the failure passes through the
    // script error handler and not through a direct report.
    EXPECT_FALSE(Run("local t = nil\nlocal x = t.field\n"));
    ASSERT_EQ(ScriptErrorList().size(), 1u);
    const std::string text = ScriptErrorList()[0];
    // rfind with position 0 can only match at the start, which makes this a prefix check. The
    // traceback follows the message and is left unchecked except for its line ending.
    EXPECT_EQ(text.rfind("Can not index type Nil ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(box.lines, ScriptErrorList());
}

TEST_F(ScriptErrorReportTest, ReportsFromSeveralThreadsAreAllKept) {
    test::InstallService(interface_request_box, &box);
    std::vector<std::thread> threads;
    // Four threads with 50 reports each make 200. A lost update in the list, the box or the log
    // would show as a smaller count.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                ReportScriptError(("thread " + std::to_string(t) + " error " + std::to_string(i)).c_str());
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(ScriptErrorList().size(), 200u);
    EXPECT_EQ(box.lines.size(), 200u);
    // An exact count also requires one log line per report and no other lines in the log during
    // this test.
    EXPECT_EQ(test::LogLines().size(), 200u);
}

// Owns what OpenScriptFile returns and releases it with free, so the opener has to allocate with
// malloc or its kin. The odd starting size reveals whether a failed open wrote to it.
struct FileBuffer {
    char* bytes = nullptr;
    uint32_t size = 12345;
    ~FileBuffer() { std::free(bytes); }
    // Builds the text from the size and not from a terminator, so a wrong size shows up as wrong
    // text.
    std::string Text() const { return bytes ? std::string(bytes, size) : "<null>"; }
};

// Writes a pack with a single member. The function has to return void because ASSERT_TRUE returns
// from it, and a failed close therefore ends only this helper, not the calling test.
void WritePack(const std::string& fileName, const std::string& member, const std::string& text,
               bool encrypted = true) {
    stx::zip::archive_writer writer(fileName, false);
    const auto entry =
        writer.open_member(member, encrypted ? CPackManager::DefaultPassword().c_str() : nullptr);
    entry->write(text.data(), static_cast<uint32_t>(text.size()));
    ASSERT_TRUE(writer.close());
}

TEST_F(ScriptErrorReportTest, ScriptFilesComeFromDiskFirstThenFromPacks) {
    std::filesystem::create_directory("Scripts");
    test::WriteFile("Scripts/Both.fus", "disk");
    test::WriteFile("Scripts/Empty.fus", "");
    // The pack's base name acts as the folder: Both.fus in Scripts.quelpak competes with
    // Scripts/Both.fus on disk. The differing texts tell which one was opened.
    WritePack("Scripts.quelpak", "Both.fus", "pack");
    WritePack("Units.quelpak", "Knight.fus", "packed knight");
    // Has to follow the writing of the packs, since the pack lookups below depend on what it
    // finds.
    CPackManager::Initialize();

    FileBuffer both, packed, empty, missing;
    both.bytes = OpenScriptFile("Scripts/Both.fus", both.size);
    // A backslash path must find the packed member just as a forward slash does.
    packed.bytes = OpenScriptFile("Units\\Knight.fus", packed.size);
    empty.bytes = OpenScriptFile("Scripts/Empty.fus", empty.size);
    missing.bytes = OpenScriptFile("Scripts/Missing.fus", missing.size);
    EXPECT_EQ(both.Text(), "disk");
    EXPECT_EQ(packed.Text(), "packed knight");
    // An empty file is a success: a non-null buffer with size 0. A missing file gives null and
    // leaves the size at 12345, so callers must test the pointer and not the size.
    ASSERT_NE(empty.bytes, nullptr);
    EXPECT_EQ(empty.size, 0u);
    EXPECT_EQ(missing.bytes, nullptr);
    EXPECT_EQ(missing.size, 12345u);
}

TEST_F(ScriptErrorReportTest, IncludedFilesAreReadThroughTheOpener) {
    WritePack("Lib.quelpak", "Values.fus", "included = 42\n");
    CPackManager::Initialize();
    // Declared, so the included chunk may assign it.
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText("included")),
                        LuaValue::Boolean(false));
    EXPECT_TRUE(Run("-- a script of the game\n#include <Lib/Values.fus>\n")) << LastError();
    EXPECT_TRUE(LuaRawEqual(Evaluate("included"), LuaValue::Number(42)));
}

// Script file opening refused special files only by blocking on them, and a pack member that cannot
// be read threw through the compiler or DoFile and ended set-up. Each is now a script error naming
// the file, for an #include and for DoFile alike.
TEST_F(ScriptErrorReportTest, UnreadableScriptFilesAreScriptErrorsNamingTheFile) {
    // Opening a FIFO that has no writer can block forever; the watchdog keeps such a regression
    // from hanging the run.
    test::Watchdog watchdog(20);
    state.RegisterGlobalFunction("DoFile", &LuaDoFile);
    ASSERT_TRUE(test::MakeFifo("pipe.fus"));
    std::filesystem::create_directory("folder.fus");
    // A pack member without the pack's encryption cannot be read from a pack.
    WritePack("Plain.quelpak", "Open.fus", "x = 1\n", false);
    CPackManager::Initialize();
    const struct {
        const char* name;
        const char* failure;
    } cases[] = {
        {"pipe.fus", "Couldn't Open File \"pipe.fus\": not a regular file"},
        {"folder.fus", "Couldn't Open File \"folder.fus\": not a regular file"},
        {"Plain/Open.fus", "Couldn't Read File \"Plain/Open.fus\": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine_core->scriptErrors.clear();
        EXPECT_FALSE(Run(std::string("-- a member\n#include \"") + c.name + "\"\n"));
        const std::vector<std::string> errors = ScriptErrorList();
        // An include reports twice: first the opener's reason, then the compiler's complaint about
        // the include. The message guards against an empty list because it is built exactly when
        // the count is wrong.
        ASSERT_EQ(errors.size(), 2u) << (errors.empty() ? "" : errors[0]);
        EXPECT_EQ(errors[0].rfind(c.failure, 0), 0u) << errors[0];
        EXPECT_NE(errors[1].find("Couldn't open included file"), std::string::npos) << errors[1];

        // Cleared again so that LastError cannot return an error left over from the include.
        engine_core->scriptErrors.clear();
        EXPECT_FALSE(Run(std::string("DoFile('") + c.name + "')"));
        EXPECT_EQ(LastError().rfind(c.failure, 0), 0u) << LastError();
    }
}

} // namespace
