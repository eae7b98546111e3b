// Log rotation when the engine loads.
#include "core/engine_globals.h"

#include <thread>

#include "base/engine_log.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(EngineLog, RotatesFiveLogsAndStartsANewOne) {
    // The log names are relative, so the folder must be in place before the engine loads and
    // outlast its unloading.
    test::ScopedTempFolder folder;
    for (int i = 1; i <= 5; ++i)
        test::WriteFile("Log" + std::to_string(i) + ".txt", "run " + std::to_string(i));
    LoadEngineGlobals();
    engine_log << "hello" << std::endl;
    UnloadEngineGlobals();
    EXPECT_NE(test::ReadFile("Log1.txt").find(" hello\n"), std::string::npos);
    for (int i = 2; i <= 5; ++i)
        EXPECT_EQ(test::ReadFile("Log" + std::to_string(i) + ".txt"), "run " + std::to_string(i - 1));
    // Only five logs are kept: the text of the old Log5.txt is dropped, not moved on.
    EXPECT_FALSE(std::filesystem::exists("Log6.txt"));
}

TEST(EngineLog, OnlyLogOneBecomesLogTwo) {
    test::ScopedTempFolder folder;
    test::WriteFile("Log1.txt", "previous");
    LoadEngineGlobals();
    UnloadEngineGlobals();
    EXPECT_EQ(test::ReadFile("Log1.txt"), "");
    EXPECT_EQ(test::ReadFile("Log2.txt"), "previous");
    EXPECT_FALSE(std::filesystem::exists("Log3.txt"));
}

TEST(EngineLog, EngineLoadsAgainAfterUnload) {
    test::ScopedTempFolder folder;
    for (int round = 0; round < 3; ++round) {
        LoadEngineGlobals();
        EXPECT_TRUE(EngineGlobalsLoaded());
        engine_log << "round " << round << std::endl;
        UnloadEngineGlobals();
        EXPECT_FALSE(EngineGlobalsLoaded());
    }
    // Each load rotates once, so after three rounds Log1.txt holds round 2 and Log2.txt holds
    // round 1.
    EXPECT_NE(test::ReadFile("Log2.txt").find("round 1"), std::string::npos);
}

TEST(EngineLog, AFailedLineNeverEscapesAGuardedThreadBody) {
    test::ScopedTempFolder folder;
    LoadEngineGlobals();
    std::filesystem::remove("Log1.txt");
    // A directory under the log's name makes opening the file for writing fail.
    std::filesystem::create_directory("Log1.txt"); // an unwritable log file
    bool finished = false;
    std::thread worker([&] {
        // An exception that leaves a thread's function ends the whole process, so the guard must
        // stop it inside the worker.
        RunLoggingSafely([&] { engine_log << "from the worker" << std::endl; });
        finished = true;
    });
    worker.join();
    EXPECT_TRUE(finished);
    std::filesystem::remove("Log1.txt");
    engine_log << "next" << std::endl;
    // The line that failed was kept and is written ahead of the next one once the file can be
    // opened.
    EXPECT_NE(test::ReadFile("Log1.txt").find("from the worker\nnext\n"), std::string::npos);
    UnloadEngineGlobals();
}

} // namespace
