// The online client's connection to the game server and the login.
#include "online/conline.h"

#include "base/engine_clock.h"
#include "base/engine_log.h"
#include "interface/g_interface.h"
#include "online/login_messages.h"
#include "online/online_wire.h"
#include "online/packet_reader.h"
#include "online/router_port_mapping.h"
#include "raknet/rak_peer_interface.h"
#include "raknet/raknet_message_ids.h"
#include "raknet/raknet_packet.h"
#include "steam/steam_api.h"
#include "stx/exceptions.h"
#include "stx/host_path.h"
#include "userdata/user_folder.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>

namespace {

// The IPv4 address a host text names, or the unassigned address.
RakNet::SystemAddress ResolveIPv4(const std::string& host, uint32_t port) {
    // Asking for AF_INET only is what makes the cast to sockaddr_in below valid. No service name
    // is passed, so the port comes from the caller and not from the lookup.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    // Built as a value before freeaddrinfo releases the list that the address is read from.
    const RakNet::SystemAddress resolved =
        RakNet::SystemAddress::Raw(address->sin_addr.s_addr, static_cast<unsigned short>(port));
    freeaddrinfo(found);
    return resolved;
}

std::string UserFolder() {
    return user_folder.exists() ? *user_folder : std::string();
}

} // namespace

// Hooks the caller left empty get the engine's clock, the Steam user ID and the real router
// mapping. home_ starts as the default server and is replaced by a stored address if one loads; it
// then stays fixed while server_host and server_port may follow a redirect.
conline::conline(conline_settings settings) : settings_(std::move(settings)) {
    if (!settings_.clock) settings_.clock = EngineClock;
    if (!settings_.user_id) settings_.user_id = [] { return SteamUser()->GetSteamID().ConvertToUint64(); };
    if (!settings_.open_router_port) settings_.open_router_port = [] { return network::OpenRouterPort(); };
    home_ = {settings_.default_host, DefaultServerPort};
    if (const auto loaded = LoadServerAddress(settings_.working_folder, UserFolder())) home_ = *loaded;
    server_host = home_.host;
    server_port = home_.port;
}

conline::~conline() = default;

// True means only that an attempt has started; the outcome arrives later through RaiseLoginResult.
// A call while connected or while a reply is awaited returns false and raises nothing.
bool conline::Login(const std::string& name) {
    if (connected || login_deadline) return false;
    // Checked before user_name is touched, so a refused name leaves the previous one in place. The
    // limit counts bytes, not characters.
    if (name.size() > 255) {
        RaiseLoginResult("name invalid");
        return false;
    }
    user_name = name;
    // A login begins at the user's own server, never at the one a previous reply redirected to.
    server_host = home_.host;
    server_port = home_.port;
    redirected_ = false;
    redirect_until_ = 0;
    Publish();
    if (Connect()) return true;
    // peer can still be null here if creating it threw. In that case Connect has also stored the
    // failure's text, which RunTimeouts raises as a further result.
    RaiseLoginResult(peer && peer->last_error == "already connected" ? "wait" : "could not connect");
    return false;
}

// Shared by Login and the reconnect in RunTimeouts. The peer is made and started on first need and
// reused afterwards, so the router port is opened once per peer and not once per attempt.
bool conline::Connect() {
    try {
        if (!peer) {
            engine_log << (settings_.open_router_port() ? "UPNP opened router" : "UPNP failed to open router")
                       << std::endl;
            peer = std::make_shared<network::peer>(settings_.peer);
            Publish();
        }
        // A peer that failed to start is started again by the next attempt rather than kept dead.
        if (!peer_started_) {
            peer->Startup();
            // Set only once Startup has returned; a throw skips it and leaves the flag false.
            peer_started_ = true;
            peer->rak_peer->SetMaximumIncomingConnections(8);
            peer->AttachNatPunchthrough();
            peer->AttachUdpProxy();
        }
    } catch (const stx::critical_exception& failure) {
        // Kept for RunTimeouts to raise, since Connect itself reports only success or failure.
        pending_login_result = failure.what();
        return false;
    }
    return StartAttempt();
}

// Only begins connecting. ConnectionAccepted or ConnectionFailed finishes the attempt and clears
// attempt_active_; on an immediate refusal the attempt flags stay as they were.
bool conline::StartAttempt() {
    const std::string target = server_host + "|" + std::to_string(server_port);
    // The peer keeps its last error; only this attempt's may decide the login's result.
    peer->last_error.clear();
    if (!peer->Connect(server_host, static_cast<uint16_t>(server_port))) {
        engine_log << "Connecting to Server " << target << " Failed with " << peer->last_error << std::endl;
        return false;
    }
    engine_log << "Connecting to Server " << target << std::endl;
    attempt_active_ = true;
    attempt_abandoned_ = false;
    attempt_address_ = ResolveIPv4(server_host, server_port);
    return true;
}

void conline::SendLogin() {
    user_id = settings_.user_id();
    LoginRequest request;
    request.userId = user_id;
    request.name = user_name;
    SendToServer(EncodeLogin(request));
    // A nonzero login_deadline also serves as the mark that a login awaits its reply: Login,
    // Logout, HandleLoginReply and Disconnected all test it.
    login_deadline = settings_.clock() + LoginWait;
    engine_log << "send_login(" << user_id << "," << EscapeLogText(user_name) << ")" << std::endl;
    Publish();
}

// Without a peer or a server connection the message is dropped silently, not queued.
void conline::SendToServer(const stx::memfile::writer& message) {
    if (peer && server_guid != RakNet::UNASSIGNED_RAKNET_GUID) peer->Send(server_guid, message);
}

// The GUID is forgotten at once, without waiting for the close to finish, so later sends are
// dropped and a second call does nothing.
void conline::CloseServerConnection() {
    if (peer && server_guid != RakNet::UNASSIGNED_RAKNET_GUID) peer->CloseConnection(server_guid);
    server_guid = RakNet::UNASSIGNED_RAKNET_GUID;
}

void conline::HandleLoginReply(stx::memfile::reader& in) {
    // A reply that comes after the timeout or a logout finds no deadline and is ignored.
    if (!login_deadline) return;
    // Decoded whole before anything changes, so a short reply leaves the login as it was.
    const LoginReply reply = DecodeLoginReply(in);
    login_deadline = 0;
    if (reply.result == LoginSuccess) {
        user_name = reply.userName;
        email = reply.email;
        referral_count = reply.referralCount;
        online_values = reply.onlineValues;
        connected = true;
        // Published before the result is raised, so the interface finds the new session's data
        // when it reacts.
        Publish();
        RaiseLoginResult("success");
        SaveServerAddress();
        return;
    }
    // Every result but success gives up this connection, a redirect included, since that opens a
    // new one.
    CloseServerConnection();
    server_address = RakNet::SystemAddress();
    Publish();
    if (reply.result == LoginRedirect) {
        Redirect(reply.redirect);
        return;
    }
    RaiseLoginResult(LoginResultText(reply.result));
}

// Text with a bar names a new host and port. Text without one leaves the address alone and
// connects to the current server again.
void conline::Redirect(const std::string& text) {
    engine_log << "Redirecting To Server " << EscapeLogText(text) << std::endl;
    if (text.find('|') != std::string::npos) {
        const ServerAddress address = SplitServerAddress(text, server_port);
        // Both parts are checked before either is stored, so a refused redirect leaves the current
        // address intact.
        if (!ValidServerHost(address.host) || !ValidServerPort(address.port)) {
            engine_log << "Refused the redirect: not a host and a port of 1-65535" << std::endl;
            RaiseLoginResult("could not connect to server");
            return;
        }
        server_host = address.host;
        server_port = address.port;
        redirected_ = true;
        Publish();
    }
    // The old connection may still be closing (the same server, named again): tried every frame
    // until the login's wait ends.
    if (!StartAttempt()) redirect_until_ = settings_.clock() + LoginWait;
}

// Runs only after a successful login, so an address that never worked is not written. An address
// file in the working folder also prevents the write.
void conline::SaveServerAddress() {
    // The user's own server only: an address a reply redirected to is not the user's choice.
    if (redirected_ || UserFolder().empty()) return;
    std::error_code error;
    // With the error_code overload a failed check does not throw; it counts as "no file" and the
    // write goes ahead.
    if (std::filesystem::exists(stx::host_path(ServerAddressPath(settings_.working_folder)), error)) return;
    const std::string path = ServerAddressPath(UserFolder());
    std::ofstream file(stx::host_path(path), std::ios::binary | std::ios::trunc);
    file << server_host << "|" << server_port;
    if (!file) engine_log << "Could not write " << path << std::endl;
}

void conline::ConnectionAccepted(const RakNet::Packet& packet) {
    attempt_active_ = false;
    // Stored before the branches below, because closing the connection and sending to it both go
    // through server_guid.
    server_guid = packet.guid;
    server_address = packet.systemAddress;
    if (attempt_abandoned_) {
        // Logged out while the attempt ran: the connection is not wanted any more.
        attempt_abandoned_ = false;
        CloseServerConnection();
        server_address = RakNet::SystemAddress();
        return;
    }
    // After a lost connection the session is resumed with a single message; connected stayed true
    // throughout, so no new login is sent.
    if (reconnecting) {
        reconnecting = false;
        stx::memfile::writer resume;
        online_wire::WriteU8(resume, online_message::Resume);
        SendToServer(resume);
        return;
    }
    SendLogin();
}

// Who hears of the failure depends on why the attempt ran: nobody after a logout, the session's
// end for a reconnect, otherwise the login result.
void conline::ConnectionFailed(uint8_t id) {
    attempt_active_ = false;
    engine_log << "could not connect to server " << static_cast<int>(id) << std::endl;
    if (attempt_abandoned_) {
        attempt_abandoned_ = false;
        return;
    }
    if (reconnecting) {
        reconnecting = false;
        connected = false;
        Publish();
        RaiseServerDisconnected("connection lost");
        return;
    }
    RaiseLoginResult("could not connect to server");
}

// A session the server closed ends at once, while a lost one gets one reconnect and ends if it is
// lost again during that. When neither connected nor logging in, as after a logout, nothing is
// raised.
void conline::Disconnected(bool lost) {
    server_guid = RakNet::UNASSIGNED_RAKNET_GUID;
    if (connected) {
        if (!lost) {
            connected = false;
            Publish();
            RaiseServerDisconnected("disconnected");
        } else if (reconnecting) {
            reconnecting = false;
            connected = false;
            Publish();
            RaiseServerDisconnected("connection lost");
        } else {
            // connected stays true during the delay; RunTimeouts makes the attempt once this time
            // has passed.
            reconnect_at = settings_.clock() + ReconnectDelay;
        }
    } else if (login_deadline) {
        login_deadline = 0;
        RaiseLoginResult(lost ? "connection lost" : "disconnected");
    }
}

void conline::Logout() {
    engine_log << "logout()" << std::endl;
    // Nothing may bring the session back after the user left it.
    reconnect_at = 0;
    reconnecting = false;
    redirect_until_ = 0;
    // The attempt is left running and only marked, so that ConnectionAccepted or ConnectionFailed
    // discards its outcome.
    if (attempt_active_) attempt_abandoned_ = true;
    // Has to come before the two values it tests are cleared below.
    if (connected || login_deadline) CloseServerConnection();
    login_deadline = 0;
    if (!connected) return;
    connected = false;
    if (online_user_state.exists()) {
        // The inner scope releases the lock before Publish, which takes the same non-recursive
        // mutex and would otherwise deadlock.
        std::lock_guard<std::mutex> guard(online_user_state->lock);
        online_user_state->playerDb.reset();
    }
    Publish();
}

void conline::Shutdown() {
    peer.reset();
    // Cleared together with the peer, so a later Connect makes a new one and starts it.
    peer_started_ = false;
    attempt_active_ = false;
    Publish();
    engine_log << "Online ShutDown" << std::endl;
}

// Needs to be called regularly, as nothing else ends a wait. For each timer 0 means off, and the
// comparison is strict: a deadline of 5000 still holds at 5000 and ends at 5001.
void conline::RunTimeouts() {
    const int64_t now = settings_.clock();
    if (login_deadline && now > login_deadline) {
        login_deadline = 0;
        CloseServerConnection();
        RaiseLoginResult("no response received");
    }
    if (redirect_until_) {
        if (now > redirect_until_) {
            redirect_until_ = 0;
            RaiseLoginResult("could not connect to server");
        } else if (StartAttempt()) {
            redirect_until_ = 0;
        }
    }
    if (reconnect_at && now > reconnect_at) {
        // Cleared before the attempt, so one lost connection leads to one try and not one on every
        // run.
        reconnect_at = 0;
        if (Connect()) {
            // Connect has only begun the attempt; this flag tells the later callbacks to resume
            // the session instead of logging in.
            reconnecting = true;
        } else {
            connected = false;
            Publish();
            RaiseServerDisconnected("connection lost");
        }
    }
    RunMatchTimeouts(now);
    if (!pending_login_result.empty()) {
        const std::string text = std::move(pending_login_result);
        // Emptied before the result is raised: the interface may call Login from its handler, and
        // a new failure stored there must survive.
        pending_login_result.clear();
        RaiseLoginResult(text);
    }
}

// Copies the session into the shared state under its lock, so readers elsewhere need not touch
// this object. Call it after changing any of these fields, and never with that lock held.
void conline::Publish() {
    if (!online_user_state.exists()) return;
    OnlineUserState& state = *online_user_state;
    std::lock_guard<std::mutex> guard(state.lock);
    state.hasPeer = peer != nullptr;
    state.connected = connected;
    state.userId = user_id;
    state.userName = user_name;
    state.onlineValues = online_values;
    state.email = email;
    state.referralCount = referral_count;
    state.serverHost = server_host;
}

// Without an interface attached the result is dropped, not kept for later.
void conline::RaiseLoginResult(const std::string& text) {
    if (ui_) ui_->OnLoginResult(text);
}

void conline::RaiseServerDisconnected(const std::string& reason) {
    if (ui_) ui_->OnServerDisconnected(reason);
}
