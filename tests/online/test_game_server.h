// A small game server for the online client's tests: its own peer on loopback, served by a thread,
// speaking the server's side of the login messages and of the lobby services. It
// authenticates nobody: any user ID is taken.
#pragma once

#include "online/login_messages.h"
#include "raknet/raknet_types.h"
#include "test_lobby_answers.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace RakNet {
class NatPunchthroughServer;
class RakPeerInterface;
class UDPProxyCoordinator;
class UDPProxyServer;
} // namespace RakNet

namespace online_test {

class test_game_server {
public:
    // The reply to one login; the default accepts it under the name asked for.
    using login_answer = std::function<LoginReply(const LoginRequest&)>;
    explicit test_game_server(login_answer answer = {}, bool answerLogins = true);
    // A server that also facilitates punch-through and coordinates a UDP proxy with a relay of its
    // own, served by the same thread.
    struct match_services {};
    explicit test_game_server(match_services);
    ~test_game_server();
    test_game_server(const test_game_server&) = delete;
    test_game_server& operator=(const test_game_server&) = delete;

    uint16_t port() const { return port_; }
    RakNet::SystemAddress address() const;
    RakNet::RakNetGUID guid() const;

    // Sent by the server's thread to every connected client.
    void SendToClients(std::vector<uint8_t> bytes);
    // Sent by the server's thread to the client of that GUID.
    void SendTo(RakNet::RakNetGUID client, std::vector<uint8_t> bytes);
    // True once the relay has logged in to the coordinator (match services only).
    bool RelayReady() const { return relayReady_; }
    // Closes every client connection with a notification.
    void DisconnectClients();
    // Forgets every client without a word, as a link that broke; returns once the server's thread has.
    void DropClients();

    // Every message received from a client, id first, in arrival order.
    std::vector<std::vector<uint8_t>> Received() const;
    std::vector<LoginRequest> Logins() const;
    // Each logged-in client as the server sees it, in login order.
    struct client_record {
        RakNet::RakNetGUID guid;
        RakNet::SystemAddress address;
        std::string name;
    };
    std::vector<client_record> LoggedIn() const;
    size_t Count(uint8_t id) const;
    // Waits until the condition holds over the server's state; false when the wait ended first.
    bool WaitFor(const std::function<bool()>& done, int milliseconds = 10000) const;

private:
    void Start();
    void Serve();
    void ServeRelay();

    RakNet::RakPeerInterface* peer_;
    uint16_t port_ = 0;
    login_answer answer_;
    bool answerLogins_;
    mutable std::mutex lock_;
    std::vector<std::vector<uint8_t>> received_;
    std::vector<LoginRequest> logins_;
    std::vector<client_record> loggedIn_;
    // Channels and the battle queue, answered for every logged-in client.
    test_lobby_answers lobby_;
    std::vector<RakNet::RakNetGUID> clients_;
    std::vector<std::function<void()>> tasks_;
    std::atomic<bool> stop_{false};
    std::unique_ptr<RakNet::NatPunchthroughServer> facilitator_;
    std::unique_ptr<RakNet::UDPProxyCoordinator> coordinator_;
    std::unique_ptr<RakNet::UDPProxyServer> relayServer_;
    RakNet::RakPeerInterface* relay_ = nullptr;
    std::atomic<bool> relayReady_{false};
    std::thread thread_;
};

} // namespace online_test
