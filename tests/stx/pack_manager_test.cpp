// The pack-archive file system: lookups through packs and disk, folders, searches and the pack password.
#include "stx/exceptions.h"
#include "stx/pack_manager.h"
#include "stx/zip_writer.h"

#include "support/temp_folder.h"
#include "zip_test_archives.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

namespace {

using Members = std::vector<std::pair<std::string, std::string>>;
using Entries = std::vector<stx::directory_entry>;

// Exercises CPackManager against real pack files and loose files, all named relative to the
// working directory. A test writes its packs first, then calls Initialize to load them, then asks
// for paths whose first folder names the pack; packs written after Initialize would not be part of
// the test. The manager's state is static and shared by all tests, so the fixture drops packs and
// password after each one. PackRefusals builds on the same fixture and collects the reports the
// manager sends about packs and members it turns down.
const char* const one_member_error =
    "stx::zip::archive_reader can only have one valid member file open at a time";

// Each member object is released at the end of its loop pass, before the next one is opened and
// before the writer closes. The assertion sits in a helper, so a failure there leaves the helper
// but not the calling test.
void write_pack(const std::string& fileName, const Members& members,
                const std::string& password = CPackManager::DefaultPassword()) {
    stx::zip::archive_writer writer(fileName, false);
    for (const auto& [name, text] : members) {
        const auto member = writer.open_member(name, password.c_str());
        // Empty text still creates the member, with no bytes in it; the empty font file of the
        // resource pack relies on this.
        if (!text.empty()) member->write(text.data(), static_cast<uint32_t>(text.size()));
    }
    ASSERT_TRUE(writer.close());
}

// The marker keeps a missing file apart from an empty one, which reads as "". Exceptions from
// opening a member pass through to the test.
std::string read_text(const std::string& path) {
    std::string text;
    return CPackManager::ReadFileString(path, text) ? text : "<not found>";
}

// Copies the result into a vector in the container's own order, so the tests compare order as well
// as content.
Entries search(const std::string& pattern) {
    stx::directory_entries found;
    CPackManager::FindFiles(found, pattern);
    return Entries(found.begin(), found.end());
}

class PackManager : public ::testing::Test {
protected:
    // Packs or a password left in the static manager would leak into the next test. This runs
    // before the fixture's members are destroyed, so the packs are dropped while the temporary
    // folder object still exists.
    void TearDown() override {
        CPackManager::Clear();
        CPackManager::SetPassword("");
    }

    // A resource tree packed as the game ships it.
    void write_resource_pack() {
        // The names mix upper and lower case on purpose, since lookups have to ignore it. Several
        // are traps for a "*.dds" search: a file with nothing before its extension, a file one
        // folder deeper, and a folder whose own name ends in .dds.
        write_pack("Resource.quelpak", {{"Scripts/QuellmarStartup.fus", "startup"},
                                        {"Other/Particle/Fire.dds", "fire"},
                                        {"other/particle/smoke.DDS", "smoke"},
                                        {"other/particle/.dds", "nameless"},
                                        {"other/particle/deep/ember.dds", "ember"},
                                        {"other/particle/sub.dds/inner.txt", "inner"},
                                        {"other/particle/notes.txt", "notes"},
                                        {"Other/Particle/a+b.dds", "plus"},
                                        {"Interface/Font.fnt", ""}});
    }

    test::ScopedTempFolder folder_;
};

TEST_F(PackManager, NormalizePathLowerCasesAndTurnsBackslashes) {
    // Two backslashes become two slashes: repeated separators are not merged here, whereas
    // stx::normalize_path turns "a//b" into "a/b".
    const std::pair<const char*, const char*> cases[] = {
        {"Resource\\Scripts\\A.FUS", "resource/scripts/a.fus"}, {"a/B", "a/b"}, {"", ""}, {"\\\\", "//"}};
    for (const auto& [path, expected] : cases) {
        std::string text = path;
        CPackManager::NormalizePath(text);
        EXPECT_EQ(text, expected) << path;
    }
}

TEST_F(PackManager, OpensPackMembersByAnySpellingOfThePath) {
    write_resource_pack();
    CPackManager::Initialize();
    for (const char* path : {"Resource/Scripts/QuellmarStartup.fus", "resource\\scripts\\QUELLMARSTARTUP.FUS",
                             "RESOURCE/Scripts\\quellmarstartup.fus"})
        EXPECT_EQ(read_text(path), "startup") << path;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(CPackManager::ReadFileBytes("Resource/Other/Particle/fire.dds", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "fire");
    EXPECT_EQ(read_text("Resource/Interface/Font.fnt"), "");
    // The extension is passed separately and without its dot, and its case does not matter either.
    EXPECT_NE(CPackManager::OpenFileExt("fus", "Resource/Scripts/QuellmarStartup"), nullptr);
    EXPECT_TRUE(CPackManager::FileExtExists("DDS", "Resource/Other/Particle/Smoke"));

    // The outputs start out filled to show that a failed read empties them, so a caller cannot
    // mistake old content for the file.
    std::string text = "old";
    EXPECT_FALSE(CPackManager::ReadFileString("Resource/Scripts/Missing.fus", text));
    EXPECT_EQ(text, "");
    bytes = {1, 2};
    EXPECT_FALSE(CPackManager::ReadFileBytes("Art/x.dds", bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST_F(PackManager, DiskFilesComeBeforePackMembers) {
    write_resource_pack();
    std::filesystem::create_directories("Resource/Scripts");
    test::WriteFile("Resource/Scripts/QuellmarStartup.fus", "from disk");
    CPackManager::Initialize();
    EXPECT_EQ(read_text("Resource/Scripts/QuellmarStartup.fus"), "from disk");
    // This spelling differs from the name on disk in case and separators, and the disk file still
    // has to win over the pack member.
    EXPECT_EQ(read_text("resource\\scripts\\quellmarstartup.fus"), "from disk");
    // A Resource folder on disk does not hide the pack: a file missing from disk is still looked
    // up among the members.
    EXPECT_EQ(read_text("Resource/Other/Particle/fire.dds"), "fire");
}

TEST_F(PackManager, FindArchiveSplitsAtTheFirstSeparator) {
    write_resource_pack();
    CPackManager::Initialize();
    struct Row {
        const char* path;
        bool found;
        const char* rest;
    };
    // The text before the first separator picks the pack in any case, and the rest comes back with
    // its own case. Without a separator there is no pack to pick, and a leading slash makes the
    // first piece empty.
    const Row cases[] = {
        {"Resource/Scripts/A.fus", true, "Scripts/A.fus"},
        {"RESOURCE\\Scripts/A.fus", true, "Scripts/A.fus"},
        {"resource/", true, ""},
        {"Resource", false, ""},
        {"Art/x.dds", false, ""},
        {"/Resource/x", false, ""},
    };
    for (const Row& row : cases) {
        // The preset text shows that a failed lookup leaves the output alone.
        std::string rest = "unchanged";
        CPackManager::carchive* archive = CPackManager::FindArchive(row.path, rest);
        EXPECT_EQ(archive != nullptr, row.found) << row.path;
        EXPECT_EQ(rest, row.found ? row.rest : "unchanged") << row.path;
    }
}

TEST_F(PackManager, APathWithoutSeparatorNeverReachesAPack) {
    // Each pack holds a member named like the pack itself, so a lookup that used the whole path as
    // both pack and member name would wrongly succeed.
    write_pack("readme.quelpak", {{"readme", "packed"}});
    write_pack("Resource.quelpak", {{"Resource", "packed"}});
    CPackManager::Initialize();
    EXPECT_FALSE(CPackManager::FileExists("readme"));
    EXPECT_EQ(CPackManager::OpenFile("readme"), nullptr);
    EXPECT_EQ(CPackManager::OpenFile("Resource"), nullptr);
    EXPECT_EQ(read_text("Resource/Resource"), "packed");
}

TEST_F(PackManager, FilesAndFoldersExistOnDiskOrByImplication) {
    write_resource_pack();
    std::filesystem::create_directories("Resource/DiskOnly");
    test::WriteFile("Resource/disk.txt", "");
    CPackManager::Initialize();
    struct Row {
        const char* path;
        bool file;
        bool folder;
    };
    // FileExists is also true for a folder on disk, but not for a folder that only pack members
    // imply, so true does not prove a regular file. Such implied folders count at every level
    // above a member, and ".." is resolved before the lookup.
    const Row cases[] = {
        {"Resource/DiskOnly", true, true},
        {"Resource/disk.txt", true, false},
        {"Resource/Other", false, true}, // holds no member directly, only folders below it
        {"Resource/other/PARTICLE", false, true},
        {"Resource\\Other\\Particle\\Deep", false, true},
        {"Resource/Other/Particle/Fire.dds", true, false},
        {"Resource/Scripts/../Other", false, true},
        {"Resource/Missing", false, false},
        {"Art/Other", false, false},
    };
    for (const Row& row : cases) {
        EXPECT_EQ(CPackManager::FileExists(row.path), row.file) << row.path;
        EXPECT_EQ(CPackManager::FolderExists(row.path), row.folder) << row.path;
    }
}

TEST_F(PackManager, FindFilesMergesTheDiskAndThePack) {
    write_resource_pack();
    std::filesystem::create_directories("Resource/Other/Particle");
    // These two files differ only in case, so the test needs a file system that keeps them apart.
    test::WriteFile("Resource/Other/Particle/FIRE.dds", "");
    test::WriteFile("Resource/Other/Particle/fire.dds", "");
    CPackManager::Initialize();
    // Pack names are listed in lower case, so the packed Fire.dds and the fire.dds on disk become
    // one entry while FIRE.dds stays separate. The order is by byte value, capitals first. The
    // nameless .dds is left out because '*' needs at least one character, and ember.dds because it
    // lies a folder deeper.
    EXPECT_EQ(search("Resource/Other/Particle/*.dds"), (Entries{{"FIRE.dds", false},
                                                                {"a+b.dds", false},
                                                                {"fire.dds", false},
                                                                {"smoke.dds", false},
                                                                {"sub.dds", true}}));
    // Each '?' stands for exactly one character, five of them for "notes".
    EXPECT_EQ(search("resource\\other\\particle\\?????.txt"), (Entries{{"notes.txt", false}}));
    // The disk folder and the pack's folder differ in case, so both are listed.
    EXPECT_EQ(search("Resource/Other/*"),
              (Entries{{".", true}, {"..", true}, {"Particle", true}, {"particle", true}}));
    // Characters of regular expressions are plain characters of the pattern.
    EXPECT_EQ(search("Resource/Other/Particle/a+b.dds"), (Entries{{"a+b.dds", false}}));
    EXPECT_EQ(search("Resource/Other/Particle/aab.dds"), Entries{});
    EXPECT_EQ(search("Resource/Other/Particle/(fire|smoke).dds"), Entries{});
    EXPECT_EQ(search("Resource/Other/Particle/[fs]*"), Entries{});
    // With neither a pack nor a folder of that name the result is empty, not an exception.
    EXPECT_EQ(search("Art/*"), Entries{});
}

TEST_F(PackManager, ALaterPackWithTheSameKeyReplacesAnEarlierOne) {
    // The two file names share one key once case is ignored, and the pack with the lower-case name
    // has to be the one that remains. Both can exist only on a case-sensitive file system.
    write_pack("Resource.quelpak", {{"a.txt", "upper"}});
    write_pack("resource.quelpak", {{"a.txt", "lower"}});
    CPackManager::Initialize();
    EXPECT_EQ(read_text("Resource/a.txt"), "lower");
}

TEST_F(PackManager, OneOpenMemberPerPackAndThread) {
    write_resource_pack();
    write_pack("Art.quelpak", {{"x.dds", "art"}});
    std::filesystem::create_directories("Resource/Scripts");
    test::WriteFile("Resource/Scripts/Disk.fus", "disk");
    CPackManager::Initialize();
    // This reader stays open to the end of the test and so occupies the one member this thread may
    // have open in the Resource pack.
    const auto held = CPackManager::OpenFile("Resource/Scripts/QuellmarStartup.fus");
    ASSERT_NE(held, nullptr);
    // The exception is caught by hand because its message is compared too.
    try {
        CPackManager::OpenFile("Resource/Other/Particle/fire.dds");
        ADD_FAILURE() << "a second member of one pack opened";
    } catch (const stx::critical_exception& error) {
        EXPECT_EQ(error.message(), one_member_error);
    }
    // Disk files and members of other packs are outside the limit, which holds for each pack
    // separately.
    EXPECT_EQ(read_text("Resource/Scripts/Disk.fus"), "disk");
    EXPECT_EQ(read_text("Art/x.dds"), "art");
    std::string text(7, '\0');
    // The refused open must not have disturbed the reader that was already there.
    held->read(text.data(), 7);
    EXPECT_EQ(text, "startup");
}

TEST_F(PackManager, TwoThreadsReadOnePackAtOnce) {
    const std::string first = test::SampleText(200000, 11);
    const std::string second = test::SampleText(200000, 12);
    write_pack("Resource.quelpak", {{"one.txt", first}, {"two.txt", second}});
    CPackManager::Initialize();
    std::mutex lock;
    std::condition_variable changed;
    int opened = 0;
    // Each worker opens its member first and then waits until both are open, so the two readers
    // are certain to overlap. Should OpenFile throw here, the exception would leave the thread
    // function and end the whole program.
    auto worker = [&](const char* path, std::string& out) {
        const auto member = CPackManager::OpenFile(path);
        {
            std::unique_lock<std::mutex> guard(lock);
            ++opened;
            changed.notify_all();
            // The condition is checked before sleeping, so the thread that arrives second goes
            // straight on, and the wait releases the lock so that the other one can count itself.
            changed.wait(guard, [&] { return opened == 2; });
        }
        out.resize(member->size());
        member->read(out.data(), member->size());
    };
    std::string one;
    std::string two;
    std::thread a(worker, "Resource/one.txt", std::ref(one));
    std::thread b(worker, "Resource/two.txt", std::ref(two));
    a.join();
    b.join();
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two texts of 200,000 characters.
    EXPECT_TRUE(one == first);
    EXPECT_TRUE(two == second);
}

TEST_F(PackManager, PackMembersReadAgainAfterBackwardSeeks) {
    const std::string text = test::SampleText(40000, 4);
    write_pack("Resource.quelpak", {{"Levels/Map.dat", text}});
    CPackManager::Initialize();
    const auto member = CPackManager::OpenFile("Resource/Levels/Map.dat");
    ASSERT_NE(member, nullptr);
    std::string bytes(500, '\0');
    member->seek_to(30000);
    member->read(bytes.data(), 500);
    // Reading 500 bytes from 30000 ends at 30500, which the seek returns as the old position;
    // going back 20000 lands at 10500, where the next read starts.
    EXPECT_EQ(member->seek_by(-20000), 30500);
    member->read(bytes.data(), 500);
    EXPECT_EQ(bytes, text.substr(10500, 500));
    // The second jump back goes from 11000 almost to the start, so going backwards has to work
    // more than once on one reader.
    member->seek_to(3);
    member->read(bytes.data(), 500);
    EXPECT_EQ(bytes, text.substr(3, 500));
}

TEST_F(PackManager, ThePasswordIsASettingReadAtInitialize) {
    const std::string own = "Zq9GkT4wXb7NmR2cLp5VhJ8sDf3YaE6u";
    // The pack is written under a password other than the default, so it can be read only if the
    // setting under test reaches the manager.
    write_pack("Resource.quelpak", {{"a.txt", "secret"}}, own);

    CPackManager::SetPassword(own);
    CPackManager::Initialize();
    EXPECT_EQ(read_text("Resource/a.txt"), "secret");
    // The loaded packs are dropped so that the next Initialize starts over with the next setting.
    CPackManager::Clear();

    // Emptying the password makes the manager turn to the environment variable.
    CPackManager::SetPassword("");
    ::setenv("QM_PACK_PASSWORD", own.c_str(), 1);
    // The variable is removed right after this call and the read still succeeds, so the password
    // is taken during Initialize and not when a member is opened.
    CPackManager::Initialize();
    ::unsetenv("QM_PACK_PASSWORD");
    EXPECT_EQ(read_text("Resource/a.txt"), "secret");
    CPackManager::Clear();

    // Without a setting the default is used, which these packs were not written with.
    CPackManager::Initialize();
    // A wrong password shows up only when a member is opened; Initialize loads the pack without
    // complaint.
    try {
        CPackManager::OpenFile("Resource/a.txt");
        ADD_FAILURE() << "opened under the wrong password";
    } catch (const stx::critical_exception& error) {
        EXPECT_EQ(error.message(), "stx::zip::archive_reader wrong password for member \"a.txt\"");
        // The message names the member but must not reveal the password the pack was written with.
        EXPECT_EQ(error.message().find(own), std::string::npos);
    }
    // The refused open left no member held.
    EXPECT_THROW(CPackManager::OpenFile("Resource/a.txt"), stx::critical_exception);
}

TEST_F(PackManager, BadPackFilesBecomePacksWithoutMembers) {
    // One file is no archive at all; the other is a proper archive whose single entry is not
    // encrypted.
    test::WriteFile("Resource.quelpak", "not a zip archive at all");
    test::WriteFile("Art.quelpak", test::BuildZip({test::StoredEntry("plain.txt", "unencrypted")}));
    CPackManager::Initialize();
    std::string rest;
    // The unreadable pack is still registered under its name, but without members, so opening a
    // path in it gives null and does not throw.
    EXPECT_NE(CPackManager::FindArchive("Resource/x", rest), nullptr);
    EXPECT_FALSE(CPackManager::FileExists("Resource/x"));
    EXPECT_EQ(CPackManager::OpenFile("Resource/x"), nullptr);
    EXPECT_EQ(search("Resource/*"), Entries{});
    // An unencrypted entry cannot be read from a pack.
    EXPECT_TRUE(CPackManager::FileExists("Art/plain.txt"));
    // The entry is listed although it cannot be read, so a true FileExists is no promise that
    // OpenFile will succeed.
    EXPECT_THROW(CPackManager::OpenFile("Art/plain.txt"), stx::critical_exception);
}

TEST_F(PackManager, BeforeInitializeAndAfterClearOnlyTheDiskIsSeen) {
    write_resource_pack();
    // The pack file already lies on disk at this point, but its members are not seen until
    // Initialize has loaded it.
    EXPECT_FALSE(CPackManager::FileExists("Resource/Scripts/QuellmarStartup.fus"));
    CPackManager::Initialize();
    EXPECT_TRUE(CPackManager::FileExists("Resource/Scripts/QuellmarStartup.fus"));
    CPackManager::Clear();
    EXPECT_FALSE(CPackManager::FileExists("Resource/Scripts/QuellmarStartup.fus"));
    EXPECT_EQ(CPackManager::OpenFile("Resource/Scripts/QuellmarStartup.fus"), nullptr);
}

} // namespace

namespace {

struct Refusal {
    std::string archive;
    std::string reason;
};
// Kept outside the fixture because the sink lambda captures nothing. It outlives each test, so
// SetUp has to empty it.
std::vector<Refusal> refusals;

class PackRefusals : public PackManager {
protected:
    void SetUp() override {
        refusals.clear();
        // The sink is in place before a test body calls Initialize, since an unreadable pack is
        // reported during that call.
        CPackManager::SetRefusalSink([](const std::string& archive, const std::string& reason) {
            refusals.push_back({archive, reason});
        });
    }
    void TearDown() override {
        // The sink is removed first, so nothing is recorded while the base class clears up. The
        // base TearDown must be called explicitly because this override replaces it.
        CPackManager::SetRefusalSink(nullptr);
        PackManager::TearDown();
    }
};

// A member name of 65,535 bytes ("a/a/a/...") once took minutes and gigabytes to index; names over
// the platform's path limit imply no folders, and a pack of thousands of them was reported once per
// name: now once for the pack.
TEST_F(PackRefusals, OverLongMemberNamesImplyNoFoldersAndAreSummedUpInOneReport) {
    // The loop stops at 65,000 bytes, and with "x.txt" the name has 65,005, still within the
    // 16-bit name length of the zip format.
    std::string longName;
    while (longName.size() < 65'000)
        longName += "a/";
    Members members{{longName + "x.txt", "deep"}, {"Scripts/Start.fus", "start"}};
    // These names have over 300 bytes, above the limit of 259. Together with the long one that
    // makes the 3001 of the report; the short script name is not counted.
    for (int i = 0; i < 3000; ++i)
        members.push_back({std::string(300, 'b') + std::to_string(i), "x"});
    write_pack("Resource.quelpak", members);
    CPackManager::Initialize();
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].archive, "Resource.quelpak");
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(refusals[0].reason.rfind("3001 member names are longer than the path limit of 259 bytes and "
                                       "imply no folders, the first \"a/a/a/",
                                       0),
              0u)
        << refusals[0].reason;
    // The quoted name has to be cut short, since in full it would add 65,005 bytes to the report.
    EXPECT_LT(refusals[0].reason.size(), 300u);
    // Only the long names lose their folders; an ordinary member of the same pack keeps its folder
    // and stays readable.
    EXPECT_TRUE(CPackManager::FolderExists("Resource/Scripts"));
    EXPECT_FALSE(CPackManager::FolderExists("Resource/a"));
    EXPECT_EQ(read_text("Resource/Scripts/Start.fus"), "start");
}

// A pack that is no archive, or a member refused for its stated size, left no trace but a missing file.
TEST_F(PackRefusals, APackThatIsNoArchiveAndARefusedMemberAreReportedOnce) {
    test::WriteFile("Broken.quelpak", "this is no archive at all");
    const std::string plain = test::SampleText(5000);
    // The header claims 0xfffffff0 bytes, close to 4 GiB, for data that unpacks to 5000. The entry
    // is encrypted with the default password, so the size and not the password is the ground for
    // refusal.
    test::RawEntry absurd =
        test::Encrypted(test::DeflatedEntry("huge.bin", plain), CPackManager::DefaultPassword());
    absurd.uncompressedSize = 0xfffffff0u;
    test::WriteFile("Art.quelpak",
                    test::BuildZip({absurd, test::Encrypted(test::StoredEntry("fine.txt", "fine"),
                                                            CPackManager::DefaultPassword())}));
    CPackManager::Initialize();
    // Only the broken file is reported by now; the impossible size in the other pack comes up when
    // its member is opened.
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].archive, "Broken.quelpak");
    EXPECT_EQ(refusals[0].reason, "not a readable archive, or one without members");

    refusals.clear();
    // Both attempts throw, but the second adds no further report.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW(CPackManager::OpenFile("Art/huge.bin"), stx::critical_exception);
    // The refused member neither holds the pack's one open slot nor spoils its neighbours.
    EXPECT_EQ(read_text("Art/fine.txt"), "fine");
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].archive, "Art.quelpak");
    EXPECT_EQ(refusals[0].reason, "member \"huge.bin\" refused: stx::zip::archive_reader member \"huge.bin\" "
                                  "states an impossible size");
}

} // namespace
