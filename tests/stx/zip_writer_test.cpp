// The ZIP archive writer: entries, appending, the one-open-member rule, encryption and write failures.
#include "stx/exceptions.h"
#include "stx/read_whole.h"
#include "stx/zip_reader.h"
#include "stx/zip_writer.h"

#include "support/temp_folder.h"
#include "zip_test_archives.h"

#include <gtest/gtest.h>

namespace {

// Each test works in its own temporary folder, writes archives there through archive_writer and
// checks them by reading members back with archive_reader or by comparing whole files. Where a
// test relies on the destructor to finish an archive, the writer lives in an inner block or is a
// temporary, so it is gone before the file is read. A member handed out by open_member is declared
// after its writer and so is released first. The last test covers failures, which show as a null
// member, a short write count or a false close.
const std::string password = "WriterPassword0123456789abcdefgh";

std::string member_text(stx::zip::archive_reader& reader, const std::string& name,
                        const char* secret = nullptr) {
    // A null member becomes a marker text, so an absent name can't pass for an empty member, which
    // gives "". A refused password throws out of here instead.
    const auto member = reader.open_member(name, secret);
    if (!member) return "<missing>";
    std::string text;
    stx::read_whole_stream(*member, text);
    return text;
}

TEST(ZipWriter, WritesMembersThatReadBack) {
    test::ScopedTempFolder folder;
    const std::string big = test::SampleText(200000);
    {
        stx::zip::archive_writer writer("a.zip", false);
        writer.add_member("text.txt", "hello");
        writer.add_member("empty-text", "");
        writer.add_member("empty-data", std::string());
        writer.add_member("Folder/Big.bin", big);
        const auto member = writer.open_member("pieces");
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->write("abc", 3), 3u);
        EXPECT_EQ(member->write("defg", 4), 4u);
        // The size is the sum of both writes, 3 + 4 = 7, and can be read while the member is still
        // open.
        EXPECT_EQ(member->size(), 7u);
        EXPECT_EQ(member->position(), 7);
    }
    stx::zip::archive_reader reader("a.zip");
    // Names come back sorted by byte value, not in writing order: "Folder/Big.bin" is first
    // because 'F' sorts before the lowercase letters.
    EXPECT_EQ(reader.member_names(),
              (std::vector<std::string>{"Folder/Big.bin", "empty-data", "empty-text", "pieces", "text.txt"}));
    EXPECT_EQ(member_text(reader, "text.txt"), "hello");
    EXPECT_EQ(member_text(reader, "empty-text"), "");
    EXPECT_EQ(member_text(reader, "empty-data"), "");
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print both long texts.
    EXPECT_TRUE(member_text(reader, "Folder/Big.bin") == big);
    EXPECT_EQ(member_text(reader, "pieces"), "abcdefg");
    // No time stamps: the DOS date and time are written as 0.
    EXPECT_EQ(reader.open_member("text.txt")->time_stamp(), 0u);
}

TEST(ZipWriter, AppendsOrCreatesAnew) {
    test::ScopedTempFolder folder;
    { stx::zip::archive_writer("a.zip", false).add_member("first", "1"); }
    { stx::zip::archive_writer("a.zip", true).add_member("second", "2"); }
    {
        // The inner block releases this reader before the same file is written anew below.
        stx::zip::archive_reader reader("a.zip");
        EXPECT_EQ(reader.member_names(), (std::vector<std::string>{"first", "second"}));
        EXPECT_EQ(member_text(reader, "first"), "1");
    }
    { stx::zip::archive_writer("a.zip", false).add_member("third", "3"); }
    // Opening with false dropped both earlier members, so only "third" is left.
    stx::zip::archive_reader reader("a.zip");
    EXPECT_EQ(reader.member_names(), (std::vector<std::string>{"third"}));
}

TEST(ZipWriter, OneOpenMemberAtATime) {
    test::ScopedTempFolder folder;
    stx::zip::archive_writer writer("a.zip", false);
    auto held = writer.open_member("a");
    try {
        // A try block instead of EXPECT_THROW, because the message is checked too; the next line
        // is reached only when nothing was thrown.
        writer.open_member("b");
        ADD_FAILURE() << "a second member opened";
    } catch (const stx::critical_exception& error) {
        EXPECT_EQ(error.message(),
                  "stx::zip::archive_writer can only have one valid member file open at a time");
    }
    held->write("A", 1);
    // Releasing the held member is what lets the writer open the next one.
    held.reset();
    EXPECT_NE(writer.open_member("b"), nullptr);
}

TEST(ZipWriter, EncryptedMembersReadBackWithThePasswordOnly) {
    test::ScopedTempFolder folder;
    const std::string text = test::SampleText(100000, 3);
    {
        stx::zip::archive_writer writer("a.zip", false);
        const auto member = writer.open_member("secret.txt", password.c_str());
        member->write(text.data(), 60000);
        member->write(text.data() + 60000, static_cast<uint32_t>(text.size() - 60000));
        // The size counts the bytes handed in, with nothing added for the encryption.
        EXPECT_EQ(member->size(), text.size());
        EXPECT_TRUE(writer.close());
    }
    stx::zip::archive_reader reader("a.zip");
    EXPECT_TRUE(member_text(reader, "secret.txt", password.c_str()) == text);
    EXPECT_THROW(reader.open_member("secret.txt"), stx::critical_exception);
    EXPECT_THROW(reader.open_member("secret.txt", "not the password"), stx::critical_exception);
}

TEST(ZipWriter, WritingTheSameArchiveTwiceGivesTheSameBytes) {
    test::ScopedTempFolder folder;
    for (const char* path : {"one.zip", "two.zip"}) {
        stx::zip::archive_writer writer(path, false);
        writer.add_member("plain", "text");
        // The temporary member is released at the end of this statement, before the writer goes at
        // the end of the loop body.
        writer.open_member("secret", password.c_str())->write("more text", 9);
    }
    // The encrypted member is part of the comparison, so a time stamp or a random value drawn for
    // each archive would fail here.
    EXPECT_TRUE(test::ReadFile("one.zip") == test::ReadFile("two.zip"));
}

TEST(ZipWriter, CloseReportsWhetherEverythingWasWritten) {
    test::ScopedTempFolder folder;
    {
        stx::zip::archive_writer writer("good.zip", false);
        writer.add_member("a", "text");
        EXPECT_TRUE(writer.close());
        EXPECT_TRUE(writer.close()) << "closing again repeats the result";
        EXPECT_EQ(writer.open_member("b"), nullptr) << "nothing opens after closing";
    }
    {
        // A member still held is finished by the close, and its later writes go nowhere.
        stx::zip::archive_writer writer("held.zip", false);
        const auto member = writer.open_member("held", password.c_str());
        member->write("held text", 9);
        EXPECT_TRUE(writer.close());
        EXPECT_EQ(member->write("late", 4), 0u);
        // The writer is still alive here, so close alone must have completed the file.
        stx::zip::archive_reader reader("held.zip");
        EXPECT_EQ(member_text(reader, "held", password.c_str()), "held text");
    }
    {
        // A full disk: the data cannot be written, and close says so.
        stx::zip::archive_writer writer("/dev/full", false);
        // /dev/full opens normally but refuses written data, so the failure has to be carried
        // along until close reports it.
        writer.add_member("big", test::SampleText(300000));
        EXPECT_FALSE(writer.close());
    }
    {
        stx::zip::archive_writer writer("missing-folder/a.zip", false);
        // The constructor doesn't throw when the file can't be created; the null member and the
        // false close are the only signs.
        EXPECT_EQ(writer.open_member("a"), nullptr);
        EXPECT_FALSE(writer.close());
    }
}

} // namespace
