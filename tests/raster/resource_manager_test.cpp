// The resource managers: names, use counts, the four states, deferred batches, flushes and failed loads.
#include "core/engine_globals.h"
#include "raster/resource_kind_manager.h"
#include "raster/resource_managed.h"
#include "stx/abstract_stream.h"
#include "support/resource_files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>

#include "base/engine_log.h"

namespace {

// What resources did, in order, across all of them.
std::vector<std::string>& Events() {
    // The function-local list is built on first use and shared by the resources of both managers
    // in a test, so one sequence shows their relative order. It has no lock of its own: tests that
    // use threads must not load or unload from two threads at once.
    static std::vector<std::string> events;
    return events;
}

// The names whose files were opened for a load, in order.
std::vector<std::string>& Reads() {
    static std::vector<std::string> reads;
    return reads;
}

// File layout: a 32-bit length, then that many bytes; the content "BAD" is rejected.
std::string ResourceFile(const std::string& content) {
    // The length is copied in the machine's own byte order, which matches the raw 4-byte read in
    // Load. "data" becomes a 4 followed by four characters, eight bytes in all.
    const uint32_t length = static_cast<uint32_t>(content.size());
    return std::string(reinterpret_cast<const char*>(&length), 4) + content;
}

class TestResource : public CResourceManaged {
public:
    using CResourceManaged::CResourceManaged;
    // The base part, and with it name, still exists while this body runs, so the event can carry
    // the name.
    ~TestResource() override { Events().push_back("delete " + name); }

    bool Load(std::shared_ptr<stx::abstract_reader> stream) override {
        // Recorded before any reading, so rejected and interrupted loads count as reads too, while
        // a "load" event stands for success.
        Reads().push_back(name);
        uint32_t length = 0;
        stream->read(&length, 4);
        // Storage is taken before the body is read, so a short file interrupts a half-done load.
        data_.assign(std::max<uint32_t>(length, 1), '\0');
        // At this point data_ already has its full size, so IsLoaded would answer true if the read
        // were interrupted. The caller has to unload after a failure for the truncated-file test
        // to hold.
        stream->read(data_.data(), length);
        if (data_ == "BAD") {
            data_.clear();
            engine_log << "Test content rejected " << name << std::endl;
            return false;
        }
        Events().push_back("load " + name);
        return true;
    }
    // Loaded means that data_ is not empty. Load reserves at least one byte for this reason: a
    // file of length 0 gives one zero byte and still counts as loaded.
    bool IsLoaded() override { return !data_.empty(); }
    void Unload() override {
        data_.clear();
        Events().push_back("unload " + name);
    }

private:
    std::string data_;
};

using TestManager = CResourceKindManager<TestResource>;

class ResourceManagerTest : public ::testing::Test {
protected:
    // The lists outlive each test, and TearDown itself adds "delete" events, so both must be
    // emptied here.
    void SetUp() override {
        LoadEngineGlobals();
        Events().clear();
        Reads().clear();
    }
    void TearDown() override {
        // Resources are deleted while the engine globals are still loaded; the manager's own
        // destructor runs later, after the globals are gone.
        manager_.DeleteAll();
        UnloadEngineGlobals();
    }

    // The name is written as given, while the manager asks for lower case, so callers pass
    // lower-case names.
    void AddFile(const std::string& name, const std::string& content) {
        test::WriteResourceFile(name + ".twm", ResourceFile(content));
    }
    // Drops the first 20 characters of each log line, so expected texts start after them. A line
    // shorter than 20 characters would make substr throw.
    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        std::istringstream in(test::ReadFile("Log1.txt"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.substr(20));
        return lines;
    }

    test::ScopedTempFolder folder_;
    TestManager manager_{"Mesh", "twm"};
};

TEST_F(ResourceManagerTest, NamesAreLowerCasedForTheKeyAndTheFile) {
    AddFile("art/units/knight", "mesh");
    TestResource* upper = manager_.Get("Art/Units/Knight");
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->name, "art/units/knight");
    // The second lookup finds the same entry by its key, which adds a use but no second read.
    EXPECT_EQ(manager_.Get("art/units/knight"), upper);
    EXPECT_EQ(upper->useCount, 2u);
    EXPECT_EQ(upper->timeStamp, static_cast<uint64_t>(test::ResourceFileTimeStamp));
    EXPECT_EQ(Reads(), (std::vector<std::string>{"art/units/knight"}));
    // Keys are otherwise taken as given: another separator names another resource, though the
    // file system finds the same file for it.
    TestResource* backslashed = manager_.FindOrCreate("Art\\Units\\Knight");
    ASSERT_NE(backslashed, nullptr);
    EXPECT_NE(backslashed, upper);
    EXPECT_EQ(backslashed->name, "art\\units\\knight");
}

TEST_F(ResourceManagerTest, MissingFileGivesNullAndTheUncheckedFindCreatesWithTheNextId) {
    AddFile("first", "x");
    EXPECT_EQ(manager_.Get("first")->resourceId, 1u);
    // A failed lookup leaves no entry and uses up no id: the size stays 1, and the next resource
    // added gets id 2.
    EXPECT_EQ(manager_.Get("missing"), nullptr);
    EXPECT_EQ(manager_.FindOrCreate("missing"), nullptr);
    EXPECT_EQ(manager_.Size(), 1u);
    TestResource* added = manager_.FindOrAdd("Missing");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->resourceId, 2u);
    EXPECT_EQ(added->useCount, 0u);
    EXPECT_FALSE(added->IsLoaded());
    EXPECT_EQ(manager_.FindOrAdd("missing"), added);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(ResourceManagerTest, UseCountsMoveTheResourceThroughItsFourStates) {
    AddFile("rock", "data");
    TestResource* rock = manager_.Get("rock");
    manager_.Get("rock");
    manager_.Release(rock);
    EXPECT_EQ(rock->useCount, 1u);
    EXPECT_TRUE(rock->IsLoaded());
    manager_.Release(rock);
    EXPECT_EQ(rock->useCount, 0u);
    EXPECT_TRUE(rock->IsLoaded()); // unused, loaded: waits for the flush
    manager_.Flush();
    EXPECT_FALSE(rock->IsLoaded());
    // A release at count 0 must leave it at 0, and the flush after it must not unload a second
    // time.
    manager_.Release(rock);
    EXPECT_EQ(rock->useCount, 0u);
    manager_.Flush();
    EXPECT_EQ(Events(), (std::vector<std::string>{"load rock", "unload rock"}));
}

TEST_F(ResourceManagerTest, TakenAgainBeforeTheFlushIsNeitherUnloadedNorReadAgain) {
    AddFile("tree", "data");
    TestResource* tree = manager_.Get("tree");
    manager_.Release(tree);
    // AddRef answers false here because nothing is left to wait for: the data is still in memory.
    // It answers true for a resource whose load is deferred, as the pending test shows.
    EXPECT_FALSE(manager_.AddRef(tree));
    manager_.Flush();
    EXPECT_TRUE(tree->IsLoaded());
    EXPECT_EQ(Reads().size(), 1u);
    EXPECT_FALSE(manager_.AddRef(nullptr));
    manager_.Release(nullptr);
}

TEST_F(ResourceManagerTest, DeferredBatchLoadsNothingUntilTheFlush) {
    manager_.SetDeferred(true);
    std::vector<TestResource*> taken;
    for (int i = 0; i < 10; ++i) {
        AddFile("unit" + std::to_string(i), "body");
        taken.push_back(manager_.Get("unit" + std::to_string(i)));
    }
    for (TestResource* resource : taken) {
        ASSERT_NE(resource, nullptr);
        EXPECT_EQ(resource->useCount, 1u);
        EXPECT_FALSE(resource->IsLoaded());
    }
    EXPECT_TRUE(Reads().empty());
    manager_.Flush();
    EXPECT_FALSE(manager_.IsDeferred());
    for (TestResource* resource : taken)
        EXPECT_TRUE(resource->IsLoaded());
    EXPECT_EQ(Reads().size(), 10u);
}

TEST_F(ResourceManagerTest, PendingResourceReleasedBeforeTheFlushIsNeverRead) {
    AddFile("banner", "cloth");
    manager_.SetDeferred(true);
    TestResource* banner = manager_.Get("banner");
    EXPECT_TRUE(manager_.AddRef(banner));
    EXPECT_EQ(banner->useCount, 2u);
    // Both uses have to go, the one from Get and the one from AddRef, before the flush may pass
    // over the resource.
    manager_.Release(banner);
    manager_.Release(banner);
    manager_.Flush();
    EXPECT_FALSE(banner->IsLoaded());
    EXPECT_TRUE(Reads().empty());
    EXPECT_TRUE(Events().empty());
}

TEST_F(ResourceManagerTest, FlushUnloadsTheUnusedBeforeItLoadsTheWaiting) {
    AddFile("new", "n");
    AddFile("old", "o");
    manager_.SetDeferred(true);
    TestResource* fresh = manager_.Get("new");
    // Ending the deferral by hand does not load what already waits, so "new" stays pending while
    // "old" loads at once.
    manager_.SetDeferred(false);
    TestResource* old = manager_.Get("old");
    manager_.Release(old);
    // Removes the "load old" event, leaving just what the flush does.
    Events().clear();
    manager_.Flush();
    EXPECT_EQ(Events(), (std::vector<std::string>{"unload old", "load new"}));
    EXPECT_TRUE(fresh->IsLoaded());
}

TEST_F(ResourceManagerTest, RejectedFileIsRetriedWithOneLineAtEveryFlushWhileUsed) {
    AddFile("broken", "BAD");
    TestResource* broken = manager_.Get("broken");
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->IsLoaded());
    EXPECT_EQ(broken->useCount, 1u);
    manager_.Flush();
    manager_.Flush();
    manager_.Release(broken);
    manager_.Flush();
    const std::vector<std::string> rejected = {"Test content rejected broken",
                                               "Mesh File Load Error \"broken\""};
    std::vector<std::string> expected;
    // Three attempts are logged: one by Get and one by each of the first two flushes. The last
    // flush comes after the release and tries nothing.
    for (int attempt = 0; attempt < 3; ++attempt)
        expected.insert(expected.end(), rejected.begin(), rejected.end());
    EXPECT_EQ(LogLines(), expected);
}

TEST_F(ResourceManagerTest, FileThatVanishedAfterTheCheckFailsItsLoad) {
    AddFile("gone", "x");
    // FindOrCreate checks for the file but takes no use and loads nothing, which leaves a gap for
    // removing the file before AddRef reads it.
    TestResource* gone = manager_.FindOrCreate("gone");
    std::filesystem::remove("gone.twm");
    EXPECT_FALSE(manager_.AddRef(gone));
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Mesh File Load Error \"gone\""}));
    EXPECT_EQ(gone->timeStamp, 0u);
}

TEST_F(ResourceManagerTest, TruncatedFileFailsTheLoadWithoutThrowingOnAnyThread) {
    // The header promises 11 bytes, but the cut at 7 leaves the 4-byte length and three bytes of
    // body.
    test::WriteResourceFile("short.twm", ResourceFile("a long body").substr(0, 7));
    TestResource* truncated = nullptr;
    // Starts as true so that the false checked below must come from AddRef.
    bool result = true;
    // On the step worker an escaping exception would end the process.
    std::thread([&] { result = manager_.AddRef(truncated = manager_.FindOrCreate("short")); }).join();
    EXPECT_FALSE(result);
    ASSERT_NE(truncated, nullptr);
    EXPECT_FALSE(truncated->IsLoaded());
    EXPECT_EQ(truncated->useCount, 1u);
    EXPECT_NO_THROW(manager_.Flush());
    // One line comes from AddRef and one from the flush. The use taken by the failed AddRef
    // remains, which keeps the resource due for another try.
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"Mesh File Load Error \"short\"", "Mesh File Load Error \"short\""}));
    // The file is repaired: the next flush loads it.
    AddFile("short", "now whole");
    manager_.Flush();
    EXPECT_TRUE(truncated->IsLoaded());
}

TEST_F(ResourceManagerTest, IdsCountPerManagerAndDeleteAllDeletesEveryResource) {
    TestManager other{"Animation", "twa"};
    AddFile("a", "1");
    test::WriteResourceFile("b.twa", ResourceFile("2"));
    EXPECT_EQ(manager_.Get("a")->resourceId, 1u);
    EXPECT_EQ(manager_.FindOrAdd("c")->resourceId, 2u);
    EXPECT_EQ(other.Get("b")->resourceId, 1u);
    other.DeleteAll();
    EXPECT_EQ(other.Size(), 0u);
    manager_.DeleteAll();
    // DeleteAll does not restart the ids: "a" and "c" had 1 and 2, so the new "a" gets 3.
    EXPECT_EQ(manager_.FindOrAdd("a")->resourceId, 3u);
    std::vector<std::string> deletes;
    for (const std::string& event : Events())
        if (event.rfind("delete", 0) == 0) deletes.push_back(event);
    EXPECT_EQ(deletes, (std::vector<std::string>{"delete b", "delete a", "delete c"}));
}

TEST_F(ResourceManagerTest, UsersOnTwoThreadsKeepTheCountExact) {
    AddFile("shared", "x");
    TestResource* shared = manager_.Get("shared");
    // The use taken by Get is held throughout, so the count moves between 1 and 3 and never
    // reaches 0. A lost update on either thread would show in the final count.
    auto churn = [&] {
        for (int i = 0; i < 2000; ++i) {
            manager_.AddRef(shared);
            manager_.Release(shared);
        }
    };
    std::thread worker(churn);
    churn();
    worker.join();
    EXPECT_EQ(shared->useCount, 1u);
    EXPECT_EQ(Reads().size(), 1u);
}

} // namespace
