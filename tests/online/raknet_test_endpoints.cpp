// Loopback peers, the pump and the captured log of the network tests.
#include "raknet_test_endpoints.h"

#include "raknet/raknet_log.h"
#include "raknet/raknet_message_ids.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace online_test {

namespace {

// Guards logLines, which KeepLine fills and captured_log reads. Both are shared by the whole
// process, so two captured_log objects alive at once would see the same lines, and the second
// would clear those of the first.
std::mutex logLock;
std::vector<std::string> logLines;

void KeepLine(const char* line) {
    std::lock_guard<std::mutex> guard(logLock);
    logLines.emplace_back(line);
}

} // namespace

// Empties the peer's queue into inbox in order of arrival. Each packet is copied first, because it
// belongs to the peer and is gone after DeallocatePacket.
void inbox_owner::Pump() {
    RakNet::RakPeerInterface& peer = rak();
    while (RakNet::Packet* packet = peer.Receive()) {
        received_packet kept;
        // An empty packet has no first byte to read and is kept with identifier 0.
        kept.id = packet->length ? packet->data[0] : 0;
        kept.bytes.assign(packet->data, packet->data + packet->length);
        kept.from = packet->systemAddress;
        kept.guid = packet->guid;
        kept.local = packet->wasGeneratedLocally;
        inbox.push_back(std::move(kept));
        peer.DeallocatePacket(packet);
    }
}

// The result points into inbox, so it holds only until a later Pump adds a packet or the inbox is
// changed.
const received_packet* inbox_owner::Find(uint8_t id) const {
    const auto found =
        std::find_if(inbox.begin(), inbox.end(), [&](const received_packet& p) { return p.id == id; });
    return found == inbox.end() ? nullptr : &*found;
}

size_t inbox_owner::Count(uint8_t id) const {
    return static_cast<size_t>(
        std::count_if(inbox.begin(), inbox.end(), [&](const received_packet& p) { return p.id == id; }));
}

// Port 0 lets tests run side by side without clashing. The check is an EXPECT because GoogleTest's
// ASSERT macros return from the function, which a constructor does not allow.
test_endpoint::test_endpoint(unsigned short maxIncoming, unsigned maxConnections)
    : peer_(RakNet::RakPeerInterface::GetInstance()) {
    RakNet::SocketDescriptor socket(0, "127.0.0.1");
    EXPECT_EQ(peer_->Startup(maxConnections, &socket, 1), RakNet::RAKNET_STARTED);
    peer_->SetMaximumIncomingConnections(maxIncoming);
}

test_endpoint::~test_endpoint() {
    RakNet::RakPeerInterface::DestroyInstance(peer_);
}

uint16_t test_endpoint::port() const {
    return peer_->GetMyBoundAddress().GetPort();
}

RakNet::SystemAddress test_endpoint::address() const {
    return RakNet::SystemAddress("127.0.0.1", port());
}

// Binding to port 0 leaves the choice to the system, and getsockname then reads back the chosen
// port in network byte order.
silent_host::silent_host() {
    socket_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    EXPECT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
}

silent_host::~silent_host() {
    close(socket_);
}

// Each round pumps first, then tests done(), then the clock, so even a zero wait gives the
// condition one try and a success in the last round still counts.
bool PumpUntil(std::initializer_list<inbox_owner*> endpoints, const std::function<bool()>& done,
               std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        for (inbox_owner* endpoint : endpoints)
            endpoint->Pump();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The condition never holds, so the loop runs until the time is up and its false result means
// nothing.
void PumpFor(std::initializer_list<inbox_owner*> endpoints, std::chrono::milliseconds time) {
    PumpUntil(
        endpoints, [] { return false; }, time);
}

bool ConnectAndWait(inbox_owner& from, inbox_owner& to, const RakNet::SystemAddress& toAddress) {
    // The counts are taken before dialling so that notices of earlier connections do not satisfy
    // the wait: with one already in the inbox, a second must arrive.
    const size_t accepted = from.Count(RakNet::ID_CONNECTION_REQUEST_ACCEPTED);
    const size_t incoming = to.Count(RakNet::ID_NEW_INCOMING_CONNECTION);
    if (from.rak().Connect(toAddress.ToString(false).c_str(), toAddress.GetPort(), nullptr, 0) !=
        RakNet::CONNECTION_ATTEMPT_STARTED)
        return false;
    return PumpUntil({&from, &to}, [&] {
        return from.Count(RakNet::ID_CONNECTION_REQUEST_ACCEPTED) > accepted &&
               to.Count(RakNet::ID_NEW_INCOMING_CONNECTION) > incoming;
    });
}

// Old lines are cleared before the sink is installed, so none of the new ones is lost. The inner
// scope releases logLock before the call to SetLogSink.
captured_log::captured_log() {
    {
        std::lock_guard<std::mutex> guard(logLock);
        logLines.clear();
    }
    RakNet::SetLogSink(&KeepLine);
}

// The lines themselves stay until the next captured_log clears them.
captured_log::~captured_log() {
    RakNet::SetLogSink(nullptr);
}

bool captured_log::Contains(const std::string& part) const {
    std::lock_guard<std::mutex> guard(logLock);
    return std::any_of(logLines.begin(), logLines.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

size_t captured_log::Count(const std::string& part) const {
    std::lock_guard<std::mutex> guard(logLock);
    return static_cast<size_t>(std::count_if(logLines.begin(), logLines.end(), [&](const std::string& line) {
        return line.find(part) != std::string::npos;
    }));
}

} // namespace online_test
