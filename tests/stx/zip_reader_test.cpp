// The ZIP archive reader: the member index, member streams, the one-open-member rule and bad archives.
#include "stx/exceptions.h"
#include "stx/strings.h"
#include "stx/zip_reader.h"

#include "support/temp_folder.h"
#include "zip_test_archives.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Checks archive_reader against archives assembled in memory by the zip_test_archives.h helpers
// and written to a fresh temporary folder. Each test builds its entries, writes the bytes, opens
// the reader and then works through a member stream. A member occupies the calling thread's single
// slot for that reader until its pointer is released, so the order of opens and resets matters.
// Failures come in distinct forms: a null or false result, a critical_exception with a message, or
// past_end_exception from a read.
const std::string password = "Pw0rdOfThirtyTwoLettersAndDigits";

// Has the in-place form that archive_reader takes as its name transform.
void lower_case(std::string& name) {
    name = stx::to_lower(name);
}

// Asks for size() bytes from the current position, so it suits only a member that has not been
// read or moved yet.
std::string read_all(stx::abstract_reader& in) {
    std::string text(in.size(), '\0');
    if (!text.empty()) in.read(text.data(), in.size());
    return text;
}

// Turns the expected exception into comparable text. An exception of another type passes through
// and fails the test, and the marker shows that nothing was thrown.
std::string critical_message(const std::function<void()>& action) {
    try {
        action();
    } catch (const stx::critical_exception& error) {
        return error.message();
    }
    return "<no exception>";
}

// The four ways an entry can lie in an archive, each with the same plain text.
struct EntryKind {
    const char* label;
    bool deflated;
    bool encrypted;
    // Makes the encryption header check against the DOS time instead of the CRC; it has no effect
    // on an entry that is not encrypted.
    bool checkByTime;
};
const EntryKind entry_kinds[] = {
    {"stored", false, false, false},
    {"deflated", true, false, false},
    {"stored encrypted", false, true, false},
    {"deflated encrypted", true, true, false},
    {"deflated encrypted, checked by time", true, true, true},
};

// Compression comes before encryption, because Encrypted works on whatever bytes are already in
// stored.
test::RawEntry make_entry(const EntryKind& kind, const std::string& name, const std::string& plain) {
    test::RawEntry entry = kind.deflated ? test::DeflatedEntry(name, plain) : test::StoredEntry(name, plain);
    return kind.encrypted ? test::Encrypted(entry, password, kind.checkByTime) : entry;
}

// Null means opening without a password. A plain entry needs that, since a given password makes
// the reader decrypt it.
const char* password_for(const EntryKind& kind) {
    return kind.encrypted ? password.c_str() : nullptr;
}

TEST(ZipReader, AMissingOrForeignFileHasNoMembers) {
    test::ScopedTempFolder folder;
    test::WriteFile("not-a-zip.quelpak", std::string(1000, 'P'));
    test::WriteFile("empty.zip", "");
    // The cases are an absent file, a file without ZIP structure, a zero-length file and an empty
    // path. Construction must not throw for them.
    for (const char* path : {"missing.zip", "not-a-zip.quelpak", "empty.zip", ""}) {
        stx::zip::archive_reader reader(path);
        EXPECT_TRUE(reader.member_names().empty()) << path;
        EXPECT_FALSE(reader.has_member("a")) << path;
        EXPECT_EQ(reader.open_member("a"), nullptr) << path;
        std::string text = "kept";
        EXPECT_FALSE(reader.read_member("a", text));
        // A failed read_member leaves the caller's text alone.
        EXPECT_EQ(text, "kept");
    }
}

TEST(ZipReader, IndexesNamesThroughTheTransformAndLetTheLastDuplicateWin) {
    test::ScopedTempFolder folder;
    test::WriteFile(
        "a.zip",
        test::BuildZip({test::StoredEntry("B/Two.txt", "first"), test::StoredEntry("a.txt", "one"),
                        test::StoredEntry("b/two.TXT", "second"), test::StoredEntry("a.txt", "again")}));
    stx::zip::archive_reader plain("a.zip");
    // Names come back sorted by byte value, so upper-case "B" precedes "a". The two "a.txt"
    // entries give one name, while the two spellings of b/two.txt stay separate.
    EXPECT_EQ(plain.member_names(), (std::vector<std::string>{"B/Two.txt", "a.txt", "b/two.TXT"}));
    std::string text;
    EXPECT_TRUE(plain.read_member("a.txt", text));
    EXPECT_EQ(text, "again");
    // Without a transform, lookups are case-sensitive.
    EXPECT_FALSE(plain.has_member("A.TXT"));

    stx::zip::archive_reader folded("a.zip", lower_case);
    // Folding makes "B/Two.txt" and "b/two.TXT" the same key, so the later entry, "second",
    // replaces the first.
    EXPECT_EQ(folded.member_names(), (std::vector<std::string>{"a.txt", "b/two.txt"}));
    // The transform applies to the name being looked up as well as to the index, so this spelling
    // matches although no entry has it.
    EXPECT_TRUE(folded.has_member("B/TWO.txt"));
    EXPECT_TRUE(folded.read_member("B/TWO.TXT", text));
    EXPECT_EQ(text, "second");
    // The predicate sees transformed names: "a.txt" has 5 characters, "b/two.txt" has 9.
    EXPECT_EQ(folded.find_members([](const std::string& name) { return name.size() == 5; }),
              (std::list<std::string>{"a.txt"}));
}

TEST(ZipReader, ReadsEveryKindOfEntryWithItsSizeTimeAndPosition) {
    const std::string plain = test::SampleText(70000);
    for (const EntryKind& kind : entry_kinds) {
        test::ScopedTempFolder folder;
        test::WriteFile("a.zip", test::BuildZip({make_entry(kind, "m.txt", plain)}));
        stx::zip::archive_reader reader("a.zip");
        const auto member = reader.open_member("m.txt", password_for(kind));
        ASSERT_NE(member, nullptr) << kind.label;
        EXPECT_EQ(member->size(), plain.size()) << kind.label;
        // The DOS value is returned unchanged; StoredEntry sets it and the other entry helpers
        // keep it.
        EXPECT_EQ(member->time_stamp(), 0x5a215c40u) << kind.label;
        std::string head(1000, '\0');
        member->read(head.data(), 1000);
        // Positions count plain bytes, whatever the compressed or encrypted length. Splitting the
        // read at 1000 also shows that decoding resumes where it stopped.
        EXPECT_EQ(member->position(), 1000) << kind.label;
        std::string rest(plain.size() - 1000, '\0');
        member->read(rest.data(), static_cast<uint32_t>(rest.size()));
        EXPECT_TRUE(head + rest == plain) << kind.label;
        EXPECT_EQ(member->position(), static_cast<int32_t>(plain.size())) << kind.label;
    }
}

// Backward moves are the hard case: inflating and the PKWARE cipher both depend on the bytes
// before, so neither can simply start at an earlier point.
TEST(ZipReader, SeeksBackwardsAndForwardsInEveryKindOfEntry) {
    const std::string plain = test::SampleText(50000, 7);
    for (const EntryKind& kind : entry_kinds) {
        test::ScopedTempFolder folder;
        test::WriteFile("a.zip", test::BuildZip({make_entry(kind, "m.bin", plain)}));
        stx::zip::archive_reader reader("a.zip");
        const auto member = reader.open_member("m.bin", password_for(kind));
        ASSERT_NE(member, nullptr) << kind.label;
        std::string bytes(100, '\0');
        member->read(bytes.data(), 100);

        // Seeks return the position before the move: 100 here, while the new position is 100 - 40
        // = 60.
        EXPECT_EQ(member->seek_by(-40), 100) << kind.label;
        EXPECT_EQ(member->position(), 60) << kind.label;
        member->read(bytes.data(), 100);
        EXPECT_EQ(bytes, plain.substr(60, 100)) << kind.label;

        // Reading 100 bytes from 60 leads to 160. A zero move reports that position and changes
        // nothing.
        EXPECT_EQ(member->seek_by(0), 160) << kind.label;
        EXPECT_EQ(member->position(), 160) << kind.label;
        EXPECT_EQ(member->seek_by(30000), 160) << kind.label;
        member->read(bytes.data(), 100);
        // 160 + 30000 = 30160, so a forward seek must decode and drop the bytes between. This read
        // then ends at 30260, the value the next seek returns.
        EXPECT_EQ(bytes, plain.substr(30160, 100)) << kind.label;

        EXPECT_EQ(member->seek_to(7), 30260) << kind.label;
        member->read(bytes.data(), 100);
        EXPECT_EQ(bytes, plain.substr(7, 100)) << kind.label;

        // A target past the end stops at the end.
        member->seek_to(60000);
        // The target 60000 exceeds the 50000 bytes of text, so the position becomes 50000 and no
        // exception is thrown.
        EXPECT_EQ(member->position(), static_cast<int32_t>(plain.size())) << kind.label;
    }
}

TEST(ZipReader, AReadPastTheEndKeepsWhatItReadAndThrows) {
    test::ScopedTempFolder folder;
    test::WriteFile("a.zip", test::BuildZip({test::DeflatedEntry("m", "0123456789")}));
    stx::zip::archive_reader reader("a.zip");
    const auto member = reader.open_member("m");
    std::string buffer(16, '.');
    member->seek_to(4);
    // From position 4 only 6 of the 16 requested bytes exist. They are delivered before the
    // exception, and the other 10 dots stay as they were.
    EXPECT_THROW(member->read(buffer.data(), 16), stx::abstract_reader::past_end_exception);
    EXPECT_EQ(buffer, "456789..........");
    // The member stays usable.
    member->seek_to(0);
    member->read(buffer.data(), 10);
    EXPECT_EQ(buffer.substr(0, 10), "0123456789");
}

TEST(ZipReader, EmptyEntriesReadAsEmptyText) {
    test::ScopedTempFolder folder;
    test::WriteFile("a.zip",
                    test::BuildZip({test::StoredEntry("empty", ""), test::DeflatedEntry("deflated", "")}));
    stx::zip::archive_reader reader("a.zip");
    // The deflated entry still has a few stored bytes, because an empty deflate stream needs an
    // end marker; its plain size is 0 all the same.
    for (const char* name : {"empty", "deflated"}) {
        std::string text = "old";
        EXPECT_TRUE(reader.read_member(name, text)) << name;
        // Reading an empty member is a success, so the old text is replaced, unlike after a failed
        // read.
        EXPECT_EQ(text, "") << name;
    }
}

TEST(ZipReader, OneOpenMemberPerArchiveAndThread) {
    test::ScopedTempFolder folder;
    test::WriteFile("a.zip", test::BuildZip({test::StoredEntry("a", "A"), test::StoredEntry("b", "B")}));
    stx::zip::archive_reader reader("a.zip");
    auto held = reader.open_member("a");
    ASSERT_NE(held, nullptr);
    const std::string expected =
        "stx::zip::archive_reader can only have one valid member file open at a time";
    EXPECT_EQ(critical_message([&] { reader.open_member("b"); }), expected);
    // A missing name alone would give null, so getting this message shows that the open-member
    // check runs before the lookup.
    EXPECT_EQ(critical_message([&] { reader.open_member("missing"); }), expected)
        << "checked before the name";
    // The held member is untouched by the refused opens.
    char byte = 0;
    held->read(&byte, 1);
    EXPECT_EQ(byte, 'A');
    // Dropping the pointer is what frees the slot; there is no separate close call.
    held.reset();
    // The returned pointer is a temporary that dies with this statement, so the next open is not
    // refused.
    EXPECT_NE(reader.open_member("b"), nullptr);
    // A missing name or a failed open leaves no member held.
    EXPECT_EQ(reader.open_member("missing"), nullptr);
    EXPECT_NE(reader.open_member("a"), nullptr);
}

// The one-member limit counts per thread, so two threads may each hold a member of the same
// reader. Different seeds give different texts, so mixed-up streams would show.
TEST(ZipReader, TwoThreadsReadOneArchiveAtOnce) {
    test::ScopedTempFolder folder;
    const std::string first = test::SampleText(300000, 1);
    const std::string second = test::SampleText(300000, 2);
    test::WriteFile("a.zip", test::BuildZip({test::Encrypted(test::DeflatedEntry("one", first), password),
                                             test::Encrypted(test::DeflatedEntry("two", second), password)}));
    stx::zip::archive_reader reader("a.zip");

    std::mutex lock;
    std::condition_variable changed;
    int opened = 0;
    auto worker = [&](const char* name, std::string& out) {
        const auto member = reader.open_member(name, password.c_str());
        {
            std::unique_lock<std::mutex> guard(lock);
            // The counter is guarded by the mutex. The first worker waits with a count of 1; the
            // second raises it to 2 and wakes it.
            ++opened;
            changed.notify_all();
            // Both members are held at the same time before either is read.
            changed.wait(guard, [&] { return opened == 2; });
        }
        // Reading happens after the guard is gone, so the two threads can decode at the same time.
        out = read_all(*member);
    };
    std::string readFirst;
    std::string readSecond;
    // std::thread copies its arguments, so std::ref is needed for the worker to fill the test's
    // own strings.
    std::thread a(worker, "one", std::ref(readFirst));
    std::thread b(worker, "two", std::ref(readSecond));
    // Both threads must end before the strings are compared, as they write to them without a lock.
    a.join();
    b.join();
    EXPECT_TRUE(readFirst == first);
    EXPECT_TRUE(readSecond == second);
}

TEST(ZipReader, AMemberOutlivesItsReader) {
    test::ScopedTempFolder folder;
    test::WriteFile("a.zip", test::BuildZip({test::DeflatedEntry("m", "still readable")}));
    // Declared outside the block, so that it is still held when the reader is destroyed.
    std::shared_ptr<stx::abstract_reader> member;
    {
        stx::zip::archive_reader reader("a.zip");
        member = reader.open_member("m");
    }
    EXPECT_EQ(read_all(*member), "still readable");
}

TEST(ZipReader, PasswordProblemsAreClearErrors) {
    test::ScopedTempFolder folder;
    test::WriteFile("a.zip", test::BuildZip({test::Encrypted(test::DeflatedEntry("secret", "text"), password),
                                             test::DeflatedEntry("plain", "text")}));
    stx::zip::archive_reader reader("a.zip");
    // The header carries one check byte, which about 1 in 256 wrong passwords would match. The
    // helper's header bytes are fixed, so this password gives the same outcome on every run.
    EXPECT_EQ(critical_message([&] { reader.open_member("secret", "wrong password"); }),
              "stx::zip::archive_reader wrong password for member \"secret\"");
    EXPECT_EQ(critical_message([&] { reader.open_member("secret"); }),
              "stx::zip::archive_reader member \"secret\" needs a password");
    // With a password every entry is decrypted, so a plain entry does not pass.
    EXPECT_NE(critical_message([&] { reader.open_member("plain", password.c_str()); }), "<no exception>");
    // None of these left a member open.
    EXPECT_NE(reader.open_member("secret", password.c_str()), nullptr);
}

TEST(ZipReader, DamagedEntriesGiveClearErrors) {
    const std::string plain = test::SampleText(5000);
    struct Row {
        const char* label;
        test::RawEntry entry;
        const char* openError; // null when opening succeeds
        const char* readError; // null: the read throws past_end_exception
    };
    test::RawEntry absurd = test::DeflatedEntry("m", plain);
    // About 4 GB from a few kilobytes of data must be refused on opening, before a caller sizes a
    // buffer by it.
    absurd.uncompressedSize = 0xfffffff0u;
    test::RawEntry beyondRatio = test::DeflatedEntry("m", plain);
    // Deflate can expand data by at most about 1032 to 1, so a factor of 1100 is just out of
    // reach.
    beyondRatio.uncompressedSize = static_cast<uint32_t>(beyondRatio.stored.size() * 1100);
    test::RawEntry storedMismatch = test::StoredEntry("m", plain);
    // A stored entry needs equal sizes; here 5000 bytes lie in the archive and 6000 are stated.
    storedMismatch.uncompressedSize = 6000;
    test::RawEntry statesMore = test::DeflatedEntry("m", plain);
    // The same 6000 is believable for deflated data, so opening succeeds and the read runs out
    // after 5000 bytes.
    statesMore.uncompressedSize = 6000;
    test::RawEntry badCrc = test::DeflatedEntry("m", plain);
    // One flipped bit leaves the data readable; the mismatch can only appear once the whole text
    // has been decoded.
    badCrc.crc ^= 1;
    test::RawEntry badData = test::DeflatedEntry("m", plain);
    // The low three bits of 0xff announce a final block of the reserved type 3, which inflate
    // rejects at once.
    badData.stored[0] = static_cast<char>(0xff);

    const Row cases[] = {
        {"absurd size", absurd, "stx::zip::archive_reader member \"m\" states an impossible size", nullptr},
        {"beyond deflate's ratio", beyondRatio,
         "stx::zip::archive_reader member \"m\" states an impossible size", nullptr},
        {"stored sizes disagree", storedMismatch,
         "stx::zip::archive_reader member \"m\" states an impossible size", nullptr},
        {"stream shorter than stated", statesMore, nullptr, nullptr},
        {"wrong CRC", badCrc, nullptr, "stx::zip::archive_reader member \"m\" does not match its CRC"},
        {"corrupt deflate data", badData, nullptr, "stx::zip::archive_reader unzReadCurrentFile error"},
    };
    for (const Row& row : cases) {
        test::ScopedTempFolder folder;
        test::WriteFile("a.zip", test::BuildZip({row.entry}));
        stx::zip::archive_reader reader("a.zip");
        // Damage does not keep an entry out of the index; it appears on opening or reading.
        ASSERT_TRUE(reader.has_member("m")) << row.label;
        if (row.openError) {
            EXPECT_EQ(critical_message([&] { reader.open_member("m"); }), row.openError) << row.label;
            continue;
        }
        const auto member = reader.open_member("m");
        ASSERT_NE(member, nullptr) << row.label;
        // Sized by what the entry states, so the read goes to the stated end, where the CRC is
        // compared.
        std::string buffer(member->size(), '\0');
        if (row.readError) {
            EXPECT_EQ(critical_message([&] { member->read(buffer.data(), member->size()); }), row.readError)
                << row.label;
        } else {
            EXPECT_THROW(member->read(buffer.data(), member->size()),
                         stx::abstract_reader::past_end_exception)
                << row.label;
        }
    }
}

TEST(ZipReader, AnEntryThatRunsPastTheFileEndsItsReadsEarly) {
    test::ScopedTempFolder folder;
    const std::string plain = test::SampleText(20000);
    test::RawEntry entry = test::DeflatedEntry("m", plain);
    entry.stored.resize(entry.stored.size() / 2);
    // Without this, BuildZip would write the true halved length. 1000000 reaches beyond the end of
    // the file, while the stated 20000 plain bytes remain plausible enough to open.
    entry.statedCompressedSize = 1000000;
    test::WriteFile("a.zip", test::BuildZip({entry}));
    stx::zip::archive_reader reader("a.zip");
    const auto member = reader.open_member("m");
    ASSERT_NE(member, nullptr);
    std::string buffer(plain.size(), '\0');
    // Past its half the data runs into the central directory and then the end of the file; either
    // way the read stops with an error instead of reading outside the file.
    bool failed = false;
    try {
        // Which exception comes depends on how the bytes after the cut happen to decode, so both
        // are accepted.
        member->read(buffer.data(), static_cast<uint32_t>(buffer.size()));
    } catch (const stx::abstract_reader::past_end_exception&) {
        failed = true;
    } catch (const stx::critical_exception&) {
        failed = true;
    }
    EXPECT_TRUE(failed);
}

TEST(ZipReader, UnsupportedMethodsGiveAnEmptyResult) {
    test::ScopedTempFolder folder;
    test::RawEntry entry = test::StoredEntry("m", "data");
    // Neither 0 (stored) nor 8 (deflated). The index still lists the entry, and opening gives
    // null, not an exception.
    entry.method = 12;
    test::WriteFile("a.zip", test::BuildZip({entry}));
    stx::zip::archive_reader reader("a.zip");
    EXPECT_TRUE(reader.has_member("m"));
    EXPECT_EQ(reader.open_member("m"), nullptr);
    // Had the first attempt kept the slot, this call would throw instead of returning null.
    EXPECT_EQ(reader.open_member("m"), nullptr) << "no member stays held";
}

} // namespace
