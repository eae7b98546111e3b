// The lockstep soak: a game server on loopback launches a match of three engine processes, each on
// a UDP port of its own (one of them stepping on its main thread alone), that play the demo content's
// creature battle with random orders; every step's checksum must agree among the three. A second
// match lets one instance change its state on its own at one step: every instance must find the
// mismatch at the next check and write its out-of-sync dump.
//
// soak_lockstep_runner [--steps N] [--diverge-at S] [--ranks R]; run with no arguments by the
// soak_lockstep target. The battle is tools/make-demo-battle's with armies R ranks of 20 deep. An
// instance is the same program started with --instance.
#include "soak_instance.h"

#include "online/launch_message.h"
#include "online/online_match.h"
#include "support/free_udp_port.h"
#include "test_game_server.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t Players = 3;
// Ranks of 20 creatures in each army: 2 x 20 x ranks creatures in all.
constexpr uint32_t DefaultRanks = 150;

struct match_run {
    std::vector<int> exitCodes;
    std::vector<std::filesystem::path> folders;
    double seconds = 0;
};

pid_t StartInstance(const std::vector<std::string>& arguments) {
    const pid_t child = fork();
    if (child != 0) return child;
    std::vector<char*> argv;
    static std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    argv.push_back(self.data());
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(self.c_str(), argv.data());
    _exit(127);
}

// One match of three instances; the instance in slot 1 diverges at `divergeAt` when it is not -1.
match_run PlayMatch(const std::filesystem::path& root, const std::filesystem::path& battle, uint32_t steps,
                    int32_t divergeAt, uint32_t seed) {
    online_test::test_game_server server{online_test::test_game_server::match_services{}};
    const std::filesystem::path stop = root / "stop";
    match_run run;
    std::vector<pid_t> children;
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < Players; ++i) {
        run.folders.push_back(root / ("instance" + std::to_string(i)));
        std::vector<std::string> arguments = {"--instance",
                                              "P" + std::to_string(i),
                                              battle.string(),
                                              run.folders.back().string(),
                                              stop.string(),
                                              std::to_string(server.port()),
                                              std::to_string(test::FreeUdpPort()),
                                              std::to_string(steps),
                                              i == Players - 1 ? "single" : "threads",
                                              std::to_string(i == 1 ? divergeAt : -1)};
        children.push_back(StartInstance(arguments));
    }
    // The launch, once all three have logged in: slots in name order, each told its own.
    if (!server.WaitFor([&] { return server.LoggedIn().size() == Players; }, 120000)) {
        std::fprintf(stderr, "the instances did not all log in\n");
    } else {
        std::vector<online_test::test_game_server::client_record> clients = server.LoggedIn();
        std::sort(clients.begin(), clients.end(),
                  [](const auto& a, const auto& b) { return a.name < b.name; });
        LaunchStart launch;
        launch.seed = seed;
        launch.count = Players;
        launch.map = 2;
        for (const auto& client : clients) {
            LaunchSlot slot;
            slot.address = client.address;
            slot.guid = client.guid;
            slot.name = client.name;
            for (const LoginRequest& login : server.Logins())
                if (login.name == client.name) slot.userId = login.userId;
            launch.slots.push_back(slot);
        }
        for (uint32_t i = 0; i < Players; ++i) {
            launch.own = i;
            server.SendTo(clients[i].guid, EncodeLaunchStart(launch).bytes());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const auto& client : clients)
            server.SendTo(client.guid, EncodeLaunchStep(LaunchConnect).bytes());
    }
    // Everyone stays until all are done or any has stopped.
    for (;;) {
        uint32_t finished = 0;
        for (const auto& folder : run.folders)
            finished += std::filesystem::exists(folder / "done.txt") ||
                        std::filesystem::exists(folder / "failed.txt") ||
                        std::filesystem::exists(folder / "out_of_sync.txt");
        if (finished == Players) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::ofstream(stop) << "stop\n";
    for (const pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        run.exitCodes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

// Step to checksum, as the instance wrote them.
std::map<uint32_t, uint32_t> Checksums(const std::filesystem::path& folder) {
    std::ifstream in(folder / "checksums.bin", std::ios::binary);
    std::map<uint32_t, uint32_t> values;
    uint32_t record[2] = {};
    while (in.read(reinterpret_cast<char*>(record), sizeof record))
        values[record[0]] = record[1];
    return values;
}

std::string FirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

bool CleanMatch(const std::filesystem::path& root, const std::filesystem::path& battle, uint32_t steps) {
    const match_run run = PlayMatch(root / "clean", battle, steps, -1, 4711);
    bool ok = true;
    for (uint32_t i = 0; i < Players; ++i)
        if (run.exitCodes[i] != SoakFinished) {
            std::printf("instance %u ended with %d: %s\n", i, run.exitCodes[i],
                        FirstLine(run.folders[i] / "failed.txt").c_str());
            ok = false;
        }
    // Every instance has a checksum for each step from 1 to `steps`.
    std::map<uint32_t, uint32_t> first;
    for (uint32_t i = 0; i < Players; ++i) {
        std::map<uint32_t, uint32_t> checksums = Checksums(run.folders[i]);
        if (checksums.size() != steps || checksums.begin()->first != 1 ||
            checksums.rbegin()->first != steps) {
            std::printf("instance %u wrote %zu checksums of %u\n", i, checksums.size(), steps);
            ok = false;
            continue;
        }
        if (i == 0) {
            first = std::move(checksums);
            continue;
        }
        for (const auto& [step, checksum] : checksums) {
            const auto other = first.find(step);
            if (other != first.end() && other->second == checksum) continue;
            std::printf("instance %u differs from instance 0 at step %u\n", i, step);
            ok = false;
            break;
        }
    }
    std::printf("%s: %u steps of a battle of %s creatures, three instances (the last "
                "single-threaded), %.1f s (%.2f ms a step), %s\n",
                ok ? "PASS" : "FAIL", steps, FirstLine(run.folders[0] / "armies.txt").c_str(), run.seconds,
                1000.0 * run.seconds / steps, ok ? "every step's checksum agrees" : "see above");
    return ok;
}

bool DivergedMatch(const std::filesystem::path& root, const std::filesystem::path& battle,
                   int32_t divergeAt) {
    const uint32_t steps = static_cast<uint32_t>(divergeAt) + 200;
    const match_run run = PlayMatch(root / "diverged", battle, steps, divergeAt, 815);
    bool ok = true;
    for (uint32_t i = 0; i < Players; ++i) {
        const bool dumped = std::filesystem::exists(run.folders[i] / "game_dump.txt");
        const std::string caught = FirstLine(run.folders[i] / "out_of_sync.txt");
        std::printf("instance %u: exit %d, caught at step %s, dump %s\n", i, run.exitCodes[i],
                    caught.empty() ? "-" : caught.c_str(), dumped ? "written" : "missing");
        // The checksum of a step is sent with the turn one delay later and compared at that turn.
        const int32_t latest = divergeAt + 1 + static_cast<int32_t>(conline_match::HighestDelay);
        const bool inTime = !caught.empty() && std::stoi(caught) > divergeAt && std::stoi(caught) <= latest;
        if (run.exitCodes[i] != SoakOutOfSync || !dumped || !inTime) ok = false;
    }
    std::printf("%s: a divergence at step %d is caught by every instance and dumped\n", ok ? "PASS" : "FAIL",
                divergeAt);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 11 && std::strcmp(argv[1], "--instance") == 0) {
        SoakInstanceOptions options;
        options.name = argv[2];
        options.battle = argv[3];
        options.folder = argv[4];
        options.stopFile = argv[5];
        options.serverPort = static_cast<uint16_t>(std::stoi(argv[6]));
        options.localPort = static_cast<uint16_t>(std::stoi(argv[7]));
        options.steps = static_cast<uint32_t>(std::stoul(argv[8]));
        options.singleThreaded = std::strcmp(argv[9], "single") == 0;
        options.divergeAt = std::stoi(argv[10]);
        return RunSoakInstance(options);
    }
    uint32_t steps = 20000;
    int32_t divergeAt = 500;
    uint32_t ranks = DefaultRanks;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--steps") == 0) steps = static_cast<uint32_t>(std::stoul(argv[i + 1]));
        if (std::strcmp(argv[i], "--diverge-at") == 0) divergeAt = std::stoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--ranks") == 0) ranks = static_cast<uint32_t>(std::stoul(argv[i + 1]));
    }
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("qm-soak-lockstep-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    const std::string make = std::string("python3 ") + QM_SOURCE_DIR + "/tools/make-demo-battle --ranks " +
                             std::to_string(ranks) + " --content " + (root / "battle").string();
    if (std::system(make.c_str()) != 0) {
        std::printf("FAIL: %s\n", make.c_str());
        return 1;
    }
    const std::filesystem::path battle = root / "battle" / "DemoBattle.twkscn";
    const bool clean = CleanMatch(root, battle, steps);
    const bool diverged = DivergedMatch(root, battle, divergeAt);
    if (clean && diverged)
        std::filesystem::remove_all(root);
    else
        std::printf("the instances' folders (logs, checksums, dumps) are kept in %s\n", root.c_str());
    return clean && diverged ? 0 : 1;
}
