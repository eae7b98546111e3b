// One engine instance of the lockstep soak: the engine set up headless as the launcher sets it up,
// driven frame by frame through its exported frame functions.
#include "soak_instance.h"

#include "base/engine_settings.h"
#include "core/engine_core_state.h"
#include "core/engine_globals.h"
#include "core/engine_online_client.h"
#include "creatures/g_unit_creature.h"
#include "interface/g_interface.h"
#include "map/g_ai_map.h"
#include "objects/g_map_object_base.h"
#include "online/conline.h"
#include "online/router_port_mapping.h"
#include "quellmar_api.h"
#include "scenario/g_player.h"
#include "scenario/g_scenario.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Every frame ends with a whole step due, as in the demo content: nobody watches.
constexpr const char* StartScript = "SetGameSpeed(100000)\n";

// The demo content's templates and shaders, the battle as every map a launch may name, and a
// configuration that binds the instance's own port and checks every step's checksums.
void WriteContent(const SoakInstanceOptions& options) {
    const fs::path source = fs::path(QM_SOURCE_DIR) / "content";
    fs::create_directories(options.folder);
    fs::copy(source / "Resource", fs::path(options.folder) / "Resource",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::ofstream(fs::path(options.folder) / "Resource/Scripts/QuellmarStartup.fus") << StartScript;
    // The interface logs in, as a player's login screen would, and logs the launch's progress.
    fs::create_directories(fs::path(options.folder) / "Resource/Interface");
    std::ofstream(fs::path(options.folder) / "Resource/Interface/GameMain.fus")
        << "function CallBack.OnGameLaunchStatus(status) DebugOutput('launch: ' .. status) end\n"
        << "User_Login('" << options.name << "')\n";
    std::ofstream(fs::path(options.folder) / "config.fus")
        << "AppSetting.OnlineLocalPort = " << options.localPort << "\n"
        << "AppSetting.DoThoroughOutofSyncCheck = true\n"
        << "AppSetting.MakeOutOfSyncDump = true\n";
    for (int map = 1; map <= 5; ++map) {
        const fs::path level = fs::path(options.folder) / "Levels" / std::to_string(map);
        fs::create_directories(level);
        fs::copy_file(options.battle, level / "Base.twkscn", fs::copy_options::overwrite_existing);
    }
    std::ofstream(fs::path(options.folder) / "server_address.txt") << "127.0.0.1|" << options.serverPort;
}

void RunFrame() {
    Quellmar_StartFrame();
    Quellmar_Run();
    Quellmar_EndFrame();
}

conline& Client() {
    return dynamic_cast<EngineOnlineClient&>(*frame_online.get()).Client();
}

GInterface& Interface() {
    return dynamic_cast<GInterface&>(*engine_core->gameInterface);
}

// The creatures standing on each side, by ID.
struct armies {
    std::vector<uint32_t> own;
    std::vector<uint32_t> enemy;
};

armies ArmiesOf(GScenario& scenario, int32_t localPlayer) {
    armies found;
    scenario.ObjectIndex().ForEach([&](const GMapObjectBase* object) {
        if (!object->Is(GObjectKind::Creature)) return;
        (object->GetPlayer() == localPlayer ? found.own : found.enemy).push_back(object->ID);
    });
    return found;
}

// This player's orders for a step, given through the interface as a player's clicks give them: now
// and then a few of its creatures selected and sent to a place or onto an enemy.
std::vector<GInputEvent> RandomOrders(std::mt19937& random, const armies& forces, float worldSize) {
    std::vector<GInputEvent> orders;
    if (forces.own.empty() || random() % 4 != 0) return orders;
    GInputEvent select(GInputEventKind::SelectUnits);
    select.parameters.push_back(GEventValue(true));
    for (uint32_t n = 1 + random() % 6; n > 0; --n)
        select.parameters.push_back(GEventValue::ObjectID(forces.own[random() % forces.own.size()]));
    orders.push_back(std::move(select));
    if (!forces.enemy.empty() && random() % 2 == 0) {
        GInputEvent attack(GInputEventKind::TaskOnObject);
        attack.parameters = {GEventValue(false),
                             GEventValue::ObjectID(forces.enemy[random() % forces.enemy.size()])};
        orders.push_back(std::move(attack));
    } else {
        const auto place = [&] { return static_cast<float>(random() % 1000) / 1000.0f * worldSize; };
        const float x = place();
        const float y = place();
        GInputEvent move(GInputEventKind::TaskToLocation);
        move.parameters = {GEventValue(false),     GEventValue::Number(x), GEventValue::Number(y),
                           GEventValue::Number(x), GEventValue::Number(y), GEventValue::Number(0)};
        orders.push_back(std::move(move));
    }
    return orders;
}

class instance {
public:
    explicit instance(const SoakInstanceOptions& options) : options_(options) {}

    int Run() {
        // No router to forward the port to on loopback; discovery would only wait.
        network::router_port_settings router = network::RouterPortSettings();
        router.enabled = false;
        network::SetRouterPortSettings(router);
        setenv("QM_LOCAL_APPDATA", (fs::current_path() / "appdata").c_str(), 1);
        LoadEngineGlobals();
        if (Quellmar_SetUp(0, nullptr, 1, "", 0, 0) == 0) return Fail("set-up");
        // No setting key or switch turns the step worker off, so the instance writes the block itself.
        engine_settings->singleThreadedStep = options_.singleThreaded;
        if (!FramesUntil(std::chrono::seconds(30), [] { return Client().connected; }))
            return Fail("no login");
        // The server's launch, the players' connections, the launch's scenario request and its load.
        if (!FramesUntil(std::chrono::seconds(120), [] {
                return RunningScenario() && frame_online.get()->MatchState() == MatchStateInGame;
            }))
            return Fail("no match");
        GScenario& scenario = *RunningScenario();
        scenario.JoinStepThread();
        const uint32_t own = Client().match->own_number;
        armies forces = ArmiesOf(scenario, static_cast<int32_t>(own + 1));
        const float worldSize = scenario.Maps().Current() ? scenario.Maps().Current()->WorldWidth() : 0.0f;
        std::mt19937 random(Client().match->random_seed + 7919 * (own + 1));
        std::ofstream checksums("checksums.bin", std::ios::binary | std::ios::trunc);
        std::ofstream("armies.txt") << forces.own.size() << " against " << forces.enemy.size() << "\n";
        uint32_t lastStep = scenario.StepCount();
        Clock::time_point progress = Clock::now();
        while (lastStep < options_.steps) {
            RunFrame();
            if (fs::exists("game_dump.txt")) {
                checksums.close();
                scenario.JoinStepThread();
                std::ofstream("out_of_sync.txt") << scenario.StepCount() << "\n";
                return Stop(SoakOutOfSync);
            }
            if (frame_online.get()->MatchState() != MatchStateInGame)
                return Fail("match ended at step " + std::to_string(lastStep));
            // The step the frame started runs on its worker (or ran on this thread); its checksum
            // is read once it is done.
            scenario.JoinStepThread();
            const uint32_t step = scenario.StepCount();
            if (step == lastStep) {
                if (Clock::now() - progress > std::chrono::seconds(60))
                    return Fail("waited for the others at step " + std::to_string(step));
                continue;
            }
            lastStep = step;
            progress = Clock::now();
            const uint32_t record[2] = {step, scenario.Step().Checksum()};
            checksums.write(reinterpret_cast<const char*>(record), sizeof record);
            if (static_cast<int32_t>(step) == options_.divergeAt)
                scenario.Player(own + 1)->resources[3] += 1.5f;
            // Now and then the orders go to the creatures still standing; the step is done, so the
            // index is this thread's to read.
            if (step % 100 == 0) forces = ArmiesOf(scenario, static_cast<int32_t>(own + 1));
            std::vector<GInputEvent> orders = RandomOrders(random, forces, worldSize);
            for (GInputEvent& order : orders)
                Interface().pendingCommands.push_back(std::move(order));
        }
        checksums.close();
        std::ofstream("done.txt") << options_.steps << "\n";
        return Stop(SoakFinished);
    }

private:
    // Frames until done() holds; false when the wait passed first.
    static bool FramesUntil(Clock::duration wait, const std::function<bool()>& done) {
        const Clock::time_point end = Clock::now() + wait;
        while (!done()) {
            if (Clock::now() > end) return false;
            RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Stays connected until every instance has finished or found the mismatch: a player who leaves
    // would end the match for the others before their own check. Then the process ends without
    // take-down, whose waits for the other peers tell nothing here.
    int Stop(int code) {
        const Clock::time_point end = Clock::now() + std::chrono::minutes(10);
        while (!fs::exists(options_.stopFile) && Clock::now() < end) {
            frame_online.get()->UpdateNetwork();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::fflush(nullptr);
        std::_Exit(code);
    }

    int Fail(const std::string& why) {
        std::ofstream("failed.txt") << why << "\n";
        std::fprintf(stderr, "%s: %s\n", options_.name.c_str(), why.c_str());
        return Stop(SoakFailed);
    }

    SoakInstanceOptions options_;
};

} // namespace

int RunSoakInstance(const SoakInstanceOptions& options) {
    WriteContent(options);
    if (chdir(options.folder.c_str()) != 0) return SoakFailed;
    instance soak(options);
    return soak.Run();
}
