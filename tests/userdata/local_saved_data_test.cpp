// The local saved data: its file byte for byte, where it loads from, parse errors and the exit they
// cause, typed reads with their defaults, refused keys and texts, saving, and the script functions.
#include "base/process_exit.h"
#include "online/online_test_support.h"
#include "userdata/local_saved_data.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <random>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Drives a typed key and value store through its life: load from a folder, set and get, save,
// shutdown, and a second start with a fresh store on the same folder. Real changes set a mark that
// a successful save clears, and a load or save that fails must leave the file on disk as it was.
// Most checks compare file bytes, log text or the mark. The text reader and writer are also run
// directly, without files, to pin error positions and to round-trip random entries.
class LocalSavedDataTest : public online_test::UserDataTest {
protected:
    // Bound while the fixture is being built, so the global store must already exist by then.
    local_saved_data& store = *local_saved_data_store;
    std::string SavedFile() const { return test::ReadFile(folder.path() / "local_saved_data"); }
};

// Writes the user folder's file: the user folder is a sub-folder, so the working folder can hold
// its own copy.
class LocalSavedDataFilesTest : public LocalSavedDataTest {
protected:
    // Runs before the test body, because saving does not create a missing user folder and would
    // fail.
    LocalSavedDataFilesTest() { std::filesystem::create_directory(folder.path() / "user"); }
    std::string User() const { return (folder.path() / "user").string(); }
    std::filesystem::path UserFile() const { return folder.path() / "user" / "local_saved_data"; }
};

TEST_F(LocalSavedDataFilesTest, WritesTheFileByteForByte) {
    ASSERT_TRUE(store.load(User()));
    // Nothing has changed since the load, yet save still writes a file; an empty store becomes a
    // lone self-closed root.
    ASSERT_TRUE(store.save());
    EXPECT_EQ(test::ReadFile(UserFile()), "<local_saved_data/>\n");

    // The keys go in unsorted and come out sorted, from Bloom to WindowMode, so the file does not
    // depend on the order of the calls.
    store.set_float("ShadowMapSize", 1024.0f);
    store.set_float("Half", 0.5f);
    store.set_float("Negative", -2.25f);
    store.set_bool("WindowMode", false);
    store.set_bool("Bloom", true);
    store.set_string("Name", "Tom & \"Jerry\" <3>");
    store.set_string("Empty", "");
    ASSERT_TRUE(store.save());
    // Floats take six decimals, so 0.5 becomes 0.500000, and Booleans are 1 or 0. Spaces inside a
    // text are written as character references, and an empty string gets an opening and a closing
    // tag.
    EXPECT_EQ(test::ReadFile(UserFile()), "<local_saved_data>\n"
                                          "\t<Bloom type=\"bool\">1</Bloom>\n"
                                          "\t<Empty type=\"string\"></Empty>\n"
                                          "\t<Half type=\"float\">0.500000</Half>\n"
                                          "\t<Name type=\"string\">Tom&#32;&amp;&#32;&quot;Jerry&quot;&#32;"
                                          "&lt;3&gt;</Name>\n"
                                          "\t<Negative type=\"float\">-2.250000</Negative>\n"
                                          "\t<ShadowMapSize type=\"float\">1024.000000</ShadowMapSize>\n"
                                          "\t<WindowMode type=\"bool\">0</WindowMode>\n"
                                          "</local_saved_data>\n");
    // The temporary file used for saving must be gone after a successful save.
    EXPECT_FALSE(std::filesystem::exists(UserFile().string() + ".tmp"));
}

TEST_F(LocalSavedDataFilesTest, TextsRoundTripThroughANewStart) {
    // Texts that plain XML handling could alter or refuse: line ends, blanks at the edges, markup
    // characters, and -0xZ, which is a parse error when it stands raw in a file. One literal is
    // split in two because a hex escape in C++ would otherwise swallow the letter e that follows
    // it.
    const std::vector<std::string> texts = {"a<b&c",
                                            "Tom & Jerry",
                                            "say \"hi\"",
                                            "line one\nline two",
                                            "\r\n",
                                            "\ttabbed\t",
                                            "  two  blanks ",
                                            "Gr\xC3\xB6\xC3\x9F"
                                            "e \xE2\x82\xAC",
                                            "-0xZ",
                                            "&0x",
                                            "x &amp; y",
                                            " ",
                                            "1e5",
                                            "?> ]]> </x>",
                                            "'apos'"};
    ASSERT_TRUE(store.load(User()));
    for (size_t i = 0; i < texts.size(); ++i)
        ASSERT_TRUE(store.set_string("text" + std::to_string(i), texts[i])) << i;
    ASSERT_TRUE(store.save());
    const std::string written = test::ReadFile(UserFile());

    // A second store knows nothing but what the file holds, so a match proves the trip through the
    // disk.
    local_saved_data fresh;
    ASSERT_TRUE(fresh.load(User()));
    for (size_t i = 0; i < texts.size(); ++i) {
        bool b;
        float f;
        std::string text;
        EXPECT_EQ(fresh.get_value("text" + std::to_string(i), b, f, text), local_saved_data::type_string);
        EXPECT_EQ(text, texts[i]) << i;
    }
    ASSERT_TRUE(fresh.save());
    // Saving what was just read gives the same bytes, so repeated starts do not make the escaping
    // grow.
    EXPECT_EQ(test::ReadFile(UserFile()), written);
}

TEST_F(LocalSavedDataFilesTest, LoadsFromTheUserFolderThenTheWorkingFolder) {
    // The user folder has no file yet, so the load falls back to this one.
    test::WriteFile(folder.path() / "local_saved_data",
                    "<local_saved_data><From type=\"string\">working</From></local_saved_data>");
    ASSERT_TRUE(store.load(User()));
    bool b;
    float f;
    std::string from;
    EXPECT_EQ(store.get_value("From", b, f, from), local_saved_data::type_string);
    EXPECT_EQ(from, "working");
    // Loading from the fallback does not count as a change, so by itself it causes no copy into
    // the user folder.
    EXPECT_FALSE(store.changed());
    // Saving goes to the user folder, which from now on is read first.
    store.set_bool("Saved", true);
    store.save_if_changed();
    EXPECT_FALSE(store.changed());
    // The whole store is written, including the entry that came from the working folder.
    EXPECT_THAT(test::ReadFile(UserFile()), HasSubstr("<From type=\"string\">working</From>"));
    // Now the two files disagree, which shows which of them is read first.
    test::WriteFile(UserFile(), "<local_saved_data><From type=\"string\">user</From></local_saved_data>");
    local_saved_data again;
    ASSERT_TRUE(again.load(User()));
    EXPECT_EQ(again.get_value("From", b, f, from), local_saved_data::type_string);
    EXPECT_EQ(from, "user");
    EXPECT_EQ(again.path(), User() + "\\local_saved_data");
}

TEST_F(LocalSavedDataFilesTest, NoFileStartsEmpty) {
    ASSERT_TRUE(store.load(User()));
    bool b;
    float f;
    std::string s;
    // get_value returns -1 for a key that is not there, and otherwise the type of the entry.
    EXPECT_EQ(store.get_value("Anything", b, f, s), -1);
    EXPECT_FALSE(store.changed());
    EXPECT_FALSE(std::filesystem::exists(UserFile()));
}

TEST_F(LocalSavedDataFilesTest, FileRulesWhenReading) {
    // Elements without a type, without text, with a child element or with an unknown type are
    // skipped without failing the load, as are loose text and comments.
    test::WriteFile(UserFile(), "<?xml version=\"1.0\" ?>\n"
                                "<local_saved_data>\n"
                                "  loose text\n"
                                "  <!-- a comment -->\n"
                                "  <NoType>1</NoType>\n"
                                "  <EmptyOne type=\"string\"/>\n"
                                "  <Two type=\"string\">a<b/>c</Two>\n"
                                "  <Int type=\"int\">3</Int>\n"
                                "  <WordTrue type=\"bool\">true</WordTrue>\n"
                                "  <One type=\"bool\">1</One>\n"
                                "  <Twice type=\"float\">1</Twice>\n"
                                "  <Twice type=\"string\">later</Twice>\n"
                                "  <Spaced type=\"float\"><![CDATA[ 2.5]]></Spaced>\n"
                                "</local_saved_data>\n");
    ASSERT_TRUE(store.load(User()));
    // Starts as true, so the false read from WordTrue below must have been written by the getter.
    bool b = true;
    float f = 0;
    std::string s;
    for (const char* skipped : {"NoType", "EmptyOne", "Two", "Int", "b"})
        EXPECT_EQ(store.get_value(skipped, b, f, s), -1) << skipped;
    EXPECT_TRUE(store.get_bool("WordTrue", b));
    EXPECT_FALSE(b) << "only the text 1 is true";
    EXPECT_TRUE(store.get_bool("One", b));
    EXPECT_TRUE(b);
    // The later of two elements with the same name wins, even when its type differs.
    EXPECT_EQ(store.get_value("Twice", b, f, s), local_saved_data::type_string);
    EXPECT_EQ(s, "later");
    // A blank before the number is accepted, whereas characters after it are a parse error, as the
    // bad files below show.
    EXPECT_TRUE(store.get_float("Spaced", f));
    EXPECT_EQ(f, 2.5f);
    // Skipped elements do not mark the store, so reading such a file does not cause it to be
    // rewritten.
    EXPECT_FALSE(store.changed());
}

// One row: the content of the file and a part of the message it must log.
struct BadFile {
    const char* text;
    const char* logged;
};

TEST_F(LocalSavedDataFilesTest, AFileThatDoesNotParseFailsTheLoadAndStaysUntouched) {
    // An empty file is an error about the root, unlike a missing file, which starts an empty
    // store. A float must use up its whole text, so both 1.5x and 0.5 1 are refused.
    const BadFile cases[] = {
        {"<other/>", "Error in local save data expected root <local_saved_data>"},
        {"", "Error in local save data expected root <local_saved_data>"},
        {"<local_saved_data><a type=\"float\">1.5x</a></local_saved_data>",
         "Error in local save data expected a number for float a"},
        {"<local_saved_data><a type=\"float\">0.5 1</a></local_saved_data>",
         "Error in local save data expected a number for float a"},
        {"<local_saved_data><a type=\"bool\">1</a>",
         "Error in local save data unexpected end of file inside element"},
        {"<local_saved_data a=\"x\ny\"/>", "Error in local save data unexpected end of line"},
        {"<local_saved_data><a type=\"string\">-0xZ</a></local_saved_data>",
         "Error in local save data unexpected end of file expected hex digits"},
    };
    for (const BadFile& row : cases) {
        test::WriteFile(UserFile(), row.text);
        local_saved_data fresh;
        EXPECT_FALSE(fresh.load(User())) << row.text;
        EXPECT_THAT(Log(), HasSubstr(row.logged)) << row.text;
        EXPECT_THAT(Log(),
                    HasSubstr("The local saved data file " + User() + "\\local_saved_data does not parse"));
        // Shutdown normally saves pending changes. After a failed load it must not write, or the
        // user's damaged file would be replaced and could no longer be repaired.
        fresh.shutdown();
        EXPECT_EQ(test::ReadFile(UserFile()), row.text);
    }
    // The float error points at the text.
    test::WriteFile(UserFile(), "<local_saved_data>\n\t<a type=\"float\">nope</a>\n</local_saved_data>\n");
    std::string text = test::ReadFile(UserFile());
    try {
        local_saved_data::read_text(text, "source");
        ADD_FAILURE() << "no parse error";
    } catch (const stx::parsing_exception& error) {
        EXPECT_EQ(error.line, 2u);
        EXPECT_EQ(error.column, 18u);
        EXPECT_EQ(error.source, "source");
    }
}

TEST_F(LocalSavedDataFilesTest, AnUnreadableFileFailsTheLoad) {
    // A folder under the file's name exists but cannot be read as a file, which must not be taken
    // for the harmless case of no file.
    std::filesystem::create_directory(UserFile());
    EXPECT_FALSE(store.load(User()));
    EXPECT_THAT(Log(), HasSubstr("cannot be read"));
}

// Replaces the end of the process in the test. Throwing leaves the caller without returning to it,
// as a real exit would, and carries the code out.
[[noreturn]] void ThrowExitCode(int code) {
    throw code;
}

TEST_F(LocalSavedDataFilesTest, AFailedLoadEndsTheProcessWithANonZeroStatus) {
    test::WriteFile(UserFile(), "<broken>");
    const ProcessExitHook previous = SetProcessExitHook(&ThrowExitCode);
    // Stays 0 if the call returns normally, so the check for a nonzero code also fails when no
    // exit was requested.
    int exitCode = 0;
    try {
        LoadLocalSavedDataOrEndProcess(User());
    } catch (int code) {
        exitCode = code;
    }
    // The hook is global, so it is put back before the checks; otherwise a later exit in this test
    // process would throw an int.
    SetProcessExitHook(previous);
    EXPECT_NE(exitCode, 0);
    EXPECT_THAT(Log(), HasSubstr("Quellmar cannot start: repair or remove the local saved data file"));
    EXPECT_EQ(test::ReadFile(UserFile()), "<broken>");

    std::filesystem::remove(UserFile());
    EXPECT_NO_THROW(LoadLocalSavedDataOrEndProcess(User()));
}

TEST_F(LocalSavedDataTest, TypedReadsSeeOnlyTheirType) {
    ASSERT_TRUE(store.load(UserFolder()));
    bool b = false;
    float f = 7;
    store.set_bool("Key", true);
    EXPECT_TRUE(store.get_bool("Key", b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(store.get_float("Key", f));
    EXPECT_EQ(f, 7) << "a miss leaves the out value alone";
    // Setting a key with another type replaces the entry, so the Boolean is gone and not kept
    // beside the float.
    store.set_float("Key", 1);
    EXPECT_FALSE(store.get_bool("Key", b));
    EXPECT_TRUE(store.get_float("Key", f));
    EXPECT_EQ(f, 1);
    EXPECT_FALSE(store.get_float("Missing", f));
}

TEST_F(LocalSavedDataTest, ReadersStoreTheirDefaultWhenTheKeyIsMissingOrOfAnotherType) {
    ASSERT_TRUE(store.load(UserFolder()));
    // A miss returns the default and also stores it, which is why the store is marked as changed
    // afterwards.
    EXPECT_EQ(store.get_float_or_store("MaxEffectPlay", 6), 6);
    EXPECT_TRUE(store.changed());
    float stored = 0;
    EXPECT_TRUE(store.get_float("MaxEffectPlay", stored));
    EXPECT_EQ(stored, 6);
    // Clears the mark, so that the later checks of changed() speak for the next read alone.
    store.save();

    store.set_float("MaxEffectPlay", 3);
    store.save();
    EXPECT_EQ(store.get_float_or_store("MaxEffectPlay", 6), 3);
    EXPECT_FALSE(store.changed()) << "a present value is only read";

    // The float 1 is not converted to true. It counts as an entry of another type, so the default
    // false is returned and takes its place.
    store.set_float("ManuallyPositionMouse", 1);
    store.save();
    EXPECT_FALSE(store.get_bool_or_store("ManuallyPositionMouse", false));
    EXPECT_TRUE(store.changed());
    bool b = true;
    EXPECT_TRUE(store.get_bool("ManuallyPositionMouse", b));
    EXPECT_FALSE(b);
}

TEST_F(LocalSavedDataTest, OnlyRealChangesMarkTheStore) {
    ASSERT_TRUE(store.load(UserFolder()));
    store.set_bool("B", false);
    EXPECT_TRUE(store.changed()) << "a new entry";
    // The steps build on one another and must run in this order. marks is the state after the
    // step, so a save expects false. A change of type alone counts: going from the float 1 to the
    // string 1 marks the store.
    const struct {
        std::function<void()> change;
        bool marks;
    } steps[] = {
        {[&] { store.save(); }, false},
        {[&] { store.set_bool("B", false); }, false},
        {[&] { store.set_bool("B", true); }, true},
        {[&] { store.save(); }, false},
        {[&] { store.set_float("B", 1); }, true},
        {[&] { store.save(); }, false},
        {[&] { store.set_float("B", 1); }, false},
        {[&] { store.set_string("B", "1"); }, true},
        {[&] { store.save(); }, false},
        {[&] { store.set_string("B", "1"); }, false},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        steps[i].change();
        EXPECT_EQ(store.changed(), steps[i].marks) << "step " << i;
    }
}

TEST_F(LocalSavedDataTest, SettersRefuseKeysAndTextsTheFileCannotHold) {
    ASSERT_TRUE(store.load(UserFolder()));
    // A key starts with an ASCII letter or an underscore and goes on with letters, digits and
    // underscores, since it becomes an element name in the file.
    for (const char* key :
         {"", "two words", "1leading", "a<b", "a-b", "a:b", "a.b", "\xC3\xA4", "new\nline"}) {
        EXPECT_FALSE(store.set_bool(key, true)) << key;
        EXPECT_FALSE(store.set_float(key, 1)) << key;
        EXPECT_FALSE(store.set_string(key, "x")) << key;
    }
    for (const char* key : {"a", "_under", "Key_2", "ScreenResolutionX"})
        EXPECT_TRUE(store.set_bool(key, true)) << key;
    // Control characters, and bytes that do not form a character XML allows. The first text needs
    // its explicit length of 8, because the constructor would otherwise stop at the NUL.
    const std::string badTexts[] = {std::string("nul\0byte", 8),
                                    "bell\x07",
                                    "\x1B[0m",
                                    "\xC3",
                                    "\xC0\xAF",
                                    "\xED\xA0\x80",
                                    "\xEF\xBF\xBE",
                                    "\xF4\x90\x80\x80"};
    for (const std::string& text : badTexts)
        EXPECT_FALSE(store.set_string("Text", text)) << text;
    bool b;
    float f;
    std::string s;
    // A refused text leaves no entry behind, not even an empty one.
    EXPECT_EQ(store.get_value("Text", b, f, s), -1);
    EXPECT_THAT(Log(), HasSubstr("Local saved data refused the key \"two words\""));
    // The line break in the key is logged as an escape, so it cannot split the log line.
    EXPECT_THAT(Log(), HasSubstr("Local saved data refused the key \"new\\x0Aline\""));
    EXPECT_THAT(Log(), HasSubstr("Local saved data refused the string for \"Text\""));
    // After all the refusals the store must still produce a file that loads.
    ASSERT_TRUE(store.save());
    local_saved_data fresh;
    EXPECT_TRUE(fresh.load(UserFolder()));
}

TEST_F(LocalSavedDataTest, AFailedSaveKeepsTheChangesAndIsLogged) {
    const std::string user = (folder.path() / "not_yet").string();
    // The folder does not exist, which for loading is the same as having no file. Saving into it
    // then fails.
    ASSERT_TRUE(store.load(user));
    store.set_string("Keep", "me");
    EXPECT_FALSE(store.save());
    // A second failing attempt: the mark stays set, so the data is not lost, but the message must
    // not be repeated.
    store.save_if_changed();
    EXPECT_TRUE(store.changed());
    const std::string log = Log();
    const std::string line = "Could not save the local saved data to " + user + "\\local_saved_data";
    EXPECT_THAT(log, HasSubstr(line));
    // The first and the last match are at the same place, so the line occurs once.
    EXPECT_EQ(log.find(line), log.rfind(line)) << "logged once while it keeps failing";

    std::filesystem::create_directory(user);
    // With the folder in place the same pending change is saved without being set again, and the
    // recovery is logged.
    store.save_if_changed();
    EXPECT_FALSE(store.changed());
    EXPECT_THAT(test::ReadFile(folder.path() / "not_yet" / "local_saved_data"), HasSubstr(">me</Keep>"));
    EXPECT_THAT(Log(), HasSubstr("Saved the local saved data to " + user + "\\local_saved_data again"));
}

// Saving writes a temporary file and then renames it over the real one, so a failure while writing
// cannot damage what was saved before.
TEST_F(LocalSavedDataTest, AFailedSaveLeavesTheOldFileWhole) {
    ASSERT_TRUE(store.load(UserFolder()));
    store.set_string("Old", "value");
    ASSERT_TRUE(store.save());
    const std::string before = SavedFile();
    // A folder where the temporary file would go makes the write fail before any rename.
    std::filesystem::create_directory(folder.path() / "local_saved_data.tmp");
    store.set_string("New", "value");
    EXPECT_FALSE(store.save());
    EXPECT_EQ(SavedFile(), before);
    EXPECT_TRUE(store.changed());
}

TEST_F(LocalSavedDataTest, ShutdownSavesPendingChangesAndForgets) {
    ASSERT_TRUE(store.load(UserFolder()));
    store.set_float("Late", 2);
    // Writes first and then clears both the entries and the path, which is why the reads below
    // find nothing.
    store.shutdown();
    EXPECT_THAT(SavedFile(), HasSubstr("<Late type=\"float\">2.000000</Late>"));
    float f;
    EXPECT_FALSE(store.get_float("Late", f));
    EXPECT_EQ(store.path(), "");
}

TEST_F(LocalSavedDataTest, ScriptFunctions) {
    ASSERT_TRUE(store.load(UserFolder()));
    local_saved_data::register_script_functions(state);
    // The rows share one store and run in order. Setting nil or a table is passed over without an
    // error, so the fourth row still reads the text stored by the third.
    const struct {
        const char* chunk;
        const char* result;
    } rows[] = {
        {"set_local_saved_data('Volume', 0.5) return get_local_saved_data('Volume')", "0.5"},
        {"set_local_saved_data('Flag', true) set_local_saved_data('Flag', 1) return "
         "get_local_saved_data('Flag')",
         "1"},
        {"set_local_saved_data('Name', 'a\\nb') return get_local_saved_data('Name')", "'a\nb'"},
        {"set_local_saved_data('Name', nil) set_local_saved_data('Name', {}) return "
         "get_local_saved_data('Name')",
         "'a\nb'"},
        {"return get_local_saved_data('Missing')", "nil"},
        {"set_local_saved_data('bad key', 1) return get_local_saved_data('bad key')", "nil"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Run(row.chunk), row.result) << row.chunk;
    bool b;
    EXPECT_FALSE(store.get_bool("Flag", b)) << "the Boolean getter reports a float entry as missing";
    // Setting from a script changes the store in memory; the file gets the value with the next
    // save.
    EXPECT_THAT(SavedFile(), Not(HasSubstr("Volume")));
    store.save();
    EXPECT_THAT(SavedFile(), HasSubstr("\t<Volume type=\"float\">0.500000</Volume>\n"));

    // A wrong argument count or a key that is not a string raises a script error, unlike a badly
    // formed key or an unsupported value, which the rows above pass over.
    const struct {
        const char* chunk;
        const char* error;
    } errors[] = {
        {"get_local_saved_data()", "Incorrect number of paramters wanted 1 got 0"},
        {"get_local_saved_data('a', 'b')", "Incorrect number of paramters wanted 1 got 2"},
        {"set_local_saved_data('a')", "Incorrect number of paramters wanted 2 got 1"},
        {"get_local_saved_data(5)", "Paramter 1 incorrect type wanted String got Number"},
        {"set_local_saved_data(true, 1)", "Paramter 1 incorrect type wanted String got Boolean"},
    };
    for (const auto& row : errors)
        EXPECT_THAT(Run(row.chunk), HasSubstr(row.error)) << row.chunk;
}

TEST_F(LocalSavedDataTest, SavedTextReadsBackTheSameEntries) {
    // Seeded random entries of every type, with keys and texts drawn from awkward characters.
    std::mt19937 random(19);
    // Joined at random, the pieces also form sequences that span two of them, such as a minus
    // followed by 0x.
    const std::string pieces[] = {" ",    "  ",       "\n",           "\r",    "\t",  "&",  "<", ">",
                                  "\"",   "'",        "0x",           "-0x",   "0",   "x",  "-", "1.5",
                                  "word", "\xC3\xB6", "\xE2\x82\xAC", "&amp;", "]]>", "?>", "_", ";"};
    for (int round = 0; round < 200; ++round) {
        local_saved_data::entry_map entries;
        // Zero entries are possible too, so the lone root element is read back as well.
        const int count = static_cast<int>(random() % 6);
        for (int i = 0; i < count; ++i) {
            local_saved_data::entry value;
            // The fields are filled whatever the type is, so stray values in the fields that do
            // not match it must not upset the writing.
            value.type = static_cast<int32_t>(random() % 3);
            value.bool_value = random() % 2;
            // Gives multiples of 1/64 from -156.25 to 156.25. One step is 0.015625, which fits in
            // the six decimals of the file, so the values must come back exactly equal.
            value.float_value = static_cast<float>(static_cast<int32_t>(random() % 20001) - 10000) / 64.0f;
            const int length = static_cast<int>(random() % 8);
            for (int k = 0; k < length; ++k)
                value.string_value += pieces[random() % std::size(pieces)];
            entries["k" + std::to_string(i)] = value;
        }
        std::string text = local_saved_data::write_text(entries);
        // Copied before the text is handed to the reader, so that a failure message shows what was
        // written.
        const std::string written = text;
        const local_saved_data::entry_map read = local_saved_data::read_text(text, "round");
        for (const auto& [key, value] : entries) {
            // The empty string has no text node, and the file format skips elements without one.
            const bool emptyString =
                value.type == local_saved_data::type_string && value.string_value.empty();
            ASSERT_EQ(read.count(key), emptyString ? 0u : 1u) << written;
            if (emptyString) continue;
            const local_saved_data::entry& back = read.at(key);
            ASSERT_EQ(back.type, value.type) << written;
            // The file holds the value of the entry's own type alone, so the other fields are not
            // compared.
            switch (value.type) {
            case local_saved_data::type_bool:
                EXPECT_EQ(back.bool_value, value.bool_value);
                break;
            case local_saved_data::type_float:
                EXPECT_EQ(back.float_value, value.float_value);
                break;
            default:
                EXPECT_EQ(back.string_value, value.string_value) << written;
            }
        }
    }
}

} // namespace
