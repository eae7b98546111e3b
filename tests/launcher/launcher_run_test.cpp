// The launcher against a recording engine double: binding, window input and the frame loop.
#include "launcher.h"
#include "win32_standin.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

class LauncherWithFakeEngine : public ::testing::Test {
protected:
    void SetUp() override {
        win32::ResetStandIn();
        engineExports = EngineExportTable{};
        fake_ = LoadLibraryA("FakeQuellmar.dll");
        ASSERT_NE(fake_, nullptr);
        reset_ = reinterpret_cast<void (*)(int)>(GetProcAddress(fake_, "FakeEngine_Reset"));
        calls_ = reinterpret_cast<const char* (*)()>(GetProcAddress(fake_, "FakeEngine_Calls"));
        // The double keeps its state in library globals, so it is emptied here in case the library
        // stayed loaded since the last test; -1 means that no frame closes the window.
        reset_(-1);
    }
    void TearDown() override {
        // The table goes first: its slots may point into the library that the next line releases.
        engineExports = EngineExportTable{};
        FreeLibrary(fake_);
    }

    std::string Calls() const { return calls_(); }

    HWND CreateGameWindow() {
        WNDCLASSEXA windowClass{};
        windowClass.lpfnWndProc = LauncherWndProc;
        windowClass.lpszClassName = "qvgame";
        RegisterClassExA(&windowClass);
        return CreateWindowExA(0, "qvgame", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    }

    HMODULE fake_ = nullptr;
    void (*reset_)(int) = nullptr;
    const char* (*calls_)() = nullptr;
};

TEST_F(LauncherWithFakeEngine, MissingExportsAreReportedInBindingOrder) {
    BindEngineExports(fake_);
    std::vector<std::string> expected;
    // The expected list comes from the slots left empty after binding, walked in enumeration
    // order, so a box that is missing, extra or out of order fails the comparison.
    for (int i = 0; i < EngineExportCount; ++i) {
        const auto which = static_cast<EngineExport>(i);
        if (!engineExports[which]) expected.push_back("ProcFindFailed for " + EngineExportName(which));
    }
    std::vector<std::string> shown;
    for (const auto& box : win32::ShownMessageBoxes()) {
        EXPECT_EQ(box.caption, "Error");
        shown.push_back(box.text);
    }
    EXPECT_EQ(shown, expected);
    // The list above is derived from the table itself and would also match if nothing had been
    // bound. The fixed count, the two end names and the two filled slots below rule that out.
    EXPECT_EQ(shown.size(), 120u);
    EXPECT_EQ(shown.front(), "ProcFindFailed for Quellmar_SetWindowSize");
    EXPECT_EQ(shown.back(), "ProcFindFailed for Quellmar_ResetDevice");
    EXPECT_NE(engineExports[EngineExport::SetUp], nullptr);
    EXPECT_NE(engineExports[EngineExport::WritePathMapFile], nullptr);
}

TEST_F(LauncherWithFakeEngine, WindowMessagesBecomeEngineCalls) {
    BindEngineExports(fake_);
    HWND window = CreateGameWindow();
    struct Row {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::string calls;
    };
    // Keys 112 and 117 are F1 and F6, which act on release, after the ordinary KeyUp. Characters
    // below 0xC0 pass unchanged; from 0xC0 they move up by 848, from Windows-1251 to Unicode
    // Cyrillic: 0xC0 is 192, and 192 + 848 = 1040. Mouse positions stay packed: 20 * 65536 + 10 =
    // 1310730. Buttons count left 0, middle 1, right 2. The last row sets the high word of wParam,
    // the minimized flag, to show that the low word alone decides activation.
    const Row rows[] = {
        {WM_KEYDOWN, 65, 0, "KeyDown(65);"},
        {WM_KEYUP, 112, 0, "KeyUp(112);ScreenShot;"},
        {WM_KEYUP, 117, 0, "KeyUp(117);WritePathMapFile;"},
        {WM_CHAR, 0x41, 0, "KeyPress(65);"},
        {WM_CHAR, 0xBF, 0, "KeyPress(191);"},
        {WM_CHAR, 0xC0, 0, "KeyPress(1040);"},
        {WM_CHAR, 0xE0, 0, "KeyPress(1072);"},
        {WM_CHAR, 0xFF, 0, "KeyPress(1103);"},
        {WM_MOUSEMOVE, 0, MAKELPARAM(10, 20), "MouseMove(1310730);"},
        {WM_MOUSEWHEEL, 120u << 16, 0, "MouseWheel(7864320);"},
        {WM_LBUTTONDOWN, 0, 0, "MouseDown(0);"},
        {WM_LBUTTONUP, 0, 0, "MouseUp(0);"},
        {WM_LBUTTONDBLCLK, 0, 0, "MouseDouble(0);"},
        {WM_RBUTTONDOWN, 0, 0, "MouseDown(2);"},
        {WM_RBUTTONUP, 0, 0, "MouseUp(2);"},
        {WM_RBUTTONDBLCLK, 0, 0, "MouseDouble(2);"},
        {WM_MBUTTONDOWN, 0, 0, "MouseDown(1);"},
        {WM_MBUTTONUP, 0, 0, "MouseUp(1);"},
        {WM_MBUTTONDBLCLK, 0, 0, "MouseDouble(1);"},
        {WM_ACTIVATE, WA_ACTIVE, 0, "SetAppActive(1);"},
        {WM_ACTIVATE, WA_CLICKACTIVE, 0, "SetAppActive(1);"},
        {WM_ACTIVATE, WA_INACTIVE | (1u << 16), 0, "SetAppActive(0);"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.calls);
        // Emptying the record for each row lets its text be compared whole, so a stray extra call
        // fails too.
        reset_(-1);
        EXPECT_EQ(SendMessageA(window, row.message, row.wParam, row.lParam), 0);
        EXPECT_EQ(Calls(), row.calls);
    }
}

TEST_F(LauncherWithFakeEngine, WindowMessagesWithoutEngineCalls) {
    // BindEngineExports is left out on purpose: the fixture cleared the table, so the key message
    // further down meets an empty slot.
    HWND window = CreateGameWindow();
    // A result of 1 tells Windows that the background is dealt with, so it does not erase it
    // itself.
    EXPECT_EQ(SendMessageA(window, WM_ERASEBKGND, 0, 0), 1);
    SendMessageA(window, WM_SIZE, 0, MAKELPARAM(800, 600));
    const RECT clip = win32::LastCursorClip();
    EXPECT_EQ(clip.left, 0);
    EXPECT_EQ(clip.top, 0);
    EXPECT_EQ(clip.right, 800);
    EXPECT_EQ(clip.bottom, 600);
    // Unbound exports are skipped, not called through an empty slot.
    SendMessageA(window, WM_KEYDOWN, 65, 0);
    EXPECT_EQ(Calls(), "");
    // The flag is a global that an earlier test in this process may have left set, so it is
    // lowered before the close has to raise it.
    launcherQuitFlag = false;
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(launcherQuitFlag);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(LauncherWithFakeEngine, RunsFramesUntilTheWindowIsClosed) {
    // The double posts WM_CLOSE from inside the third Run, and the launcher meets it when it next
    // drains the queue.
    reset_(3);
    // The quotes keep the blank inside the level name. The name reaches SetUp with .twkscn added
    // and the intro argument 0; the runs without -m below pass an empty scenario and 1.
    EXPECT_EQ(RunLauncher(nullptr, R"(-dev86 -w -m "My Level")", "FakeQuellmar.dll"), 0);
    // Closed during frame 3's drain: no EndFrame for that frame, TakeDown at once.
    EXPECT_EQ(Calls(), "SetUp(0,1,1,My Level.twkscn,0,0);"
                       "StartFrame1;Run;EndFrame;StartFrame2;Run;EndFrame;StartFrame3;Run;TakeDown;");
}

TEST_F(LauncherWithFakeEngine, AFailedSetUpRunsNoFrameTakesTheEngineDownAndFails) {
    // This must follow the fixture's reset, which would clear the forced failure again.
    reinterpret_cast<void (*)()>(GetProcAddress(fake_, "FakeEngine_FailSetUp"))();
    EXPECT_EQ(RunLauncher(nullptr, "-dev86 -w", "FakeQuellmar.dll"), 1);
    // TakeDown is expected even though SetUp reported failure, and the exit value is 1, unlike the
    // 0 for a library that cannot be loaded.
    EXPECT_EQ(Calls(), "SetUp(0,1,1,,1,0);TakeDown;");
    const std::vector<HWND> windows = win32::AllWindows();
    ASSERT_EQ(windows.size(), 1u);
    win32::WindowState state{};
    ASSERT_TRUE(win32::GetWindowState(windows[0], &state));
    EXPECT_TRUE(state.destroyed);
}

TEST_F(LauncherWithFakeEngine, CreatesTheGameWindowAndClosesAfterTheFrameCount) {
    // A count of 1 lets one frame finish; the close is met in the second frame's drain, so that
    // frame has StartFrame and Run but no EndFrame.
    setenv("QM_WINDOW_FRAMES", "1", 1);
    RunLauncher(nullptr, "-dev86", "FakeQuellmar.dll");
    // The variable belongs to the whole process and would cut short later tests that run frames.
    unsetenv("QM_WINDOW_FRAMES");
    EXPECT_EQ(Calls(), "SetUp(0,1,0,,1,0);StartFrame1;Run;EndFrame;StartFrame2;Run;TakeDown;");
    const std::vector<HWND> windows = win32::AllWindows();
    ASSERT_EQ(windows.size(), 1u);
    win32::WindowState state{};
    ASSERT_TRUE(win32::GetWindowState(windows[0], &state));
    EXPECT_EQ(state.className, "qvgame");
    EXPECT_EQ(state.title, "Banner Feuds Muster");
    EXPECT_EQ(state.style, WS_POPUP | WS_VISIBLE);
    EXPECT_EQ(state.x, 0);
    EXPECT_EQ(state.y, 0);
    EXPECT_EQ(state.width, 640);
    EXPECT_EQ(state.height, 480);
    EXPECT_TRUE(state.destroyed);
}

TEST_F(LauncherWithFakeEngine, WithoutTheGoSwitchNothingIsLoaded) {
    EXPECT_EQ(RunLauncher(nullptr, "-w -m level", "FakeQuellmar.dll"), 0);
    // The library named here does not exist, yet no box is expected: without -dev86 the launcher
    // returns before it tries to load anything.
    EXPECT_EQ(RunLauncher(nullptr, "", "Missing.dll"), 0);
    EXPECT_EQ(Calls(), "");
    EXPECT_TRUE(win32::ShownMessageBoxes().empty());
    EXPECT_EQ(win32::FrameCount(), 0);
}

TEST_F(LauncherWithFakeEngine, MissingLibraryShowsTwoBoxesAndReturnsZero) {
    EXPECT_EQ(RunLauncher(nullptr, "-dev86", "Missing.dll"), 0);
    const auto shown = win32::ShownMessageBoxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Quellmar couldn't be loaded");
    EXPECT_EQ(shown[0].caption, "Error");
    // The second box carries the loader's own reason, which names the file looked for: Missing.dll
    // becomes libMissing.so.
    EXPECT_NE(shown[1].text.find("libMissing.so"), std::string::npos) << shown[1].text;
    EXPECT_EQ(shown[1].caption, "Error");
}

} // namespace

namespace {

// Runs `frames` frames of a plain window's message loop; whether the window still exists after them.
bool WindowSurvives(const char* setting, int frames) {
    win32::ResetStandIn();
    setenv("QM_WINDOW_FRAMES", setting, 1);
    WNDCLASSEXA windowClass{};
    windowClass.lpszClassName = "frames";
    windowClass.lpfnWndProc = DefWindowProcA;
    RegisterClassExA(&windowClass);
    HWND window =
        CreateWindowExA(0, "frames", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    for (int frame = 0; frame < frames; ++frame) {
        MSG msg;
        // Each pass empties the queue before the next begins, as a game's frame loop does; the
        // close caused by the frame count arrives through this drain.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    unsetenv("QM_WINDOW_FRAMES");
    // The answer is taken before the reset, so that it describes the window as the frames left it.
    const bool alive = IsWindow(window);
    win32::ResetStandIn();
    return alive;
}

TEST(WindowFrameCount, OnlyAPositiveDecimalCountClosesTheWindowAndOthersAreNamed) {
    EXPECT_FALSE(WindowSurvives("3", 6));
    // Six frames are enough to expose a lenient parser: 4294967299 is 2^32 + 3 and would wrap to 3
    // in 32 bits, and 3x would read as 3 if the trailing letter were ignored. Either would close
    // the window in time to fail the test.
    for (const char* refused : {"-1", "0", "abc", "4294967299", "3x", ""}) {
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(WindowSurvives(refused, 6)) << refused;
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find(std::string("QM_WINDOW_FRAMES=\"") + refused + "\" refused"), std::string::npos)
            << errors;
    }
}

} // namespace

namespace {

// With FORMAT_MESSAGE_ALLOCATE_BUFFER the function allocates the text and stores its address
// through the buffer argument, hence the cast of &text. The caller owns that memory and frees it
// with LocalFree once it is copied. Call this right after the failure, before another call changes
// the last error.
std::string LastErrorText() {
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, GetLastError(), 0,
                   reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string result = text ? text : "";
    LocalFree(text);
    return result;
}

// A cut-off copy of the real engine library used to end the launcher with a bus error; the loader
// now refuses it with a reason, as it refuses a missing library.
TEST(LibraryLoader, TruncatedOrForeignFilesAreRefusedWithAReason) {
    test::ScopedTempFolder folder;
    const std::string engine = std::string(QM_BIN_DIR) + "/libQuellmar.so";
    std::ifstream in(engine, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The largest fixed size below is 65536, so a longer library guarantees that each copy really
    // is cut.
    ASSERT_GT(whole.size(), 65536u);
    // The sizes run from a small stub to a copy that lacks only its last byte, so a check of the
    // header alone would not pass.
    for (const size_t size : {size_t{1024}, size_t{16384}, size_t{65536}, whole.size() - 1}) {
        test::WriteFile("cut.so", whole.substr(0, size));
        EXPECT_EQ(LoadLibraryA((folder.path() / "cut.so").c_str()), nullptr) << size;
        EXPECT_NE(LastErrorText().find("truncated"), std::string::npos) << size << LastErrorText();
    }
    // Plain text has no ELF header, so it must be refused for what it is, with a different reason
    // from the cut copies.
    test::WriteFile("text.so", std::string(200, 'x'));
    EXPECT_EQ(LoadLibraryA((folder.path() / "text.so").c_str()), nullptr);
    EXPECT_NE(LastErrorText().find("not a shared object of this machine"), std::string::npos)
        << LastErrorText();
}

} // namespace
