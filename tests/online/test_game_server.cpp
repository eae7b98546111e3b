// The test game server's thread.
#include "test_game_server.h"

#include "raknet/nat_punchthrough_client.h"
#include "raknet/rak_peer_interface.h"
#include "raknet/raknet_message_ids.h"
#include "raknet/raknet_packet.h"
#include "raknet/udp_proxy_coordinator.h"
#include "raknet/udp_proxy_server.h"

#include <algorithm>
#include <chrono>
#include <future>

namespace online_test {

namespace {

LoginReply AcceptUnderAskedName(const LoginRequest& request) {
    LoginReply reply;
    reply.userName = request.name;
    return reply;
}

void SendBytes(RakNet::RakPeerInterface& peer, const RakNet::RakNetGUID& to,
               const std::vector<uint8_t>& bytes) {
    peer.Send(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
              RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, to, false);
}

} // namespace

test_game_server::test_game_server(login_answer answer, bool answerLogins)
    : peer_(RakNet::RakPeerInterface::GetInstance()), answer_(answer ? answer : AcceptUnderAskedName),
      answerLogins_(answerLogins) {
    Start();
}

test_game_server::test_game_server(match_services)
    : peer_(RakNet::RakPeerInterface::GetInstance()), answer_(AcceptUnderAskedName), answerLogins_(true),
      facilitator_(std::make_unique<RakNet::NatPunchthroughServer>()),
      coordinator_(std::make_unique<RakNet::UDPProxyCoordinator>()),
      relayServer_(std::make_unique<RakNet::UDPProxyServer>()),
      relay_(RakNet::RakPeerInterface::GetInstance()) {
    peer_->AttachPlugin(facilitator_.get());
    peer_->AttachPlugin(coordinator_.get());
    coordinator_->SetRemoteLoginPassword("relay secret");
    RakNet::SocketDescriptor socket(0, "127.0.0.1");
    relay_->Startup(2, &socket, 1);
    relay_->AttachPlugin(relayServer_.get());
    Start();
    relay_->Connect("127.0.0.1", port_, nullptr, 0);
}

void test_game_server::Start() {
    RakNet::SocketDescriptor socket(0, "127.0.0.1");
    peer_->Startup(16, &socket, 1);
    peer_->SetMaximumIncomingConnections(16);
    port_ = peer_->GetMyBoundAddress().GetPort();
    thread_ = std::thread([this] { Serve(); });
}

test_game_server::~test_game_server() {
    stop_ = true;
    thread_.join();
    if (relay_) {
        relay_->DetachPlugin(relayServer_.get());
        relay_->Shutdown(0);
        RakNet::RakPeerInterface::DestroyInstance(relay_);
        peer_->DetachPlugin(facilitator_.get());
        peer_->DetachPlugin(coordinator_.get());
    }
    peer_->Shutdown(0);
    RakNet::RakPeerInterface::DestroyInstance(peer_);
}

void test_game_server::ServeRelay() {
    while (RakNet::Packet* packet = relay_->Receive()) {
        const bool accepted = packet->length > 0 && packet->data[0] == RakNet::ID_CONNECTION_REQUEST_ACCEPTED;
        relay_->DeallocatePacket(packet);
        if (accepted) relayReady_ = relayServer_->LoginToCoordinator("relay secret", address());
    }
}

RakNet::SystemAddress test_game_server::address() const {
    return RakNet::SystemAddress("127.0.0.1", port_);
}
RakNet::RakNetGUID test_game_server::guid() const {
    return peer_->GetMyGUID();
}

void test_game_server::SendToClients(std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    tasks_.push_back([this, bytes = std::move(bytes)] {
        for (const RakNet::RakNetGUID& client : clients_)
            SendBytes(*peer_, client, bytes);
    });
}

void test_game_server::SendTo(RakNet::RakNetGUID client, std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    tasks_.push_back([this, client, bytes = std::move(bytes)] { SendBytes(*peer_, client, bytes); });
}

void test_game_server::DisconnectClients() {
    std::lock_guard<std::mutex> guard(lock_);
    tasks_.push_back([this] {
        for (const RakNet::RakNetGUID& client : clients_)
            peer_->CloseConnection(client, true);
        clients_.clear();
    });
}

void test_game_server::DropClients() {
    std::promise<void> dropped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        tasks_.push_back([this, &dropped] {
            for (const RakNet::RakNetGUID& client : clients_)
                peer_->CloseConnection(client, false);
            clients_.clear();
            dropped.set_value();
        });
    }
    dropped.get_future().wait();
}

std::vector<std::vector<uint8_t>> test_game_server::Received() const {
    std::lock_guard<std::mutex> guard(lock_);
    return received_;
}

std::vector<test_game_server::client_record> test_game_server::LoggedIn() const {
    std::lock_guard<std::mutex> guard(lock_);
    return loggedIn_;
}

std::vector<LoginRequest> test_game_server::Logins() const {
    std::lock_guard<std::mutex> guard(lock_);
    return logins_;
}

size_t test_game_server::Count(uint8_t id) const {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<size_t>(std::count_if(received_.begin(), received_.end(),
                                             [&](const std::vector<uint8_t>& m) { return m[0] == id; }));
}

bool test_game_server::WaitFor(const std::function<bool()>& done, int milliseconds) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void test_game_server::Serve() {
    while (!stop_) {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard<std::mutex> guard(lock_);
            tasks.swap(tasks_);
        }
        for (const auto& task : tasks)
            task();
        if (relay_) ServeRelay();
        while (RakNet::Packet* packet = peer_->Receive()) {
            const std::vector<uint8_t> bytes(packet->data, packet->data + packet->length);
            const RakNet::RakNetGUID from = packet->guid;
            const RakNet::SystemAddress fromAddress = packet->systemAddress;
            peer_->DeallocatePacket(packet);
            if (bytes.empty()) continue;
            std::unique_lock<std::mutex> guard(lock_);
            if (bytes[0] == RakNet::ID_NEW_INCOMING_CONNECTION) {
                clients_.push_back(from);
                continue;
            }
            if (bytes[0] == RakNet::ID_DISCONNECTION_NOTIFICATION || bytes[0] == RakNet::ID_CONNECTION_LOST) {
                clients_.erase(std::remove(clients_.begin(), clients_.end(), from), clients_.end());
                const std::vector<test_lobby_answers::answer> notices = lobby_.Left(from);
                guard.unlock();
                for (const auto& [to, message] : notices)
                    SendBytes(*peer_, to, message);
                continue;
            }
            if (bytes[0] < online_message::Login) continue;
            received_.push_back(bytes);
            if (bytes[0] != online_message::Login) {
                const std::vector<test_lobby_answers::answer> answers = lobby_.Answer(from, bytes);
                guard.unlock();
                for (const auto& [to, message] : answers)
                    SendBytes(*peer_, to, message);
                continue;
            }
            stx::memfile::reader in(bytes.data() + 1, static_cast<uint32_t>(bytes.size() - 1));
            LoginRequest request;
            try {
                request = DecodeLogin(in);
            } catch (const stx::abstract_reader::past_end_exception&) {
                continue;
            }
            logins_.push_back(request);
            loggedIn_.push_back({from, fromAddress, request.name});
            // The friend list and the friends' notices follow the login reply, as the client expects.
            const std::vector<test_lobby_answers::answer> greetings =
                lobby_.LoggedIn(from, {request.userId, request.name});
            if (!answerLogins_) continue;
            const login_answer answer = answer_;
            guard.unlock();
            const stx::memfile::writer reply = EncodeLoginReply(answer(request));
            SendBytes(*peer_, from, reply.bytes());
            for (const auto& [to, message] : greetings)
                SendBytes(*peer_, to, message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace online_test
