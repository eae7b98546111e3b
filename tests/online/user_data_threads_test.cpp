// The three stores used from two threads at once, as the interface state on the main thread and the
// main state on the step worker use them; run under ThreadSanitizer in the tsan preset.
#include "online/online_user_state.h"
#include "online/user_script_functions.h"
#include "online_test_support.h"
#include "userdata/local_saved_data.h"
#include "userdata/server_value_cache.h"
#include "userdata/user_folder.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <thread>

namespace {

// Runs the same script functions from two Lua states on two threads, so that the stores behind
// them are what the threads share. The constructor prepares both states before the second thread
// starts, and from then until the join each thread keeps to its own state, as a Lua state must not
// be used by two threads at once. ThreadSanitizer reports races during the run, and the values
// read at the end show that the worker's last writes arrived.
class UserDataThreadsTest : public online_test::UserDataTest {
protected:
    UserDataThreadsTest() {
        *user_folder = UserFolder();
        std::filesystem::create_directories(folder.path() / "VEZADA" / "Remote");
        server_values.destroy();
        server_values.create();
        LuaSetUp_User(state, true);
        state.RegisterGlobalFunction("Server_GetValue", &Server_GetValue);
        local_saved_data::register_script_functions(state);
        worker.Open();
        LuaSetUp_User(worker, false);
        worker.RegisterGlobalFunction("Server_GetValue", &Server_GetValue);
        local_saved_data::register_script_functions(worker);
    }

    LuaState worker;
};

// Every change is written through to SQLite, which syncs each write: a few rounds keep the test short.
constexpr int rounds = 12;

// Both threads write to the Shared group, and the worker replaces it as a whole, so what it holds
// at the end depends on timing and is not checked.
TEST_F(UserDataThreadsTest, TheMainThreadAndTheStepWorkerShareTheStores) {
    ASSERT_TRUE(local_saved_data_store->load(UserFolder()));
    ASSERT_EQ(Run("return User_LoginLocal(1)"), "true");
    const char* const workerChunk = "for i = 1, 4 do "
                                    "  User_SetValue('Worker', i) User_SetValue('Shared.*', {w = i}) "
                                    "  User_GetValue('Main') User_GetValue('Shared.*') Server_GetValue('x') "
                                    "  set_local_saved_data('WorkerKey', i) get_local_saved_data('MainKey') "
                                    "  User_GetOnlineValue(1) User_GetEmail() "
                                    "end";
    std::thread stepWorker([&] {
        for (int round = 0; round < rounds; ++round)
            ASSERT_EQ(worker.DoString(workerChunk, "worker.fus"), 0);
    });
    for (int round = 0; round < rounds; ++round) {
        // With twelve rounds the condition at the end holds in round 0 alone, so the user logs in
        // again once while the worker may be writing.
        ASSERT_EQ(Run("for i = 1, 4 do "
                      "  User_SetValue('Main', i) User_SetValue('Shared.m', i) User_GetValue('Worker') "
                      "  Server_GetValue('y') set_local_saved_data('MainKey', i) "
                      "  get_local_saved_data('WorkerKey') User_SetEmail('e' .. i) "
                      "end "
                      "if math.mod(" +
                      std::to_string(round) + ", 50) == 0 then User_LoginLocal(1) end"),
                  "");
        local_saved_data_store->save_if_changed();
        // The guard lasts to the end of the round and covers the write to connected.
        std::lock_guard<std::mutex> guard(online_user_state->lock);
        online_user_state->connected = round % 2 == 0;
    }
    stepWorker.join();
    local_saved_data_store->save();
    // Both of the worker's keys end at 4, the last value of its inner loop.
    EXPECT_EQ(Run("return User_GetValue('Worker'), get_local_saved_data('WorkerKey')"), "4, 4");
}

} // namespace
