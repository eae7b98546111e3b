// Millions of tables and strings made and dropped through the API while the collector runs: the
// byte estimate must come back to where it started, and the sanitizers must stay quiet.
#include "script_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int callsPerRound = 2000;
constexpr int tablesPerCall = 1000;

uint32_t made = 0;
std::vector<CLuaObjectRef>* holders = nullptr;

// Makes tablesPerCall tables: each holds a fresh string under a fresh key and links to the one
// before, so chains and cycles of garbage form; one in a thousand is kept by a holder.
int Churn(LuaState* L) {
    L->PushNewTable();
    for (int i = 0; i < tablesPerCall; ++i) {
        ++made;
        L->PushNewTable();
        std::string text = "value " + std::to_string(made);
        L->PushStdString(text);
        L->SetField(-2, ("key" + std::to_string(made % 4096)).c_str());
        L->PushValue(-2); // the previous table, or the chain's head
        L->SetField(-2, "previous");
        if (made % 7 == 0) { // a cycle back to the head
            L->PushValue(1);
            L->SetField(-2, "head");
        }
        if (made % 1000 == 0) holders->push_back(L->MakeRef(-1));
        L->SetTopIndex(1);
    }
    return 0;
}

TEST(LuaStressTest, ChurningTablesAndStringsReturnsTheEstimateToItsStart) {
    test::OpenedState s;
    std::vector<CLuaObjectRef> kept;
    holders = &kept;
    s.state.RegisterGlobalFunction("churn", Churn);
    s.global().Collect();
    const uint32_t start = s.global().AllocatedBytes();
    const uint32_t tablesAtStart = s.global().TableCount();
    uint32_t highest = 0;
    for (int call = 0; call < callsPerRound; ++call) {
        s.state.GetGlobal("churn");
        ASSERT_EQ(s.state.CallFunction(0), 0);
        highest = std::max(highest, s.global().AllocatedBytes());
        if (call == callsPerRound / 2) kept.clear(); // the first half's holders go away mid-run
    }
    EXPECT_EQ(made, static_cast<uint32_t>(callsPerRound * tablesPerCall));
    // The collector kept the live set bounded: well below what was made.
    EXPECT_LT(highest, 16u * 1024 * 1024);
    EXPECT_GT(s.global().CollectThreshold(), 0u);
    kept.clear();
    s.global().Collect();
    EXPECT_EQ(s.global().AllocatedBytes(), start);
    EXPECT_EQ(s.global().HandleCount(), 0u);
    EXPECT_EQ(s.global().TableCount(), tablesAtStart);
    holders = nullptr;
}

} // namespace
