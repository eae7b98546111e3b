// One engine instance of the lockstep soak.
#include "soak_instance.h"

#include "base/engine_settings.h"
#include "bindings/script_value_classes.h"
#include "core/engine_defaults.h"
#include "core/engine_globals.h"
#include "core/engine_script_functions.h"
#include "core/script_error_report.h"
#include "core/script_random.h"
#include "map/g_ai_map_script.h"
#include "online/conline.h"
#include "scenario/g_player.h"
#include "scenario/g_scenario.h"
#include "scenario/script_triggers.h"
#include "script/state.h"
#include "support/scripted_world.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace {

// Two sides raid each other's stores every few steps; the players' orders arrive as the Order signal.
const std::string WorldScript = std::string(test::ScriptedWorldTriggers) +
                                "CallBack.Order = function(target, resource, amount)\n"
                                "  AddResource(target, resource, amount - Random(5))\n"
                                "end\n";

using Clock = std::chrono::steady_clock;

bool PumpUntil(conline& client, Clock::duration wait, const std::function<bool()>& done) {
    const Clock::time_point end = Clock::now() + wait;
    while (!done()) {
        if (Clock::now() > end) return false;
        client.Update();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The step's random orders of this player: none, one or two signals to raid or supply a player.
std::vector<GInputEvent> RandomOrders(std::mt19937& random) {
    std::vector<GInputEvent> orders;
    const uint32_t count = random() % 3;
    for (uint32_t i = 0; i < count; ++i) {
        GInputEvent order(GInputEventKind::ScenarioSignal);
        order.parameters = {GEventValue("Order"), GEventValue::Number(static_cast<float>(1 + random() % 3)),
                            GEventValue::Number(static_cast<float>(1 + random() % 16)),
                            GEventValue::Number(static_cast<float>(random() % 200) / 8.0f - 12.0f)};
        orders.push_back(std::move(order));
    }
    return orders;
}

class instance {
public:
    explicit instance(const SoakInstanceOptions& options) : options_(options) {
        LoadEngineGlobals(RasterGlobal::WithoutRaster);
        InstallScriptErrorReport();
        SetDefaultSettings(false);
        QuellmarSetting& settings = *engine_settings;
        settings.triggerScriptsEnabled = true;
        settings.unitAIEnabled = true;
        settings.scriptExecutionTimeLimit = 5000;
        settings.singleThreadedStep = options.singleThreaded;
        settings.thoroughOutOfSyncCheck = true;
        state_.Open();
        LuaEngineMainState = &state_;
        RegisterTriggerClasses(state_);
        RegisterEngineGlobalFunctions(state_);
        RegisterScriptValueClasses(state_);
        LuaSetUp_Map(state_);
        LuaSetUp_Scenario(state_);
        test::RegisterScriptedWorldFunctions(state_);
        state_.RegisterGlobalFunction("Random", &LuaRandom);
        conline_settings online;
        online.peer.local_port = 0;
        online.peer.shutdown_wait_ms = 500;
        online.open_router_port = [] { return false; };
        const uint64_t userId = 100 + std::hash<std::string>{}(options.name) % 1000;
        online.user_id = [userId] { return userId; };
        client_ = std::make_unique<conline>(online);
    }
    ~instance() {
        if (scenario_) scenario_->JoinStepThread();
        RunningFrameScenario().reset();
        scenario_.reset();
        client_.reset();
        state_.Close();
        UnloadEngineGlobals();
    }

    int Run() {
        if (!client_->Login(options_.name) ||
            !PumpUntil(*client_, std::chrono::seconds(30), [&] { return client_->connected; }))
            return Fail("no login");
        if (!PumpUntil(*client_, std::chrono::seconds(60),
                       [&] { return client_->match && client_->match->state == match_launching; }))
            return Fail("no launch");
        conline_match& match = *client_->match;
        const uint32_t own = match.own_number;
        scenario_ = std::make_shared<GScenario>(own + 1, match.random_seed, state_);
        RunningFrameScenario() = scenario_;
        if (!scenario_->Triggers().RunMapScript(WorldScript)) return Fail("world script");
        match.state = match_in_game;
        std::mt19937 random(match.random_seed + 7919 * (own + 1));
        std::ofstream checksums("checksums.bin", std::ios::binary | std::ios::trunc);
        // Instances record a checksum per step number; the comparison goes by step.
        for (;;) {
            scenario_->EndStep();
            const uint32_t step = scenario_->StepCount();
            if (step >= options_.steps) break;
            const uint32_t checksum = scenario_->Step().Checksum();
            const uint32_t record[2] = {step, checksum};
            checksums.write(reinterpret_cast<const char*>(record), sizeof record);
            if (static_cast<int32_t>(step) == options_.divergeAt)
                scenario_->Player(own + 1)->resources[3] += 1.5f;
            std::vector<GInputEvent> orders = RandomOrders(random);
            client_->SubmitLocalInput(step, scenario_->Step().Checksum(), orders);
            if (!PumpUntil(*client_, std::chrono::seconds(60),
                           [&] { return !client_->match || client_->AdjustInputDelay(step); }) ||
                !client_->match)
                return Fail("match ended waiting at step " + std::to_string(step));
            if (client_->CheckSync(step)) {
                scenario_->WriteOutOfSyncDump();
                std::ofstream("out_of_sync.txt") << step << "\n";
                AwaitStop();
                return SoakOutOfSync;
            }
            for (uint32_t slot = 0; slot < 8; ++slot)
                client_->TakeInputForTurn(step, slot, scenario_->Player(slot + 1)->inputQueue);
            scenario_->ProcessInputEvents();
            scenario_->SwapSceneBuffers();
            scenario_->StartStepThread();
            client_->Update();
        }
        scenario_->JoinStepThread();
        checksums.close();
        std::ofstream("done.txt") << options_.steps << "\n";
        AwaitStop();
        return SoakFinished;
    }

private:
    // Stays in the match until every instance has finished or found the mismatch: a player who
    // leaves would end the match for the others before their own check.
    void AwaitStop() {
        PumpUntil(*client_, std::chrono::minutes(10),
                  [&] { return std::filesystem::exists(options_.stopFile); });
    }

    int Fail(const std::string& why) {
        std::ofstream("failed.txt") << why << "\n";
        std::fprintf(stderr, "%s: %s\n", options_.name.c_str(), why.c_str());
        return SoakFailed;
    }

    SoakInstanceOptions options_;
    LuaState state_;
    std::unique_ptr<conline> client_;
    std::shared_ptr<GScenario> scenario_;
};

} // namespace

int RunSoakInstance(const SoakInstanceOptions& options) {
    std::filesystem::create_directories(options.folder);
    if (chdir(options.folder.c_str()) != 0) return SoakFailed;
    std::ofstream("server_address.txt") << "127.0.0.1|" << options.serverPort;
    instance soak(options);
    return soak.Run();
}
