// The real game program against the real engine library, as separate processes.
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

// Runs the game in the temporary folder with a private application-data folder; returns its exit code.
int RunGame(const std::string& arguments, int frames) {
    const std::string bin = QM_BIN_DIR;
    const std::string command =
        "QM_LOCAL_APPDATA=\"$PWD/appdata\" QM_WINDOW_FRAMES=" + std::to_string(frames) + " \"" + bin +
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
