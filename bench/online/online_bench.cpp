// Loopback round trips and message rates of the RakNet stand-in beside a plain ENet pair in the same
// run, for 64-byte and 1,400-byte messages; prints the layer's cost as a ratio at the end.
#include "raknet/rak_peer_interface.h"
#include "raknet/raknet_message_ids.h"
#include "support/bench_reporter.h"

#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kBatch = 256; // messages per iteration of the rate benchmarks
constexpr int kLayerConnections = 4;
constexpr size_t kEnetPeers = kLayerConnections + 4; // the layer keeps four spare ENet peers

std::vector<char> Message(int64_t size) {
    std::vector<char> bytes(static_cast<size_t>(size), 'x');
    // The first byte marks a user message. The layer's receiving loops count or accept only
    // packets that start with it, while the plain pair ignores it and merely carries the same
    // bytes. Size must be at least 1.
    bytes[0] = static_cast<char>(RakNet::ID_USER_PACKET_ENUM);
    return bytes;
}

// Two ENet hosts on loopback; the far one runs on its own thread and echoes or counts.
class plain_pair {
public:
    explicit plain_pair(bool echo) {
        enet_initialize();
        ENetAddress local{};
        enet_address_set_host(&local, "127.0.0.1");
        // Port 0 asks the system for a free port; the far host's choice is read back from its
        // socket below so the near host can connect to it.
        local.port = 0;
        // Both bound to loopback with as many ENet peers as the layer's hosts have, as the layer's are.
        far_ = enet_host_create(&local, kEnetPeers, 1, 0, 0);
        near_ = enet_host_create(&local, kEnetPeers, 1, 0, 0);
        ENetAddress farAddress{};
        enet_socket_get_address(far_->socket, &farAddress);
        enet_address_set_host(&farAddress, "127.0.0.1");
        link_ = enet_host_connect(near_, &farAddress, 1, 0);
        bool nearUp = false, farUp = false;
        ENetEvent event;
        // The handshake needs both hosts serviced, and so far only this thread exists, so it
        // alternates between them, waiting up to 1 ms each, until both ends have reported the
        // connection.
        while (!nearUp || !farUp) {
            if (enet_host_service(near_, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
                nearUp = true;
            if (enet_host_service(far_, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT) farUp = true;
        }
        // The thread starts only after the handshake. From here on far_ belongs to it and near_ to
        // the caller's thread, as an ENet host must not be used from two threads at once.
        farThread_ = std::thread([this, echo] { Serve(echo); });
    }
    ~plain_pair() {
        // The far thread has to end before its host is destroyed. It polls without waiting, so it
        // sees the flag promptly.
        stop_ = true;
        farThread_.join();
        enet_host_destroy(near_);
        enet_host_destroy(far_);
    }

    void Send(const std::vector<char>& bytes) {
        // A queued packet belongs to ENet, which frees it after delivery, so it is not destroyed
        // here.
        enet_peer_send(link_, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        // The flush puts the message on the wire now; otherwise it would wait for the next service
        // call.
        enet_host_flush(near_);
    }
    void AwaitReply() {
        ENetEvent event;
        for (;;) {
            // A zero timeout makes this a busy wait, so no sleep or wake-up time enters the round
            // trip. Events other than received data are passed over.
            if (enet_host_service(near_, &event, 0) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(event.packet);
                return;
            }
        }
    }
    void AwaitCount(int64_t count) {
        ENetEvent event;
        // The near host must be serviced while waiting, since that is what handles
        // acknowledgements and sends queued or repeated packets. This is meant for a far end that
        // does not echo, so no data arrives here.
        while (received_.load() < count)
            enet_host_service(near_, &event, 0);
    }
    int64_t received() const { return received_.load(); }

private:
    void Serve(bool echo) {
        ENetEvent event;
        while (!stop_.load()) {
            // Only received data goes further; an empty poll returns to the loop condition, where
            // the stop flag is checked.
            if (enet_host_service(far_, &event, 0) <= 0 || event.type != ENET_EVENT_TYPE_RECEIVE) continue;
            if (echo) {
                enet_peer_send(event.peer, 0,
                               enet_packet_create(event.packet->data, event.packet->dataLength,
                                                  ENET_PACKET_FLAG_RELIABLE));
                enet_host_flush(far_);
            }
            // Messages are counted in both modes, and in echo mode only after the reply has been
            // sent.
            received_.fetch_add(1);
            enet_packet_destroy(event.packet);
        }
    }

    ENetHost* near_ = nullptr;
    ENetHost* far_ = nullptr;
    ENetPeer* link_ = nullptr;
    std::thread farThread_;
    std::atomic<bool> stop_{false};
    // Written by the far thread and read by the caller's, hence atomic. It only grows, so callers
    // wait for a value relative to an earlier reading.
    std::atomic<int64_t> received_{0};
};

// The same over two stand-in peers; the far one's thread receives and echoes or counts.
class layer_pair {
public:
    explicit layer_pair(bool echo)
        : near_(RakNet::RakPeerInterface::GetInstance()), far_(RakNet::RakPeerInterface::GetInstance()) {
        RakNet::SocketDescriptor socket(0, "127.0.0.1");
        near_->Startup(kLayerConnections, &socket, 1);
        far_->Startup(kLayerConnections, &socket, 1);
        // Only the far peer needs to accept connections, as the near one does the calling.
        far_->SetMaximumIncomingConnections(kLayerConnections);
        near_->Connect("127.0.0.1", far_->GetMyBoundAddress().GetPort(), nullptr, 0);
        bool nearUp = false, farUp = false;
        // Both ends must report the link: the near peer that its request was accepted, the far one
        // that a connection came in. Each queue is drained completely and every packet is handed
        // back to the peer it came from.
        while (!nearUp || !farUp) {
            for (RakNet::RakPeerInterface* peer : {near_, far_}) {
                while (RakNet::Packet* packet = peer->Receive()) {
                    if (packet->data[0] == RakNet::ID_CONNECTION_REQUEST_ACCEPTED) {
                        nearUp = true;
                        // Send addresses the far peer by this GUID, so it has to be known before
                        // the constructor returns; the loop cannot end without it.
                        farGuid_ = packet->guid;
                    }
                    if (packet->data[0] == RakNet::ID_NEW_INCOMING_CONNECTION) farUp = true;
                    peer->DeallocatePacket(packet);
                }
            }
        }
        farThread_ = std::thread([this, echo] { Serve(echo); });
    }
    ~layer_pair() {
        stop_ = true;
        // Serve uses far_ until it returns, so the thread is joined before either peer is
        // destroyed.
        farThread_.join();
        RakNet::RakPeerInterface::DestroyInstance(near_);
        RakNet::RakPeerInterface::DestroyInstance(far_);
    }

    void Send(const std::vector<char>& bytes) {
        // Reliable and ordered on channel 0 matches what a reliable ENet packet on one channel
        // gives, so both pairs are measured under the same delivery guarantee. The final false
        // sends to the named peer only, with no broadcast.
        near_->Send(bytes.data(), static_cast<int>(bytes.size()), RakNet::HIGH_PRIORITY,
                    RakNet::RELIABLE_ORDERED, 0, farGuid_, false);
    }
    void AwaitReply() {
        for (;;) {
            if (RakNet::Packet* packet = near_->Receive()) {
                // The id is read before the packet is given back, because its data may not be
                // touched afterwards.
                const bool reply = packet->data[0] == RakNet::ID_USER_PACKET_ENUM;
                near_->DeallocatePacket(packet);
                if (reply) return;
            }
        }
    }
    void AwaitCount(int64_t count) {
        // Reading the near peer's queue while waiting keeps notices from piling up there.
        while (received_.load() < count)
            if (RakNet::Packet* packet = near_->Receive()) near_->DeallocatePacket(packet);
    }
    int64_t received() const { return received_.load(); }

private:
    void Serve(bool echo) {
        while (!stop_.load()) {
            RakNet::Packet* packet = far_->Receive();
            // With nothing waiting the loop polls again at once, the same busy wait as in the
            // plain pair, so neither side gains from sleeping.
            if (!packet) continue;
            // Connection notices arrive through the same queue. Counting them would let AwaitCount
            // return before the whole batch had arrived.
            if (packet->data[0] == RakNet::ID_USER_PACKET_ENUM) {
                if (echo)
                    far_->Send(reinterpret_cast<const char*>(packet->data), static_cast<int>(packet->length),
                               RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, packet->guid, false);
                received_.fetch_add(1);
            }
            far_->DeallocatePacket(packet);
        }
    }

    RakNet::RakPeerInterface* near_;
    RakNet::RakPeerInterface* far_;
    RakNet::RakNetGUID farGuid_;
    std::thread farThread_;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> received_{0};
};

// One message is under way at a time, so an iteration is one full trip there and back. Any Pair
// with the same Send and AwaitReply fits, and its connection is set up outside the timed loop.
template <class Pair> void RoundTrip(benchmark::State& state) {
    Pair pair(true);
    const auto message = Message(state.range(0));
    for (auto _ : state) {
        pair.Send(message);
        pair.AwaitReply();
    }
    state.SetItemsProcessed(state.iterations());
}

template <class Pair> void Rate(benchmark::State& state) {
    Pair pair(false);
    const auto message = Message(state.range(0));
    for (auto _ : state) {
        // The previous batch was fully counted before its iteration ended, so the targets run 256,
        // 512, 768 and so on.
        const int64_t target = pair.received() + kBatch;
        for (int i = 0; i < kBatch; ++i)
            pair.Send(message);
        pair.AwaitCount(target);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    // At 1,400 bytes one iteration carries 256 x 1,400 = 358,400 bytes.
    state.SetBytesProcessed(state.iterations() * kBatch * state.range(0));
}

double Fastest(const std::vector<double>& times) {
    // The list must hold at least one time, as the result of min_element is dereferenced
    // unchecked.
    return *std::min_element(times.begin(), times.end());
}

// Repeated and interleaved (see main): on a shared machine a single run measures the scheduler as
// much as the code, so the ratios compare medians and fastest runs of both sides.
BENCHMARK_TEMPLATE(RoundTrip, plain_pair)
    ->Arg(64)
    ->Arg(1400)
    ->UseRealTime()
    ->ComputeStatistics("min", Fastest);
BENCHMARK_TEMPLATE(RoundTrip, layer_pair)
    ->Arg(64)
    ->Arg(1400)
    ->UseRealTime()
    ->ComputeStatistics("min", Fastest);
BENCHMARK_TEMPLATE(Rate, plain_pair)->Arg(64)->Arg(1400)->UseRealTime()->ComputeStatistics("min", Fastest);
BENCHMARK_TEMPLATE(Rate, layer_pair)->Arg(64)->Arg(1400)->UseRealTime()->ComputeStatistics("min", Fastest);

// Flags the caller did not give take these values.
std::vector<char*> WithDefaults(int argc, char** argv) {
    // Each pair holds the flag's name, used to look for it, and the full setting to add when it is
    // absent.
    static const char* defaults[][2] = {
        {"--benchmark_repetitions", "--benchmark_repetitions=9"},
        {"--benchmark_enable_random_interleaving", "--benchmark_enable_random_interleaving=true"},
        {"--benchmark_display_aggregates_only", "--benchmark_display_aggregates_only=true"},
    };
    std::vector<char*> args(argv, argv + argc);
    for (const auto& [flag, setting] : defaults) {
        const bool given = std::any_of(args.begin(), args.end(), [flag = std::string(flag)](const char* arg) {
            // Comparing only the beginning finds the flag whatever its value: a given
            // --benchmark_repetitions=3 keeps the default of 9 from being added.
            return std::string(arg).rfind(flag, 0) == 0;
        });
        // The cast only satisfies the char** that Initialize takes. The pointers refer to the
        // caller's arguments or to string literals, so they stay valid after this function
        // returns.
        if (!given) args.push_back(const_cast<char*>(setting));
    }
    return args;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> args = WithDefaults(argc, argv);
    // Initialize takes the flags it recognises out of the list and lowers this count, so it needs
    // a variable of its own.
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nlayer / plain ENet (1.00 = no cost; real time per iteration, median and fastest run):\n");
    for (const char* kind : {"RoundTrip", "Rate"}) {
        for (const char* size : {"64", "1400"}) {
            // These must match the library's run names exactly, for example
            // RoundTrip<plain_pair>/64/real_time. The suffix comes from UseRealTime, so renaming a
            // class, changing an Arg or dropping that call means the result is no longer found.
            const std::string plain = std::string(kind) + "<plain_pair>/" + size + "/real_time";
            const std::string layer = std::string(kind) + "<layer_pair>/" + size + "/real_time";
            const BenchRunTimes *plainMedian = reporter.Find(plain, "median"),
                                *plainFastest = reporter.Find(plain, "min"),
                                *layerMedian = reporter.Find(layer, "median"),
                                *layerFastest = reporter.Find(layer, "min");
            // A result can be absent, for instance when a filter on the command line left out one
            // side; that ratio is then skipped without a message.
            if (!plainMedian || !plainFastest || !layerMedian || !layerFastest) continue;
            // Both kinds compare time per iteration, so above 1 means the layer is slower for Rate
            // as well: 30 us against 20 us prints 1.500.
            std::printf("  %-9s %4s bytes: median %.3f, fastest %.3f\n", kind, size,
                        layerMedian->real / plainMedian->real, layerFastest->real / plainFastest->real);
        }
    }
    return 0;
}
