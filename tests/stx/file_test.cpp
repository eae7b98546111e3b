// Disk-file readers and writers and the whole-file helpers, each test in its own folder.
#include "stx/file.h"

#include "support/non_regular_files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <fcntl.h>

namespace {

using past_end = stx::abstract_reader::past_end_exception;

class FileTest : public ::testing::Test {
protected:
    test::ScopedTempFolder folder_;
};

TEST_F(FileTest, WriterAndReaderRoundTrip) {
    {
        auto out = stx::file::create_writer("data.bin");
        ASSERT_TRUE(out);
        EXPECT_EQ(out->write("hello world", 11), 11u);
        EXPECT_EQ(out->size(), 11u);
        EXPECT_EQ(out->position(), 11);
    }
    auto in = stx::file::open_reader(std::string("data.bin"));
    ASSERT_TRUE(in);
    EXPECT_EQ(in->size(), 11u);
    char buffer[6] = {};
    EXPECT_EQ(in->seek_to(6), 0);
    in->read(buffer, 5);
    EXPECT_EQ(std::string(buffer, 5), "world");
    EXPECT_EQ(in->position(), 11);
    EXPECT_EQ(in->seek_by(-11), 11);
    in->read(buffer, 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(in->size(), 11u) << "size must not move the position";
    EXPECT_EQ(in->position(), 5);
}

TEST_F(FileTest, TruncatedFileThrowsPastEnd) {
    test::WriteFile("short.bin", "abc");
    auto in = stx::file::open_reader("short.bin");
    ASSERT_TRUE(in);
    char buffer[8];
    EXPECT_THROW(in->read(buffer, 4), past_end);
}

TEST_F(FileTest, MissingFilesAndFoldersGiveEmptyResults) {
    EXPECT_FALSE(stx::file::open_reader("missing.bin"));
    EXPECT_FALSE(stx::file::create_writer("no/such/folder/file.bin"));
    std::filesystem::create_directory("folder");
    EXPECT_FALSE(stx::file::open_reader("folder")) << "a folder is not a readable file";
    std::string text = "kept";
    EXPECT_FALSE(stx::file::read_all("missing.bin", text));
    EXPECT_EQ(text, "kept");
}

TEST_F(FileTest, ReadAllOfAnEmptyFileLeavesTheText) {
    test::WriteFile("empty.txt", "");
    std::string text = "kept";
    EXPECT_TRUE(stx::file::read_all("empty.txt", text));
    EXPECT_EQ(text, "kept");
}

TEST_F(FileTest, WriteAllReplacesAndReadAllReadsBack) {
    test::WriteFile("note.txt", "an older and longer text");
    EXPECT_TRUE(stx::file::write_all("note.txt", std::string("new\0text", 8)));
    std::string text;
    EXPECT_TRUE(stx::file::read_all("note.txt", text));
    EXPECT_EQ(text, std::string("new\0text", 8));
    stx::file::write_all("note.txt", "");
    EXPECT_EQ(test::ReadFile("note.txt"), "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left behind";
}

TEST_F(FileTest, WriteAllThatCannotReplaceKeepsTheOldFile) {
    std::filesystem::create_directories("target/inside");
    EXPECT_FALSE(stx::file::write_all("target", "text"));
    EXPECT_TRUE(std::filesystem::is_directory("target/inside"));
    EXPECT_FALSE(std::filesystem::exists("target.tmp"));
    EXPECT_FALSE(stx::file::write_all("missing/folder/file.txt", "text"));
    EXPECT_FALSE(std::filesystem::exists("missing"));
}

TEST_F(FileTest, TimeStampIsTheModificationTime) {
    test::WriteFile("stamped.txt", "x");
    utimbuf times{1000000000, 1234567890};
    ASSERT_EQ(::utime("stamped.txt", &times), 0);
    auto in = stx::file::open_reader("stamped.txt");
    ASSERT_TRUE(in);
    EXPECT_EQ(in->time_stamp(), 1234567890u);
}

TEST_F(FileTest, EnginePathsOpenWhateverTheirCaseAndSeparators) {
    std::filesystem::create_directories("Resource/Scripts");
    test::WriteFile("Resource/Scripts/Start.fus", "script");
    std::string text;
    EXPECT_TRUE(stx::file::read_all("resource\\SCRIPTS\\start.FUS", text));
    EXPECT_EQ(text, "script");
    stx::file::write_all("RESOURCE\\scripts\\New.fus", "made");
    EXPECT_EQ(test::ReadFile("Resource/Scripts/New.fus"), "made");
}

// A FIFO once blocked the opening (no writer) or gave a size of -1 read as 4 GiB; a device may never
// end. Readers open regular files only, and refuse the rest at once.
TEST_F(FileTest, ReadersRefuseEverythingButRegularFiles) {
    test::Watchdog watchdog(20);
    ASSERT_TRUE(test::MakeFifo("lonely.fifo"));
    ASSERT_TRUE(test::MakeFifo("fed.fifo"));
    // Held open for writing with bytes waiting, so opening it cannot block even without the fix.
    const int writer = ::open("fed.fifo", O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "x = 1", 5), 5);
    test::BoundSocket socket("bound.socket");
    ASSERT_TRUE(socket.Bound());
    std::filesystem::create_directory("folder");
    for (const char* name : {"lonely.fifo", "fed.fifo", "bound.socket", "folder", "/dev/null", "/dev/zero"}) {
        EXPECT_FALSE(stx::file::open_reader(name)) << name;
        EXPECT_TRUE(stx::file::is_special(name)) << name;
        std::string text = "kept";
        EXPECT_FALSE(stx::file::read_all(name, text)) << name;
        EXPECT_EQ(text, "kept") << name;
    }
    ::close(writer);
    test::WriteFile("plain.txt", "plain");
    EXPECT_FALSE(stx::file::is_special("plain.txt"));
    EXPECT_FALSE(stx::file::is_special("missing.txt"));
}

// sysfs states 4096 bytes for "0-7\n" and /proc states 0 for a page: the size read was trusted, so the
// first threw past_end_exception and the second read as empty.
TEST_F(FileTest, ReadAllReadsToTheEndWhateverSizeTheFileStates) {
    for (const char* path : {"/sys/devices/system/cpu/online", "/proc/self/status"}) {
        struct stat status;
        if (::stat(path, &status) != 0) continue;
        std::string expected;
        {
            std::ifstream in(path, std::ios::binary);
            expected.assign(std::istreambuf_iterator<char>(in), {});
        }
        ASSERT_FALSE(expected.empty()) << path;
        ASSERT_NE(static_cast<size_t>(status.st_size), expected.size()) << path << " states its size rightly";
        std::string text;
        ASSERT_NO_THROW(EXPECT_TRUE(stx::file::read_all(path, text))) << path;
        // /proc/self/status changes between reads (memory figures), but not its first line.
        EXPECT_EQ(text.substr(0, text.find('\n')), expected.substr(0, expected.find('\n'))) << path;
        EXPECT_EQ(text.back(), '\n') << path;
    }
}

// A file longer than the first read step and not a multiple of the probe reads whole.
TEST_F(FileTest, ReadAllReadsLargeFilesWhole) {
    std::string large(3u << 20, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7 + i / 4093);
    large += "tail";
    test::WriteFile("large.bin", large);
    std::string text;
    EXPECT_TRUE(stx::file::read_all("large.bin", text));
    EXPECT_EQ(text, large);
}

} // namespace
