// The game on a desktop: the real program under a virtual X server, played with a synthetic mouse and
// keyboard. A drag selects the player's army, a right click orders it, the window shows the front
// buffer pixel for pixel; a terminated game and a display that goes away both end with take-down.
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <signal.h>

namespace {

using namespace std::chrono_literals;

int Shell(const std::string& command) {
    return std::system(command.c_str());
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return done();
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

int PidIn(const char* file) {
    return std::atoi(test::ReadFile(file).c_str());
}

// A virtual X server on a display number it picks itself, ended with the fixture.
class DesktopWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy(std::string(QM_SOURCE_DIR) + "/content", ".",
                              std::filesystem::copy_options::recursive);
        std::filesystem::create_directory("appdata");
        // The server picks a display number no other server holds and writes it once it accepts
        // connections; the screen is large enough for the whole window wherever it is placed.
        Shell("(Xvfb -displayfd 3 -screen 0 2560x2048x24 -nolisten tcp 3>display.txt 2>xvfb.txt & "
              "echo $! >xvfb.pid) 2>/dev/null");
        // The number is written whole, ending in a newline.
        const auto written = [] {
            const std::string text = test::ReadFile("display.txt");
            return !text.empty() && text.back() == '\n';
        };
        if (!WaitFor(written, 20s)) GTEST_SKIP() << "Xvfb could not start: " << test::ReadFile("xvfb.txt");
        display_ = ":" + Trimmed(test::ReadFile("display.txt"));
    }

    void TearDown() override {
        if (const int game = PidIn("game.pid")) kill(game, SIGKILL);
        if (const int server = PidIn("xvfb.pid")) kill(server, SIGTERM);
    }

    // Starts the game on the display; its exit status lands in status.txt.
    void StartGame() {
        Shell("(DISPLAY=" + display_ +
              " QM_HEADLESS=0 QM_LOCAL_APPDATA=\"$PWD/appdata\" "
              // SDL's and the X libraries' own allocations live to the process's end.
              "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" \"" QM_BIN_DIR
              "/twkgame\" -dev86 -w "
              "2>stderr.txt & echo $! >game.pid; wait $!; echo $? >status.txt) >/dev/null 2>&1 &");
        // On failure: the game's errors, its exit status and log, then what the window search and the
        // server said.
        ASSERT_TRUE(WaitFor([this] { return !Window().empty(); }, 120s))
            << test::ReadFile("stderr.txt") << "exit status: " << test::ReadFile("status.txt")
            << "log: " << test::ReadFile("Log1.txt") << "window search on " << display_ << ": "
            << test::ReadFile("search.txt") << "server: " << test::ReadFile("xvfb.txt");
        // The first step has run: the scenario and the interface are up.
        ASSERT_TRUE(WaitFor([] { return Logged(" Demo battle after 0 s"); }, 120s))
            << test::ReadFile("Log1.txt");
    }

    std::string Window() {
        Shell("DISPLAY=" + display_ + " xdotool search --name 'Banner Feuds Muster' >window.txt 2>search.txt");
        return Trimmed(test::ReadFile("window.txt"));
    }

    void Do(const std::string& xdotool) {
        ASSERT_EQ(Shell("DISPLAY=" + display_ + " xdotool " + xdotool), 0) << xdotool;
    }

    static bool Logged(const std::string& text) {
        return test::ReadFile("Log1.txt").find(text) != std::string::npos;
    }

    // The interface logs "Selected <count>" when the selection's count changes.
    static bool SomethingSelected() {
        const std::string log = test::ReadFile("Log1.txt");
        for (size_t at = log.find(" Selected "); at != std::string::npos;
             at = log.find(" Selected ", at + 1)) {
            const char first = at + 10 < log.size() ? log[at + 10] : '0';
            if (first >= '1' && first <= '9') return true;
        }
        return false;
    }

    // The game's exit status once it ended, -1 while it runs.
    static int Ended(std::chrono::seconds limit) {
        if (!WaitFor([] { return !Trimmed(test::ReadFile("status.txt")).empty(); }, limit)) return -1;
        return std::atoi(test::ReadFile("status.txt").c_str());
    }

    // Raw RGB bytes of an image file, through ImageMagick.
    static std::string Rgb(const std::string& image) {
        if (Shell("convert " + image + " -alpha off rgb:pixels.rgb") != 0) return "";
        return test::ReadFile("pixels.rgb");
    }

    test::ScopedTempFolder folder_;
    std::string display_;
};

TEST_F(DesktopWindowTest, APlayerSelectsAndOrdersTheArmyAndSeesTheFrontBuffer) {
    ASSERT_NO_FATAL_FAILURE(StartGame());
    const std::string window = Window();
    // The rectangle selects what the frame shows: until the first frames with the army are drawn, which
    // takes seconds on a loaded machine, a drag finds nothing, as it would for a person, who drags again.
    bool selected = false;
    for (int attempt = 0; attempt < 6 && !selected; ++attempt) {
        Do("mousemove --window " + window + " 90 90 sleep 0.3 mousedown 1 sleep 0.3 mousemove --window " +
           window + " 500 500 sleep 0.3 mousemove --window " + window +
           " 1000 900 sleep 0.3 mouseup 1 sleep 0.3");
        selected = WaitFor(SomethingSelected, 20s);
    }
    EXPECT_TRUE(selected) << test::ReadFile("Log1.txt");
    Do("mousemove --window " + window + " 640 500 sleep 0.3 click 3");
    EXPECT_TRUE(WaitFor([] { return Logged(" Order at 640, 500"); }, 60s)) << test::ReadFile("Log1.txt");

    // Paused, the picture holds still; F1 writes the front buffer, xwd reads the window.
    Do("key --window " + window + " p");
    bool same = false;
    for (int attempt = 0; attempt < 3 && !same; ++attempt) {
        std::filesystem::remove("Screenshot0.bmp");
        Do("key --window " + window + " F1");
        ASSERT_TRUE(WaitFor([] { return std::filesystem::exists("Screenshot0.bmp"); }, 30s));
        std::this_thread::sleep_for(500ms);
        ASSERT_EQ(Shell("DISPLAY=" + display_ + " xwd -silent -id " + window + " -out window.xwd"), 0);
        const std::string front = Rgb("Screenshot0.bmp"), shown = Rgb("window.xwd");
        ASSERT_EQ(front.size(), size_t{1280} * 1024 * 3) << "the display settings' size";
        same = front == shown;
    }
    EXPECT_TRUE(same) << "the window's pixels differ from the front buffer";

    // A terminated game closes its window and takes itself down.
    kill(PidIn("game.pid"), SIGTERM);
    EXPECT_EQ(Ended(120s), 0) << test::ReadFile("stderr.txt");
    EXPECT_TRUE(Logged(" Lua Closed\n"));
}

TEST_F(DesktopWindowTest, ADisplayThatGoesAwayEndsTheGameCleanly) {
    ASSERT_NO_FATAL_FAILURE(StartGame());
    kill(PidIn("xvfb.pid"), SIGKILL);
    EXPECT_EQ(Ended(120s), 0) << test::ReadFile("stderr.txt");
    EXPECT_NE(test::ReadFile("stderr.txt").find("The display went away: the game window closes\n"),
              std::string::npos)
        << test::ReadFile("stderr.txt");
    EXPECT_TRUE(Logged(" Lua Closed\n")) << test::ReadFile("Log1.txt");
}

} // namespace
