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
#include "online/online_match.h"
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
    // The local user's 64-bit ID, read for every login message; by default the Steam user's.
    std::function<uint64_t()> user_id;
    // Maps the game's port on the router; true when it did.
    std::function<bool()> open_router_port;
    // Where the first "server_address.txt" is looked for; the user folder is the second place.
    std::string working_folder = ".";
    std::string default_host = "127.0.0.1";
    // The match's delay and sync settings; by default the engine settings' values.
    std::function<conline_match_settings()> match_settings;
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

    // The current match (conline_match.cpp); empty when none.
    static constexpr int64_t LaunchWait = 10'000 * 10'000;  // 10 s
    static constexpr int64_t ConnectWait = 40'000 * 10'000; // 40 s
    std::unique_ptr<conline_match> match;
    // The launch message's body after its id.
    void HandleLaunch(stx::memfile::reader& in);
    // Closes the match's connections, then releases it.
    void EndMultiplayerGame();
    void CloseMatchConnections();

    // The lockstep exchange (conline_lockstep.cpp). The commands are taken; the list is left empty.
    void SubmitLocalInput(uint32_t step, uint32_t checksum, std::vector<GInputEvent>& commands);
    // True when every present player's turn for the step is in; false when the step must wait.
    bool AdjustInputDelay(uint32_t step);
    // True when a checksum differs from the local one at this step.
    bool CheckSync(uint32_t step);
    // Moves slot's commands of the step's turn into the queue.
    void TakeInputForTurn(uint32_t step, uint32_t slot, std::vector<GInputEvent>& queue);
    // Turns further ahead of the current step than this are a protocol error: a peer can be ahead by
    // at most the largest delay, and announce its turns the largest delay further.
    static constexpr uint32_t FarTurnLimit = 2 * conline_match::HighestDelay + 16;

    // Chat (match_chat.cpp). A channel of 0 or more goes to the server when connected; channel
    // -1 - i goes to the match's slot i, and to the local slot only as an echo. Empty texts are not
    // sent; longer ones are cut to MaxChatBytes.
    void SendChat(int32_t channel, const std::string& text) override;
    // Raises OnReceivedChat for a line the local player sent to its own slot.
    void EchoLocalChat(uint32_t slot, const std::string& text);

    // The lobby's conversation and queue requests (lobby_services.cpp). Channel membership, client
    // lists and room counts need the login; whispers and the queue only the peer. Channels are sent
    // as their low 8 bits.
    bool Connected() const;
    void SetChatChannel(int32_t channel, bool add) override;
    void RequestClientList(int32_t channel) override;
    // Empty texts are not sent; longer ones are cut to MaxChatBytes.
    void SendWhisper(uint64_t userId, const std::string& text) override;
    // Nothing is sent unless 2 to 8 players are wanted; the flag goes in bit 7 of their byte.
    void JoinBattleQueue(uint32_t value1, uint32_t value2, uint8_t value3, int32_t playersWanted,
                         uint8_t value5, bool flag) override;
    void LeaveBattleQueue() override;
    void RequestRoomCounts() override;
    std::optional<OnlineMatchInfo> MatchInfo() override;

    // Friends (lobby_friends.cpp), sent when connected.
    void AddFriend(uint64_t userId, bool flag) override;
    void DeleteFriend(uint64_t userId) override;

    // Alliances (lobby_alliances.cpp), sent when connected and within the text limits.
    void CreateAlliance(const std::string& name, const std::string& tag, const std::string& motto,
                        uint32_t colour, uint32_t symbol) override;
    void DeleteAlliance() override;
    void JoinAlliance(const std::string& name) override;
    void LeaveAlliance() override;
    void RemoveFromAlliance(uint64_t userId) override;
    void RequestAllianceData(const std::string& name) override;
    void RequestAllAllianceData() override;
    void RequestAllianceMembers(const std::string& name) override;
    void RequestAllianceMembership(uint64_t userId) override;
    void SetAllianceOfficer(uint8_t role, uint64_t userId) override;
    void SetAllianceMotto(const std::string& motto) override;
    void SetAllianceValue(uint8_t code, uint32_t value) override;
    void AllianceBankTransfer(int32_t amount) override;

    // News, rankings, referral, e-mail and online values (lobby_news.cpp), each only when connected.
    // The value is stored before it is sent, so User_GetOnlineValue reads it at once.
    void SetOnlineValue(uint32_t key, int32_t value) override;
    void RequestNews(uint32_t first, uint32_t second) override;
    // Keeps the address as the user's e-mail; sends it when connected.
    void SendEmail(const std::string& address) override;
    void SetReferrer(uint64_t userId) override;
    void RequestRankings(uint32_t first, uint32_t second, uint32_t third) override;

    // Trades (lobby_trades.cpp), sent whenever the client holds its peer.
    void SetTrade(uint32_t offerType, uint32_t offerQuantity, uint32_t costType,
                  uint32_t costQuantity) override;
    void BuyTrade(uint64_t sellerId) override;
    void RequestOwnTrade() override;
    void RequestAllTrades() override;

private:
    void HandleServerPacket(const RakNet::Packet& packet);
    void HandlePeerPacket(const RakNet::Packet& packet);
    // Match launch and connections (conline_match.cpp).
    void StartLaunch(stx::memfile::reader& in);
    void StartConnecting();
    void CancelLaunch();
    void PunchSucceeded(const RakNet::Packet& packet, bool asked);
    void PunchFailed(const RakNet::Packet& packet, bool asked);
    void ForwardingAccepted(const RakNet::Packet& packet, stx::memfile::reader& in);
    void ForwardingFailed(const RakNet::Packet& packet, stx::memfile::reader& in);
    void TakeConnection(const RakNet::Packet& packet, bool opened);
    void PlayerConnectFailed(const RakNet::Packet& packet, uint8_t id);
    void PlayerLeft(const RakNet::Packet& packet, bool lost);
    void ConnectToSlot(conline_player_slot& slot);
    void CheckAllConnected();
    void RunMatchTimeouts(int64_t now);
    bool MatchConnecting() const { return match && match->connect_deadline != 0; }
    void RaiseLaunchStatus(const std::string& text);
    // Lockstep (conline_lockstep.cpp).
    void SendInput(uint32_t turn, uint32_t checksum, std::vector<GInputEvent>& commands, bool agrees);
    void ReceiveInput(stx::memfile::reader& in, uint32_t slotIndex);
    // The server's line of a channel: dropped for channels from ChatChannels on and for texts that
    // do not fit.
    void HandleChat(stx::memfile::reader& in);
    // A match player's chat line: dropped unless its sender holds a slot and the text fits.
    void HandlePeerChat(const RakNet::Packet& packet, stx::memfile::reader& in);
    // The server's lobby answers. A truncated one throws past_end_exception; the join and leave
    // notices have raised the events of their complete entries by then.
    void HandleWhisper(stx::memfile::reader& in);
    void HandleClientList(stx::memfile::reader& in);
    void HandlePlayerJoinRoom(stx::memfile::reader& in);
    void HandlePlayerLeaveRoom(stx::memfile::reader& in);
    void HandleRoomCounts(stx::memfile::reader& in);
    // The list raises one event per complete friend; the status notice drops a status above 2.
    void HandleFriendList(stx::memfile::reader& in);
    void HandleFriendStatus(stx::memfile::reader& in);
    void HandleFriendChange(stx::memfile::reader& in);
    // The alliance answers raise nothing when truncated. Creation and bank results count only at
    // their exact length of id and result.
    void HandleCreateAlliance(const RakNet::Packet& packet);
    void HandleAllianceBank(const RakNet::Packet& packet);
    void HandleAllianceData(stx::memfile::reader& in);
    void HandleAllAllianceData(stx::memfile::reader& in);
    void HandleAllianceMembers(stx::memfile::reader& in);
    void HandleAllianceMembership(stx::memfile::reader& in);
    // News, referral, announcements and rankings: nothing raised when truncated.
    void HandleNews(stx::memfile::reader& in);
    void HandleReferral(stx::memfile::reader& in);
    void HandleAnnouncement(stx::memfile::reader& in);
    void HandleRankings(stx::memfile::reader& in);
    // Trades: nothing raised when truncated.
    void HandleOwnTrade(stx::memfile::reader& in);
    void HandleAllTrades(stx::memfile::reader& in);
    // The slot whose player sent the packet over its own connection, or -1.
    int SenderSlot(const RakNet::Packet& packet) const;
    conline_match_settings MatchSettings() const;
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
