// An object's use of a template's resource: taken with the load it may start, dropped when the load
// fails, kept for a resource still loaded from an earlier use, and given back never below 0.
#include "objects/resource_uses.h"

#include "core/engine_globals.h"
#include "support/log_lines.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// A resource without a file: loading it fails; `loaded` stands for data an earlier use loaded.
class Resource : public CResourceManaged {
public:
    using CResourceManaged::CResourceManaged;
    bool Load(std::shared_ptr<stx::abstract_reader>) override { return false; }
    bool IsLoaded() override { return loaded; }
    void Unload() override { loaded = false; }
    bool loaded = false;
};

class ResourceUsesTest : public ::testing::Test {
protected:
    void SetUp() override { LoadEngineGlobals(); }
    void TearDown() override { UnloadEngineGlobals(); }

    CResourceManager manager{"Mesh", "msh"};

private:
    test::ScopedTempFolder folder_;
};

TEST_F(ResourceUsesTest, ATakenUseKeepsTheResourceUnlessItCannotBeLoaded) {
    const struct {
        const char* name;
        bool deferred, loaded;
        bool kept;
        uint32_t uses;
    } cases[] = {
        {"deferred: the load waits for the flush", true, false, true, 1},
        {"released, not yet flushed: still loaded", false, true, true, 1},
        {"the load fails: the use is given back", false, false, false, 0},
    };
    for (const auto& c : cases) {
        Resource resource(1, "missing");
        resource.loaded = c.loaded;
        manager.SetDeferred(c.deferred);
        Resource* slot = &resource;
        TakeResourceUse(manager, slot);
        EXPECT_EQ(slot != nullptr, c.kept) << c.name;
        EXPECT_EQ(resource.useCount, c.uses) << c.name;
        GiveResourceUse(manager, slot);
        EXPECT_EQ(resource.useCount, 0u) << c.name;
    }
    EXPECT_EQ(test::LogCount("Mesh File Load Error \"missing\""), 1u);
}

TEST_F(ResourceUsesTest, ListsDropWhatFailsAndSettleANegativeDefaultOnTheFirstKept) {
    Resource broken(1, "broken"), body(2, "body"), spare(3, "spare");
    body.loaded = spare.loaded = true;
    std::map<int32_t, Resource*> list{{-4, &broken}, {2, &body}, {9, &spare}, {11, nullptr}};
    int32_t defaultIndex = -1;
    std::vector<Resource*> first, second;
    TakeResourceUses(manager, list, defaultIndex, first);
    EXPECT_EQ(list[-4], nullptr);
    EXPECT_EQ(defaultIndex, 2) << "the first index still holding a resource";
    EXPECT_EQ(broken.useCount, 0u);
    EXPECT_EQ(first, (std::vector<Resource*>{&body, &spare}));
    int32_t chosen = 9;
    TakeResourceUses(manager, list, chosen, second);
    EXPECT_EQ(chosen, 9) << "a default already set stays";
    EXPECT_EQ(body.useCount, 2u);
    // The list changes before the uses go back: exactly what was taken is given back.
    list[2] = &spare;
    GiveResourceUses(manager, first);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(body.useCount, 1u);
    EXPECT_EQ(spare.useCount, 1u);
    GiveResourceUses(manager, second);
    GiveResourceUses(manager, second);
    EXPECT_EQ(body.useCount, 0u);
    EXPECT_EQ(spare.useCount, 0u);
}

} // namespace
