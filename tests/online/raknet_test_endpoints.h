// Peers on loopback for the network tests: started on ports the system picks, pumped until a
// condition holds or a generous wait ends, with every received packet kept for the assertions.
#pragma once

#include "raknet/rak_peer_interface.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace online_test {

struct received_packet {
    uint8_t id = 0;
    std::vector<uint8_t> bytes; // the whole packet, identifier first
    RakNet::SystemAddress from;
    RakNet::RakNetGUID guid;
    bool local = false;
};

// Anything with a Receive loop the pump can drain.
class inbox_owner {
public:
    virtual ~inbox_owner() = default;
    virtual RakNet::RakPeerInterface& rak() = 0;

    void Pump();
    // The first packet with that identifier, or nullptr.
    const received_packet* Find(uint8_t id) const;
    size_t Count(uint8_t id) const;

    std::vector<received_packet> inbox;
};

class test_endpoint : public inbox_owner {
public:
    explicit test_endpoint(unsigned short maxIncoming = 8, unsigned maxConnections = 8);
    ~test_endpoint() override;

    RakNet::RakPeerInterface& rak() override { return *peer_; }
    uint16_t port() const;
    RakNet::SystemAddress address() const; // 127.0.0.1 and the port
    RakNet::RakNetGUID guid() const { return peer_->GetMyGUID(); }

private:
    RakNet::RakPeerInterface* peer_;
};

// A bound UDP socket that never reads: a host that never answers.
class silent_host {
public:
    silent_host();
    ~silent_host();
    uint16_t port() const { return port_; }

private:
    int socket_ = -1;
    uint16_t port_ = 0;
};

// Pumps every inbox until done() holds; false when the wait ended first.
bool PumpUntil(std::initializer_list<inbox_owner*> endpoints, const std::function<bool()>& done,
               std::chrono::milliseconds wait = std::chrono::seconds(10));
// Pumps for a fixed time, for checks that something does not arrive.
void PumpFor(std::initializer_list<inbox_owner*> endpoints, std::chrono::milliseconds time);
// Connects from to to and waits until both sides announced the connection.
bool ConnectAndWait(inbox_owner& from, inbox_owner& to, const RakNet::SystemAddress& toAddress);

// Collects the stand-in's log lines while it lives, and restores silence after.
class captured_log {
public:
    captured_log();
    ~captured_log();
    bool Contains(const std::string& part) const;
    // How many lines hold the part.
    size_t Count(const std::string& part) const;
};

} // namespace online_test
