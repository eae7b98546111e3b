// The real game program against the real engine library, as separate processes.
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

// Runs the game in the temporary folder with a private application-data folder; returns its exit code.
// environment: further NAME=value settings, separated by blanks. The tests that do not look at the
// pictures leave the software rasteriser off.
int RunGame(const std::string& arguments, int frames, const std::string& environment = "QM_RASTERISE=0") {
    const std::string bin = QM_BIN_DIR;
    const std::string command =
        environment + " QM_LOCAL_APPDATA=\"$PWD/appdata\" QM_WINDOW_FRAMES=" + std::to_string(frames) + " \"" + bin +
        "/twkgame\" " + arguments + " 2>stderr.txt";
    std::filesystem::create_directory("appdata");
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GameProcess, RunsHeadlessAndLeavesTheEngineLog) {
    test::ScopedTempFolder folder;
    test::WriteFile("Log1.txt", "previous run\n");
    ASSERT_EQ(RunGame("-dev86 -w", 5), 0) << test::ReadFile("stderr.txt");
    EXPECT_EQ(test::ReadFile("Log2.txt"), "previous run\n");
    const std::string log = test::ReadFile("Log1.txt");
    EXPECT_NE(log.find(" Quellmar Setting Up 0,1\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Proccessors\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" PackManager Initialized\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Pack Manager Destroyed\n"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::is_directory("appdata/qv"));
    // The launcher finds every export.
    const std::string errors = test::ReadFile("stderr.txt");
    std::vector<std::string> reported;
    const std::string marker = "ProcFindFailed for ";
    for (size_t at = errors.find(marker); at != std::string::npos; at = errors.find(marker, at + 1)) {
        const size_t start = at + marker.size();
        reported.push_back(errors.substr(start, errors.find_first_of("\n\"", start) - start));
    }
    EXPECT_EQ(reported, std::vector<std::string>{}) << errors;
}

// The demo content as `make run` plays it: the configuration, the start script, the frame loop and a
// take-down that saves what the start script kept; a second run reads it back.
TEST(GameProcess, PlaysTheDemoContentUpAndDown) {
    test::ScopedTempFolder folder;
    std::filesystem::copy(std::string(QM_SOURCE_DIR) + "/content", ".",
                          std::filesystem::copy_options::recursive);
    ASSERT_EQ(RunGame("-dev86 -w", 5), 0) << test::ReadFile("stderr.txt");
    const std::string log = test::ReadFile("Log1.txt");
    for (const char* line :
         {" Quellmar Setting Up 0,1\n", " Lua Set Up\n", " config.fus read\n",
          " Default Settings Initialized\n", " Raster SetUp\n", " Audio SetUp Finished\n",
          " Interface Created\n", " Quellmar SetUp Complete\n", " QuellmarStartup.fus running\n",
          " Game speed 1\n", " Pack Manager Destroyed\n", " Lua Closed\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    EXPECT_LT(log.find(" Default Settings Initialized\n"), log.find(" QuellmarStartup.fus running\n"));
    const std::string saved = test::ReadFile("appdata/qv/InterfaceData.dat");
    EXPECT_NE(saved.find("InterfaceData[\"DemoContent\"]=\"Banner Feuds demo\"\r\n"), std::string::npos)
        << saved;
    // What the user folder holds is read back at the next start and saved again at its end.
    test::WriteFile("appdata/qv/InterfaceData.dat", saved + "InterfaceData[\"Carried\"]=\"over\"\r\n");
    ASSERT_EQ(RunGame("-dev86 -w", 2), 0) << test::ReadFile("stderr.txt");
    EXPECT_NE(test::ReadFile("appdata/qv/InterfaceData.dat").find("InterfaceData[\"Carried\"]=\"over\"\r\n"),
              std::string::npos);
}

// One of the demo battle's reports: the seconds and, per army, the creatures standing and their hit points.
struct BattleReport {
    int seconds = -1;
    int standing[2] = {-1, -1};
    int health[2] = {-1, -1};
};

std::vector<BattleReport> BattleReports(const std::string& log) {
    std::vector<BattleReport> reports;
    const std::string marker = " Demo battle after ";
    for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
        BattleReport r;
        const std::string line = log.substr(at + 1, log.find('\n', at) - at - 1);
        if (std::sscanf(line.c_str(),
                        "Demo battle after %d s: Demo-Guard %d standing (%d hit points), Demo-Raider %d "
                        "standing (%d hit points)",
                        &r.seconds, &r.standing[0], &r.health[0], &r.standing[1], &r.health[1]) == 5)
            reports.push_back(r);
    }
    return reports;
}

// The step count and the last checksum of the line the scenario logs when it goes; empty without it.
std::string SimulationSummary(const std::string& log) {
    const size_t at = log.find(" Simulation ran ");
    if (at == std::string::npos) return "";
    const std::string line = log.substr(at + 1, log.find('\n', at) - at - 1);
    return line.substr(0, line.find(',')) + line.substr(line.find(", last checksum"));
}

// The demo battle as `make run` plays it, cut short: the scenario loads, both armies stand whole at
// first, they meet and lose creatures and hit points, and a second run gives the same simulation.
TEST(GameProcess, PlaysTheDemoBattleTheSameWayTwice) {
    test::ScopedTempFolder folder;
    std::filesystem::copy(std::string(QM_SOURCE_DIR) + "/content", ".",
                          std::filesystem::copy_options::recursive);
    constexpr int frames = 140;
    ASSERT_EQ(RunGame("-dev86 -w", frames), 0) << test::ReadFile("stderr.txt");
    const std::string log = test::ReadFile("Log1.txt");
    for (const char* line :
         {" MapBin 0 Loaded\n", " Scenario Subfile Loaded \"MapObject0.txt\"\n", " Scenario Loaded\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    const std::vector<BattleReport> reports = BattleReports(log);
    ASSERT_GE(reports.size(), 2u) << log;
    const BattleReport& first = reports.front();
    const BattleReport& last = reports.back();
    EXPECT_EQ(first.seconds, 0);
    EXPECT_EQ(first.standing[0], 200);
    EXPECT_EQ(first.standing[1], 200);
    EXPECT_EQ(first.health[0], 200 * 60);
    EXPECT_EQ(first.health[1], 200 * 50);
    for (int army = 0; army < 2; ++army) {
        EXPECT_LT(last.standing[army], first.standing[army]) << log;
        EXPECT_LT(last.health[army], first.health[army]) << log;
    }
    const std::string summary = SimulationSummary(log);
    EXPECT_NE(summary, "") << log;

    ASSERT_EQ(RunGame("-dev86 -w", frames), 0) << test::ReadFile("stderr.txt");
    EXPECT_EQ(SimulationSummary(test::ReadFile("Log1.txt")), summary);
}

// The demo's interface as a player uses it, headless: a drag across the player's army selects it, a
// right click orders it, Ctrl + 1 makes a group. The orders reach the simulation (the battle goes
// differently) and two runs step the same way.
TEST(GameProcess, ThePlayersOrdersThroughTheInterfaceStepTheSameWayEveryRun) {
    test::ScopedTempFolder folder;
    std::filesystem::copy(std::string(QM_SOURCE_DIR) + "/content", ".",
                          std::filesystem::copy_options::recursive);
    auto at = [](int x, int y) { return std::to_string(y << 16 | x); };
    // Frame, message, wParam, lParam: mouse moves and buttons, then Control and 1 down and up.
    test::WriteFile("input.txt",
                    "30 512 0 " + at(90, 90) + "\n30 513 1 " + at(90, 90) + "\n31 512 1 " + at(500, 500) +
                        "\n32 512 1 " + at(1000, 900) + "\n33 514 0 " + at(1000, 900) + "\n40 512 0 " +
                        at(640, 500) + "\n41 516 2 " + at(640, 500) + "\n41 517 0 " + at(640, 500) +
                        "\n45 256 17 1\n45 256 49 1\n46 257 49 -1073741823\n46 257 17 -1073741823\n");
    constexpr int frames = 80;
    ASSERT_EQ(RunGame("-dev86 -w", frames, "QM_RASTERISE=0 QM_INPUT_SCRIPT=input.txt"), 0) << test::ReadFile("stderr.txt");
    const std::string log = test::ReadFile("Log1.txt");
    int selected = 0;
    const size_t selection = log.find(" Selected ");
    ASSERT_NE(selection, std::string::npos) << log;
    EXPECT_EQ(std::sscanf(log.c_str() + selection, " Selected %d", &selected), 1);
    EXPECT_GT(selected, 0);
    EXPECT_LE(selected, 200);
    EXPECT_NE(log.find(" Order at 640, 500\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Group 1 made\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("GameMain.fus"), std::string::npos) << "no script error: " << log;
    const std::string summary = SimulationSummary(log);
    ASSERT_NE(summary, "") << log;

    ASSERT_EQ(RunGame("-dev86 -w", frames, "QM_RASTERISE=0 QM_INPUT_SCRIPT=input.txt"), 0) << test::ReadFile("stderr.txt");
    EXPECT_EQ(SimulationSummary(test::ReadFile("Log1.txt")), summary);
    ASSERT_EQ(RunGame("-dev86 -w", frames), 0) << test::ReadFile("stderr.txt");
    EXPECT_NE(SimulationSummary(test::ReadFile("Log1.txt")), summary) << "the orders changed nothing";
}

// F1 (its key coming up) saves the front buffer: the game's device draws its frames, so the picture
// holds what the frame drew, not one clear colour.
TEST(GameProcess, F1SavesAScreenshotOfTheDrawnFrame) {
    test::ScopedTempFolder folder;
    std::filesystem::copy(std::string(QM_SOURCE_DIR) + "/content", ".",
                          std::filesystem::copy_options::recursive);
    test::WriteFile("input.txt", "6 256 112 0\n6 257 112 0\n");
    ASSERT_EQ(RunGame("-dev86 -w", 8, "QM_INPUT_SCRIPT=input.txt"), 0) << test::ReadFile("stderr.txt");
    const std::string bitmap = test::ReadFile("Screenshot0.bmp");
    ASSERT_GT(bitmap.size(), 54u);
    auto word = [&](size_t at) {
        return uint32_t{uint8_t(bitmap[at])} | uint32_t{uint8_t(bitmap[at + 1])} << 8 |
               uint32_t{uint8_t(bitmap[at + 2])} << 16 | uint32_t{uint8_t(bitmap[at + 3])} << 24;
    };
    const uint32_t offset = word(10), bytesPerPixel = (word(28) & 0xFFFF) / 8;
    ASSERT_GE(bytesPerPixel, 3u);
    std::set<uint32_t> colours;
    for (size_t at = offset; at + 4 <= bitmap.size() && colours.size() < 64; at += bytesPerPixel)
        colours.insert(word(at) & 0xFFFFFF);
    // A frame of clears alone is one colour; the drawn terrain stands apart from what lies behind it.
    EXPECT_GE(colours.size(), 2u) << "the screenshot is one colour";
}

// Set-up that cannot go on names the file and the reason, and the game ends with a failure status.
TEST(GameProcess, ASetUpThatCannotGoOnSaysWhyAndFails) {
    test::ScopedTempFolder folder;
    std::filesystem::create_directory("appdata");
    test::WriteFile("appdata/qv", "not a folder");
    EXPECT_EQ(RunGame("-dev86 -w", 5), 1);
    const std::string reason = "the user folder \"" +
                               (std::filesystem::current_path() / "appdata/qv").string() +
                               "\" cannot be made: a file of that name is in the way";
    const std::string errors = test::ReadFile("stderr.txt");
    EXPECT_NE(errors.find("[Quellmar] Quellmar could not start: " + reason + "\n"), std::string::npos)
        << errors;
    const std::string log = test::ReadFile("Log1.txt");
    EXPECT_NE(log.find(" Quellmar_SetUp failed: " + reason + "\n"), std::string::npos) << log;
    // No frame ran; take-down did.
    EXPECT_EQ(log.find(" Quellmar SetUp Complete\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Lua Closed\n"), std::string::npos) << log;
    EXPECT_EQ(test::ReadFile("appdata/qv"), "not a folder");
}

// A capability file in the way is named in the log; set-up goes on, and the user's interface data
// is read and written back rather than emptied.
TEST(GameProcess, AnUnwritableCapabilityFileNeitherStopsTheGameNorLosesInterfaceData) {
    test::ScopedTempFolder folder;
    std::filesystem::copy(std::string(QM_SOURCE_DIR) + "/content", ".",
                          std::filesystem::copy_options::recursive);
    // A content folder the game already ran in holds a capability file of that name: replace it.
    std::filesystem::remove_all("GraphicsCaps.txt");
    std::filesystem::create_directories("GraphicsCaps.txt/inside");
    std::filesystem::create_directories("appdata/qv");
    test::WriteFile("appdata/qv/InterfaceData.dat", "InterfaceData[\"Carried\"]=\"over\"\r\n");
    ASSERT_EQ(RunGame("-dev86 -w", 2), 0) << test::ReadFile("stderr.txt");
    const std::string log = test::ReadFile("Log1.txt");
    EXPECT_NE(log.find(" Could not write \"GraphicsCaps.txt\": Is a directory; going on without it\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" Quellmar SetUp Complete\n"), std::string::npos) << log;
    EXPECT_NE(test::ReadFile("appdata/qv/InterfaceData.dat").find("InterfaceData[\"Carried\"]=\"over\"\r\n"),
              std::string::npos);
}

TEST(GameProcess, WithoutTheGoSwitchExitsAtOnce) {
    test::ScopedTempFolder folder;
    EXPECT_EQ(RunGame("-w -nv", 5), 0);
    EXPECT_FALSE(std::filesystem::exists("Log1.txt"));
    EXPECT_EQ(test::ReadFile("stderr.txt"), "");
}

TEST(GameProcess, DevelopmentCopyUsesItsOwnUserFolder) {
    test::ScopedTempFolder folder;
    std::filesystem::create_directory(".svn");
    ASSERT_EQ(RunGame("-dev86", 2), 0);
    EXPECT_TRUE(std::filesystem::is_directory("appdata/qv_svn"));
    EXPECT_FALSE(std::filesystem::exists("appdata/qv"));
}

} // namespace

namespace {

TEST(GameProcess, AnUnwritableLogDoesNotStopTheGame) {
    test::ScopedTempFolder folder;
    // Directories in the way of the log files: neither rotation nor opening can succeed.
    for (int i = 1; i <= 5; ++i)
        std::filesystem::create_directories("Log" + std::to_string(i) + ".txt/x");
    ASSERT_EQ(RunGame("-dev86 -w", 3), 0) << test::ReadFile("stderr.txt");
    const std::string errors = test::ReadFile("stderr.txt");
    EXPECT_NE(errors.find("Log1.txt: error opening log file"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Log1.txt cannot be written; the engine runs without its log"), std::string::npos)
        << errors;
    // Set-up ran to its end (the display step stored the renderer switches) and so did take-down,
    // which writes the interface data last.
    EXPECT_NE(test::ReadFile("appdata/qv/local_saved_data").find("LocalReflections"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists("appdata/qv/InterfaceData.dat"));
}

} // namespace
