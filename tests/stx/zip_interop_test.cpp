// Archives exchanged with Info-ZIP's zip and unzip, with and without a password.
#include "stx/read_whole.h"
#include "stx/zip_reader.h"
#include "stx/zip_writer.h"

#include "support/temp_folder.h"
#include "zip_test_archives.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Round-trips archives between stx::zip and the zip and unzip commands, in both directions. One
// test lets zip write each variant and reads it back through archive_reader; the other writes with
// archive_writer and lets unzip judge the result. Both commands must be on the path, since their
// exit status decides the assertions.
const std::string password = "Interop0Password1For2The3Tools45";

// The command's own output is dropped unless it redirects it itself.
int run(const std::string& command) {
    // The parentheses make the redirect cover a whole pipeline; without them it would bind to the
    // last command alone.
    return std::system(("(" + command + ") >/dev/null 2>&1").c_str());
}

std::string member_text(stx::zip::archive_reader& reader, const std::string& name, const char* secret) {
    const auto member = reader.open_member(name, secret);
    // The marker turns a null member into a failed comparison. The member is released on return,
    // so the next call can open another one.
    if (!member) return "<missing>";
    std::string text;
    stx::read_whole_stream(*member, text);
    return text;
}

TEST(ZipInterop, ReadsArchivesWrittenByInfoZip) {
    struct Row {
        const char* label;
        const char* options; // zip's options; "-" for the input read from a pipe (sizes after the data)
        bool encrypted;
    };
    const Row cases[] = {
        {"deflated", "", false},
        {"stored", "-0", false},
        {"encrypted", "-P ", true},
        {"encrypted stored", "-0 -P ", true},
        {"encrypted from a pipe", "-P ", true},
    };
    const std::string text = test::SampleText(150000, 5);
    for (const Row& row : cases) {
        test::ScopedTempFolder folder;
        std::filesystem::create_directory("Scripts");
        test::WriteFile("Scripts/Start.fus", text);
        test::WriteFile("small.txt", "tiny");
        std::string options = row.options;
        if (row.encrypted) options += password;
        // The label selects the piped form: its options equal those of the "encrypted" row.
        const bool piped = std::string(row.label).find("pipe") != std::string::npos;
        const std::string command = piped ? "cat Scripts/Start.fus | zip -q " + options + " a.zip -"
                                          : "zip -q " + options + " a.zip Scripts/Start.fus small.txt";
        ASSERT_EQ(run(command), 0) << row.label;
        // zip names a member read from standard input "-".
        const std::string name = piped ? "-" : "Scripts/Start.fus";
        stx::zip::archive_reader reader("a.zip");
        const char* secret = row.encrypted ? password.c_str() : nullptr;
        EXPECT_TRUE(member_text(reader, name, secret) == text) << row.label;
        if (!piped) {
            EXPECT_EQ(member_text(reader, "small.txt", secret), "tiny") << row.label;
        }
    }
}

TEST(ZipInterop, ArchivesWrittenHerePassUnzipTests) {
    test::ScopedTempFolder folder;
    const std::string text = test::SampleText(120000, 9);
    {
        stx::zip::archive_writer writer("plain.zip", false);
        writer.add_member("Levels/Map.xml", text);
        writer.add_member("empty", "");
        // The archive is closed before unzip looks at it.
        ASSERT_TRUE(writer.close());
    }
    {
        stx::zip::archive_writer writer("secret.zip", false);
        writer.open_member("Levels/Map.xml", password.c_str())
            ->write(text.data(), static_cast<uint32_t>(text.size()));
        // Opened but never written, this gives an encrypted member with no content.
        writer.open_member("empty", password.c_str());
        ASSERT_TRUE(writer.close());
    }
    EXPECT_EQ(run("unzip -tq plain.zip"), 0);
    EXPECT_EQ(run("unzip -tq -P " + password + " secret.zip"), 0);
    EXPECT_NE(run("unzip -tq -P wrongpassword secret.zip"), 0);
    // The inner redirect to out.txt wins over the outer one in run.
    EXPECT_EQ(run("unzip -p -P " + password + " secret.zip Levels/Map.xml > out.txt"), 0);
    EXPECT_TRUE(test::ReadFile("out.txt") == text);
}

} // namespace
