// Line writing, time stamps and failures of the log stream.
#include "stx/exceptions.h"
#include "stx/lout.h"
#include "stx/wall_clock.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace {

// 2014-01-02 03:04:05 UTC.
int64_t FixedTime() {
    return 1388631845;
}

class LogStream : public ::testing::Test {
protected:
    // Fixes both things a stamp depends on, the clock and the time zone, so the expected texts
    // hold on any machine. The tzset call makes the C library take up the changed TZ.
    void SetUp() override {
        previousClock_ = stx::set_wall_clock_source(&FixedTime);
        const char* tz = std::getenv("TZ");
        previousTz_ = tz ? tz : "";
        // Kept apart from the text because a TZ that is unset and one that is empty are different
        // states, and TearDown has to restore the right one.
        hadTz_ = tz != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // The clock source and TZ belong to the whole process, so leaving them changed would affect
    // tests that run later.
    void TearDown() override {
        stx::set_wall_clock_source(previousClock_);
        if (hadTz_)
            setenv("TZ", previousTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    test::ScopedTempFolder folder_;
    stx::wall_clock_source previousClock_ = nullptr;
    std::string previousTz_;
    bool hadTz_ = false;
};

TEST_F(LogStream, StampsEachLineAndPadsAllButTheYear) {
    stx::lout log("a.txt");
    log << "Raster SetUp" << std::endl;
    // A line without text still gets its stamp and the space after it.
    log << std::endl;
    log << "value " << 12 << ' ' << 2.5 << std::endl;
    EXPECT_EQ(test::ReadFile("a.txt"), "2014-01-02 03:04:05 Raster SetUp\n"
                                       "2014-01-02 03:04:05 \n"
                                       "2014-01-02 03:04:05 value 12 2.5\n");
}

TEST_F(LogStream, EmbeddedLineFeedStampsOnlyTheFirstLine) {
    stx::lout log("a.txt");
    // The stamp goes in front of the text collected up to std::endl, not after each line feed
    // within it.
    log << "one\ntwo" << std::endl;
    EXPECT_EQ(test::ReadFile("a.txt"), "2014-01-02 03:04:05 one\ntwo\n");
}

TEST_F(LogStream, OnlyEndlWritesAndOpenTruncates) {
    test::WriteFile("a.txt", "old contents\n");
    stx::lout log("a.txt");
    EXPECT_EQ(test::ReadFile("a.txt"), "");
    // std::flush leaves the text waiting in the stream, and std::hex applies as usual, so 255 is
    // added as "ff".
    log << "pending" << std::flush << std::hex << 255;
    EXPECT_EQ(test::ReadFile("a.txt"), "");
    log << std::endl;
    EXPECT_EQ(test::ReadFile("a.txt"), "2014-01-02 03:04:05 pendingff\n");
}

TEST_F(LogStream, UnopenableFileThrowsAndKeepsTheText) {
    EXPECT_THROW(stx::lout("missing-folder/log.txt"), stx::critical_exception);
    try {
        stx::lout("missing-folder/log.txt");
    } catch (const stx::critical_exception& e) {
        EXPECT_STREQ(e.what(), "error opening log file");
    }

    // A default-constructed stream accepts text, but has no file to write it to, so the failure
    // shows only at std::endl.
    stx::lout unnamed;
    unnamed << "kept";
    EXPECT_THROW(unnamed << std::endl, stx::critical_exception);

    std::filesystem::create_directory("logs");
    stx::lout log("logs/a.txt");
    // Moving the folder away makes the log's path invalid, and the next line fails. This works as
    // a test because the path is opened anew for the write; a handle kept open would go on writing
    // to the moved file.
    std::filesystem::rename("logs", "moved");
    log << "first";
    EXPECT_THROW(log << std::endl, stx::critical_exception);
    std::filesystem::create_directory("logs");
    // The failed line was kept with its line feed, so both go out together under one stamp, which
    // stands before "first" only.
    log << "second" << std::endl;
    EXPECT_EQ(test::ReadFile("logs/a.txt"), "2014-01-02 03:04:05 first\nsecond\n");
}

} // namespace
