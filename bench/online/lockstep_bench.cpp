// The lockstep exchange: encoding and decoding the input message of a turn of 255 commands, and the
// time one step takes among three online clients on loopback when every step waits for every
// player's turn of that step (an input delay of 0, so nothing hides the network's latency).
#include "online/conline.h"
#include "online/input_message.h"
#include "raknet/rak_peer_interface.h"
#include "support/bench_engine.h"
#include "support/bench_reporter.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A busy step's commands: an order with a location, a unit and a flag, and an actioner's name.
InputMessage BusyTurn() {
    InputMessage message;
    message.turn = 1234;
    message.checksum = 0x12345678;
    // Each command differs in its first number and its object id, running from 100 and 5000 to 354
    // and 5254 over the 255 commands.
    for (uint32_t i = 0; i < MaxTurnCommands; ++i) {
        GInputEvent event(GInputEventKind::TaskToLocation);
        event.parameters = {GEventValue::Number(100.0f + static_cast<float>(i)), GEventValue::Number(250.5f),
                            GEventValue::ObjectID(5000 + i), GEventValue(true)};
        event.named["Actioner"] = GEventValue("BuildTower");
        message.events.push_back(std::move(event));
    }
    return message;
}

void BM_EncodeTurnOf255Commands(benchmark::State& state) {
    // The message is built once, outside the timed loop, so only encoding is measured.
    const InputMessage message = BusyTurn();
    size_t bytes = 0;
    for (auto _ : state) {
        // A new writer for every pass means the growth of its buffer is part of the measured cost.
        stx::memfile::writer out;
        EncodeInput(message, out);
        bytes = out.bytes().size();
        benchmark::DoNotOptimize(out.bytes().data());
    }
    state.counters["message bytes"] = static_cast<double>(bytes);
    // The message does not change between passes, so the size of the last encoding stands for all
    // of them.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EncodeTurnOf255Commands)->Unit(benchmark::kMicrosecond);

void BM_DecodeTurnOf255Commands(benchmark::State& state) {
    stx::memfile::writer out;
    EncodeInput(BusyTurn(), out);
    const std::vector<uint8_t>& bytes = out.bytes();
    for (auto _ : state) {
        // Decoding starts after the first encoded byte, so pointer and length both shift by one.
        // The reader works on the buffer owned by out, which therefore has to outlive the loop.
        stx::memfile::reader in(bytes.data() + 1, static_cast<uint32_t>(bytes.size() - 1));
        // A fresh message for each pass keeps earlier events out of the result and includes the
        // cost of allocating them.
        InputMessage message;
        if (!DecodeInput(in, message, 1)) state.SkipWithError("did not decode");
        benchmark::DoNotOptimize(message.events.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeTurnOf255Commands)->Unit(benchmark::kMicrosecond);

// Three clients whose match is in game: each opened its connections to the slots below its own.
class three_clients {
public:
    static constexpr uint32_t Count = 3;

    // Setup runs in stages because each needs the one before on all clients: peers start first, as
    // their ports and GUIDs are known only then, next every match gets the full slot table, and
    // only then are connections opened.
    three_clients() {
        conline_match_settings settings;
        // With no delay a command is played in the very step it was submitted for, and switching
        // off the automatic change keeps it so throughout the run.
        settings.initial_input_delay = 0;
        settings.auto_change_input_delay = false;
        for (uint32_t i = 0; i < Count; ++i) {
            conline_settings options;
            // Port 0 lets the system pick a free port, so three clients can share one machine;
            // Address reads the chosen port back.
            options.peer.local_port = 0;
            options.peer.shutdown_wait_ms = 0;
            options.open_router_port = [] { return false; };
            options.match_settings = [settings] { return settings; };
            auto client = std::make_unique<conline>(options);
            client->peer = std::make_shared<network::peer>(options.peer);
            client->peer->Startup();
            client->peer->rak_peer->SetMaximumIncomingConnections(8);
            clients.push_back(std::move(client));
        }
        for (uint32_t i = 0; i < Count; ++i) {
            auto match = std::make_unique<conline_match>();
            match->own_number = i;
            match->state = match_connecting;
            // The deadline is as far off as it can be, so slow connecting does not run into it.
            match->connect_deadline = INT64_MAX;
            match->slots.resize(Count);
            for (uint32_t j = 0; j < Count; ++j) {
                match->slots[j].is_local = i == j;
                match->slots[j].address = Address(j);
                match->slots[j].guid = clients[j]->peer->rak_peer->GetMyGUID();
                match->slots[j].last_turn = NoTurn;
            }
            clients[i]->match = std::move(match);
        }
        // Each client calls only those with lower numbers (1 to 0, 2 to 0, 2 to 1), which gives
        // every pair exactly one connection.
        for (uint32_t i = 0; i < Count; ++i)
            for (uint32_t j = 0; j < i; ++j)
                clients[i]->peer->Connect(Address(j));
        // The clients' own updates carry the matches from connecting to launching; the last move
        // to in game is made by hand below.
        Pump([&] {
            for (const auto& client : clients)
                if (client->match->state != match_launching) return false;
            return true;
        });
        for (const auto& client : clients)
            client->match->state = match_in_game;
    }

    RakNet::SystemAddress Address(uint32_t i) const {
        // This is valid only once client i's peer has started, since before that it has no bound
        // port.
        return RakNet::SystemAddress("127.0.0.1", clients[i]->peer->rak_peer->GetMyBoundAddress().GetPort());
    }

    // All clients are updated in turn on the calling thread, with no sleep, so waiting adds no
    // timer delay to the measured latency. There is no time limit either: a condition that never
    // comes true keeps this looping.
    template <class Done> void Pump(Done done) {
        while (!done())
            for (const auto& client : clients)
                client->Update();
    }

    // One step on every client: submit, wait until all turns of the step are in, hand them over.
    void Step() {
        for (const auto& client : clients) {
            std::vector<GInputEvent> commands = {GInputEvent(GInputEventKind::Pause)};
            client->SubmitLocalInput(step, 1000 + step, commands);
        }
        bool ready[Count] = {};
        Pump([&] {
            bool all = true;
            for (uint32_t i = 0; i < Count; ++i) {
                // Once a client has reported ready it is not asked again in this step, because the
                // stored flag short-circuits the call. The others are still polled in every round.
                ready[i] = ready[i] || clients[i]->AdjustInputDelay(step);
                all = all && ready[i];
            }
            return all;
        });
        // Every client takes the turns of all three slots, its own included, which makes nine
        // calls per step.
        for (const auto& client : clients)
            for (uint32_t slot = 0; slot < Count; ++slot) {
                std::vector<GInputEvent> queue;
                client->TakeInputForTurn(step, slot, queue);
            }
        // The number advances last, because submitting, waiting and taking must all name the same
        // step.
        ++step;
    }

    std::vector<std::unique_ptr<conline>> clients;
    uint32_t step = 0;
};

void BM_TurnLatencyThreeClients(benchmark::State& state) {
    // Starting and connecting the clients happens before the timed loop, so it is not part of the
    // step time.
    three_clients match;
    for (auto _ : state)
        match.Step();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
// Wall-clock time is used because the quantity of interest is elapsed latency, not the processor
// time of this thread.
BENCHMARK(BM_TurnLatencyThreeClients)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    const test::ScopedTempFolder folder("qm-bench-lockstep-");
    const BenchEngine engine;
    benchmark::Initialize(&argc, argv);
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The six messages are three clients each sending their turn to two others.
    std::printf("\nA turn of 255 commands travels in one message; a step among three clients waits for\n"
                "the slowest of the six one-way messages of that step.\n");
    benchmark::Shutdown();
    return 0;
}
