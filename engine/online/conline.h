// conline: the online client's connection to the game server and the login of the local player.
//
// The client belongs to the main thread. The fields the user script functions read from other
// threads are copied into online_user_state under its lock whenever they change.
//
// A packet counts as the server's only when it comes from the connection this client opened: the
// address and GUID the server accepted with, or, before that, a connection notice about the address
// of the attempt under way. With neither, nothing is the server's, so no other peer can speak for it.
#pragma once

#include "online/network_peer.h"
#include "online/online_user_state.h"
#include "online/server_address.h"
#include "raknet/raknet_types.h"
#include "stx/memfile.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class GInterface;

namespace RakNet {
struct Packet;
}

struct conline_settings {
    network::peer_settings peer;
    // The wall clock in 100 ns units.
    std::function<int64_t()> clock;
    // The local user's 64-bit ID, read for every login message.
    std::function<uint64_t()> user_id;
    // Maps the game's port on the router; true when it did.
    std::function<bool()> open_router_port;
    // Where the first "server_address.txt" is looked for; the user folder is the second place.
    std::string working_folder = ".";
    std::string default_host = "127.0.0.1";
};

class conline : public OnlineUserRequests {
public:
    static constexpr int64_t LoginWait = 10'000 * 10'000;      // 10 s
    static constexpr int64_t ReconnectDelay = 30'000 * 10'000; // 30 s

    // Applies the server address files.
    explicit conline(conline_settings settings);
    ~conline() override;
    conline(const conline&) = delete;
    conline& operator=(const conline&) = delete;

    // Events are raised into this interface; none while it is null.
    void SetInterface(GInterface* ui) { ui_ = ui; }

    // Starts a login; true when a connection attempt was started.
    bool Login(const std::string& name) override;
    bool Connect();
    void SendLogin();
    void Logout();
    // Releases the peer.
    void Shutdown();
    // The frame pump: time-outs, then every waiting packet.
    void Update();
    // One received packet, as the pump hands it on.
    void HandlePacket(const RakNet::Packet& packet);
    bool IsServerPacket(const RakNet::Packet& packet) const;
    void SendToServer(const stx::memfile::writer& message);

    std::string server_host;
    uint32_t server_port = DefaultServerPort;
    RakNet::SystemAddress server_address; // empty until the server accepts a connection
    RakNet::RakNetGUID server_guid;
    std::shared_ptr<network::peer> peer;
    bool connected = false;
    uint64_t user_id = 0;
    std::string user_name;
    int64_t login_deadline = 0;
    std::string pending_login_result;
    int64_t reconnect_at = 0;
    bool reconnecting = false;
    std::map<uint32_t, uint32_t> online_values;
    std::string email;
    uint32_t referral_count = 0;

private:
    void HandleServerPacket(const RakNet::Packet& packet);
    void HandleLoginReply(stx::memfile::reader& in);
    void Redirect(const std::string& text);
    void ConnectionAccepted(const RakNet::Packet& packet);
    void ConnectionFailed(uint8_t id);
    void Disconnected(bool lost);
    void RunTimeouts();
    void CloseServerConnection();
    bool StartAttempt();
    void SaveServerAddress();
    void Publish();
    void RaiseLoginResult(const std::string& text);
    void RaiseServerDisconnected(const std::string& reason);

    conline_settings settings_;
    GInterface* ui_ = nullptr;
    bool peer_started_ = false;
    // The user's own server; a redirect changes the current one only until the next login.
    ServerAddress home_;
    bool redirected_ = false;
    // A redirect whose attempt could not start yet is tried again until then (0: none).
    int64_t redirect_until_ = 0;
    // The connection attempt under way and the address it goes to.
    bool attempt_active_ = false;
    bool attempt_abandoned_ = false;
    RakNet::SystemAddress attempt_address_ = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
};
