// The ENet-backed peer: connections and their hello frames, the receive queue, the network thread.
#include "raknet/drop_log.h"
#include "raknet/rak_peer_interface.h"
#include "raknet/raknet_log.h"
#include "raknet/raknet_message_ids.h"
#include "raknet/raknet_wire.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <thread>

namespace RakNet {

namespace {

using Clock = std::chrono::steady_clock;

// The data of an ENet disconnection that is a notification; a time-out carries 0.
constexpr enet_uint32 kNotifyDisconnect = 0x51;
// Used for incoming connections and for outgoing ones that name no time-out, until SetTimeoutTime
// replaces it.
constexpr TimeMS kDefaultTimeoutMS = 10000;
// Upper bound for the ping interval that ApplyTimeout derives from the time-out.
constexpr TimeMS kLongestPingInterval = 500;
// ENet peers beyond the connection limit, so a connection too many is refused with a notice
// instead of being dropped unanswered.
constexpr size_t kSpareEnetPeers = 4;
// How long the network thread sleeps in poll; ENet's retransmissions and pings are timed by it.
constexpr int kServiceWaitMS = 5;
// The network thread leaves the host alone while the application served it this recently: two
// threads taking turns at one socket only add lock hand-offs and wake-ups to every datagram.
constexpr std::chrono::milliseconds kServiceWait{kServiceWaitMS};
// Events one serving of the host handles at most, and packets plugins take in one Receive: a system
// that floods must not hold the host's lock, or keep the application in Receive, for long.
constexpr int kMostEventsPerServe = 256;
constexpr int kMostPluginPacketsPerReceive = 256;

// ENet is initialized once for the process, however many peers are created and from whichever
// threads; call_once makes later callers wait until the first has finished.
void StartEnet() {
    static std::once_flag started;
    std::call_once(started, [] { enet_initialize(); });
}

// Joins two random values into 64 bits and mixes in the clock. The value that stands for no GUID
// is drawn again, as Find takes it to mean a search by address.
uint64_t MakeGuid() {
    std::random_device device;
    uint64_t value;
    do {
        value = (static_cast<uint64_t>(device()) << 32) ^ device() ^
                static_cast<uint64_t>(Clock::now().time_since_epoch().count());
    } while (value == UNASSIGNED_RAKNET_GUID.g);
    return value;
}

// ENet keeps the host in network byte order and the port in host order; SystemAddress holds them
// the same way, so neither is swapped here or in ToEnet.
SystemAddress FromEnet(const ENetAddress& address) {
    return SystemAddress::Raw(address.host, address.port);
}

ENetAddress ToEnet(const SystemAddress& address) {
    ENetAddress out;
    out.host = address.ipv4;
    out.port = address.port;
    return out;
}

// Every packet the peer hands out; a received message keeps the ENet packet it came in, so its
// bytes are not copied again.
struct HeldPacket : Packet {
    // Set for a packet that wraps an ENet packet, whose bytes data then points into; null when
    // data is an array of its own. FreePacket decides by it what to release.
    ENetPacket* source = nullptr;
};

// Allocates at least one byte, so data is not null even for length 0. The bytes are not
// initialized; the caller fills them.
Packet* NewPacket(size_t length) {
    auto* packet = new HeldPacket;
    packet->data = new unsigned char[length ? length : 1];
    packet->length = static_cast<unsigned>(length);
    return packet;
}

// The packet for a message frame: its bytes are the ENet packet's after the frame kind.
Packet* WrapPacket(ENetPacket* source, const uint8_t* body, size_t length) {
    auto* packet = new HeldPacket;
    packet->source = source;
    // Points into the ENet packet, so body must lie within source, and source must live as long as
    // this packet.
    packet->data = const_cast<unsigned char*>(body);
    packet->length = static_cast<unsigned>(length);
    return packet;
}

// Takes a packet made by NewPacket or WrapPacket: the cast to HeldPacket is unchecked, so a plain
// Packet must not come here.
void FreePacket(Packet* packet) {
    auto* held = static_cast<HeldPacket*>(packet);
    if (held->source)
        enet_packet_destroy(held->source);
    else
        delete[] held->data;
    delete held;
}

// Longer passwords are cut, as the frame that carries them holds no more.
std::vector<uint8_t> PasswordBytes(const char* data, int length) {
    // No password and an empty one give the same empty vector. Both sides cut alike, so two
    // passwords that agree in their first kLongestPassword bytes count as equal.
    if (!data || length <= 0) return {};
    return std::vector<uint8_t>(data,
                                data + std::min<size_t>(static_cast<size_t>(length), wire::kLongestPassword));
}

// Identifiers of messages between plugins, which Receive does not let through to the application.
// The range relies on the order of the enumeration.
bool IsPluginIdentifier(unsigned char id) {
    return id >= ID_PLUGIN_NAT_OPEN_REQUEST && id <= ID_PLUGIN_PROXY_CLOSED;
}

// The reason byte comes from the other side, so HandleFrame passes on these five alone and turns
// other values into a failed attempt.
bool IsRefusalNotice(uint8_t id) {
    return id == ID_ALREADY_CONNECTED || id == ID_NO_FREE_INCOMING_CONNECTIONS ||
           id == ID_CONNECTION_BANNED || id == ID_INVALID_PASSWORD || id == ID_INCOMPATIBLE_PROTOCOL_VERSION;
}

// A host name or dotted address to an IPv4 address; false when it cannot be resolved.
bool Resolve(const char* host, uint32_t& ipv4) {
    in_addr parsed{};
    // A dotted address is taken directly and needs no lookup, which could block on the network.
    if (inet_pton(AF_INET, host, &parsed) == 1) {
        ipv4 = parsed.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    // The first result is used; the hints admit IPv4 alone, so the cast to sockaddr_in holds.
    ipv4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

// ENet reports only that binding failed; a trial bind tells a busy port from other failures.
StartupResult ProbeBind(const ENetAddress& address) {
    // Port 0 lets the system choose, so there is no busy port to detect.
    if (address.port == 0) return RAKNET_STARTED;
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    if (probe < 0) return SOCKET_FAILED_TO_BIND;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = address.host;
    local.sin_port = htons(address.port);
    StartupResult result = RAKNET_STARTED;
    if (bind(probe, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        result = errno == EADDRINUSE ? SOCKET_PORT_ALREADY_IN_USE : SOCKET_FAILED_TO_BIND;
    // Closed before ENet binds the same port. If another process takes the port in between,
    // enet_host_create fails and Startup reports SOCKET_FAILED_TO_BIND.
    close(probe);
    return result;
}

// What is known of one ENet peer in use. A connection starts as Connecting and becomes Connected
// in AcceptHello; from Closing and Refused it does not return, and its entry then waits for ENet's
// disconnect event.
struct Connection {
    enum class State {
        Connecting, // ENet handshake or hello still outstanding
        Connected,  // announced to the application
        Closing,    // closed by us with a notification; ends silently
        Refused,    // refused by either side; ends silently
    };
    ENetPeer* enetPeer = nullptr;
    SystemAddress address;
    // Set by AcceptHello, together with the change to Connected.
    RakNetGUID guid;
    bool outgoing = false;
    State state = State::Connecting;
    // Read while the state is Connecting; ExpireAttempts ends the connection once it has passed.
    Clock::time_point attemptDeadline;
    // Outgoing: the password to send; incoming: the one the other side sent.
    std::vector<uint8_t> password;
};

// An address pattern refused at connection: dotted octets, each a number or "*".
struct Ban {
    std::string pattern;
    bool forever = true;
    // Has a meaning only when forever is false.
    Clock::time_point until;
};

bool MatchesPattern(const std::string& pattern, const std::string& dotted) {
    size_t p = 0, d = 0;
    while (p <= pattern.size() && d <= dotted.size()) {
        const size_t patternEnd = std::min(pattern.find('.', p), pattern.size());
        const size_t dottedEnd = std::min(dotted.find('.', d), dotted.size());
        const std::string octet = pattern.substr(p, patternEnd - p);
        if (octet != "*" && octet != dotted.substr(d, dottedEnd - d)) return false;
        if (patternEnd == pattern.size() || dottedEnd == dotted.size())
            return patternEnd == pattern.size() && dottedEnd == dotted.size();
        p = patternEnd + 1;
        d = dottedEnd + 1;
    }
    return false;
}

} // namespace

// The state behind the public class. Its methods expect the caller to hold the lock and do not
// take it themselves, except ServeUntilStopped, which runs on the network thread and takes it for
// each serving. The mutex is not recursive, so locking in one of the other helpers would deadlock.
struct RakPeerInterface::Impl {
    // Guards every field below but the thread handle and the stop flag.
    mutable std::mutex lock;
    // Null while the peer is not started; the public methods test it under the lock before they
    // use ENet.
    ENetHost* host = nullptr;
    // Keyed by the ENet peer, since that is what events carry.
    std::map<ENetPeer*, Connection> connections;
    // Owns its packets until Receive hands them out or FreeQueue releases them.
    std::deque<Packet*> received;
    // Lines for the log, written by Receive so that the sink is only ever called on its thread.
    std::vector<std::string> pendingLog;
    // Lines about dropped traffic go through it to pendingLog.
    DropLog dropLog;
    RakNetGUID myGuid{MakeGuid()};
    SystemAddress boundAddress = UNASSIGNED_SYSTEM_ADDRESS;
    unsigned maxConnections = 0;
    // Starts at 0, so incoming connections are refused until SetMaximumIncomingConnections raises
    // it.
    unsigned short maxIncoming = 0;
    TimeMS defaultTimeout = kDefaultTimeoutMS;
    uint32_t sendCount = 0;
    std::vector<uint8_t> incomingPassword;
    std::vector<Ban> bans;

    std::thread networkThread;
    // Atomic because the network thread tests it without the lock.
    std::atomic<bool> stopping{false};
    // When the application last served the host itself (steady clock ticks).
    std::atomic<Clock::rep> appServedAt{0};

    // The peer whose host is being served on this thread. ENet's intercept callback gets no
    // pointer of ours, so ServeOne leaves it here; it is thread-local because two peers may be
    // served on different threads at once.
    static thread_local Impl* serving;

    void Serve();
    void ServeUntilQueued();
    void LogDrop(const SystemAddress& from, std::string line);
    bool ServeOne();
    void HandleEvent(const ENetEvent& event);
    bool HandleFrame(Connection& connection, ENetPacket* packet);
    void ExpireAttempts(Clock::time_point now);
    void SendHello(ENetPeer* peer);
    void AcceptHello(Connection& connection, const RakNetGUID& guid);
    void Refuse(Connection& connection, uint8_t reason);
    void RefuseVersion(Connection& connection);
    bool IsConnectedElsewhere(const Connection& connection, const RakNetGUID& guid) const;
    bool IsBanned(uint32_t ipv4);
    void RemoveBan(const std::string& pattern);
    void QueueNotice(uint8_t id, const SystemAddress& address, const RakNetGUID& guid);
    void QueueCopy(const uint8_t* bytes, size_t length, const SystemAddress& address, const RakNetGUID& guid);
    Connection* Find(const AddressOrGUID& target);
    Connection* FindConnected(const AddressOrGUID& target);
    unsigned CountIncoming() const;
    void ApplyTimeout(ENetPeer* peer, TimeMS timeout) const;
    bool SendFrame(ENetPeer* peer, uint8_t kind, const void* body, size_t length, enet_uint32 flags);
    bool SendWhole(uint8_t kind, const uint8_t* body, size_t length, const AddressOrGUID& target);
    void ServeUntilStopped(int socket);
    void FreeQueue();
    static int Intercept(ENetHost* host, ENetEvent* event);
};

thread_local RakPeerInterface::Impl* RakPeerInterface::Impl::serving = nullptr;

// One event from the host, handled; false when there was none.
bool RakPeerInterface::Impl::ServeOne() {
    serving = this;
    ENetEvent event;
    // A punch datagram taken by Intercept is queued without an event, so a false result does not
    // mean that received is empty.
    const bool served = host && enet_host_service(host, &event, 0) > 0;
    serving = nullptr;
    if (served) HandleEvent(event);
    return served;
}

// What the host holds, up to the bound: for the network thread, which serves while the application
// is away.
void RakPeerInterface::Impl::Serve() {
    for (int served = 0; served < kMostEventsPerServe && ServeOne(); ++served) {
    }
    const auto now = Clock::now();
    ExpireAttempts(now);
    dropLog.Flush(now, pendingLog);
}

void RakPeerInterface::Impl::LogDrop(const SystemAddress& from, std::string line) {
    dropLog.Drop(from, std::move(line), Clock::now(), pendingLog);
}

// Only until one packet waits, as a plain ENet loop would: acknowledgements then leave with the
// next send or service instead of in datagrams of their own.
void RakPeerInterface::Impl::ServeUntilQueued() {
    const auto now = Clock::now();
    // Tells the network thread that the application is serving the host, so that it stays away for
    // the next kServiceWaitMS.
    appServedAt.store(now.time_since_epoch().count(), std::memory_order_relaxed);
    for (int served = 0; served < kMostEventsPerServe && received.empty() && ServeOne(); ++served) {
    }
    ExpireAttempts(now);
    dropLog.Flush(now, pendingLog);
}

// Punch datagrams arrive on the ENet socket; they become plugin packets and never reach ENet.
int RakPeerInterface::Impl::Intercept(ENetHost* host, ENetEvent*) {
    Impl* self = serving;
    // Runs inside enet_host_service, with the lock already held. Returning 0 leaves the datagram
    // to ENet, 1 takes it. While Shutdown waits, serving is null, so punch datagrams are no longer
    // queued.
    if (!self || !wire::HasPunchMagic(host->receivedData, host->receivedDataLength)) return 0;
    wire::PunchKind kind;
    uint64_t guid;
    const SystemAddress from = FromEnet(host->receivedAddress);
    if (!wire::ParsePunchDatagram(host->receivedData, host->receivedDataLength, kind, guid)) {
        self->LogDrop(from, "RakNet: dropped malformed punch datagram from " + from.ToString());
        return 1;
    }
    // The two-byte packet the NAT plugins expect: identifier and kind, with the datagram's GUID
    // given as the sender's.
    const uint8_t notice[] = {ID_PLUGIN_NAT_PUNCH_DATAGRAM, static_cast<uint8_t>(kind)};
    self->QueueCopy(notice, sizeof notice, from, RakNetGUID(guid));
    return 1;
}

// Turns ENet events into connection states and queued notices. A peer found in connections at a
// connect event is an attempt of ours, since Connect entered it there; an unknown one is a system
// connecting to us.
void RakPeerInterface::Impl::HandleEvent(const ENetEvent& event) {
    ENetPeer* peer = event.peer;
    auto found = connections.find(peer);
    switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT: {
        if (found != connections.end()) {
            // Our own attempt: the password first, so the other side has it when our hello comes.
            const Connection& outgoing = found->second;
            if (!outgoing.password.empty())
                SendFrame(peer, static_cast<uint8_t>(wire::FrameKind::Password), outgoing.password.data(),
                          outgoing.password.size(), ENET_PACKET_FLAG_RELIABLE);
            SendHello(peer);
            break;
        }
        Connection incoming;
        incoming.enetPeer = peer;
        incoming.address = FromEnet(peer->address);
        // Entered before the limits are checked, so the new connection counts itself and the tests
        // use >. With maxIncoming 2, a third one makes the count 3 and is refused.
        Connection& added = connections.emplace(peer, incoming).first->second;
        if (IsBanned(added.address.ipv4))
            Refuse(added, ID_CONNECTION_BANNED);
        else if (CountIncoming() > maxIncoming || connections.size() > maxConnections)
            Refuse(added, ID_NO_FREE_INCOMING_CONNECTIONS);
        else
            ApplyTimeout(peer, defaultTimeout);
        // Our hello waits for theirs: until then the connection may still be refused. A system that
        // never sends one must not keep its place for longer than the time-out.
        added.attemptDeadline = Clock::now() + std::chrono::milliseconds(defaultTimeout);
        break;
    }
    case ENET_EVENT_TYPE_RECEIVE:
        // HandleFrame returns true when the queue has taken the packet over; otherwise it must be
        // destroyed here, also when the peer is unknown.
        if (found == connections.end() || !HandleFrame(found->second, event.packet))
            enet_packet_destroy(event.packet);
        break;
    case ENET_EVENT_TYPE_DISCONNECT: {
        if (found == connections.end()) break;
        // Copied, because the entry is erased before the notice that needs its address and GUID is
        // queued.
        const Connection gone = found->second;
        connections.erase(found);
        // The application has not heard of an incoming connection that ends while Connecting, so
        // only an outgoing one gives a notice. Closing and Refused match neither branch and end
        // without one.
        if (gone.state == Connection::State::Connecting) {
            if (gone.outgoing)
                QueueNotice(ID_CONNECTION_ATTEMPT_FAILED, gone.address, UNASSIGNED_RAKNET_GUID);
        } else if (gone.state == Connection::State::Connected) {
            const uint8_t id =
                event.data == kNotifyDisconnect ? ID_DISCONNECTION_NOTIFICATION : ID_CONNECTION_LOST;
            QueueNotice(id, gone.address, gone.guid);
        }
        break;
    }
    case ENET_EVENT_TYPE_NONE:
        break;
    }
}

// True when the packet was queued for the application and so now belongs to the queue.
bool RakPeerInterface::Impl::HandleFrame(Connection& connection, ENetPacket* packet) {
    const size_t length = packet->dataLength;
    wire::Frame frame;
    const wire::FrameError error = wire::ParseFrame(packet->data, length, frame);
    if (error != wire::FrameError::None) {
        LogDrop(connection.address, std::string("RakNet: dropped ") + wire::DescribeFrameError(error) +
                                        " frame of " + std::to_string(length) + " bytes from " +
                                        connection.address.ToString());
        if (error == wire::FrameError::WrongVersion && connection.state == Connection::State::Connecting)
            RefuseVersion(connection);
        return false;
    }
    switch (frame.kind) {
    case wire::FrameKind::Hello:
        // A second hello on a connection already accepted is ignored, so its GUID cannot change.
        if (connection.state == Connection::State::Connecting)
            AcceptHello(connection, RakNetGUID(frame.guid));
        return false;
    case wire::FrameKind::Reject:
        // Only the side that connected takes a rejection. The other side disconnects once the
        // frame is sent, and the Refused state lets that event pass without a second notice.
        if (connection.state != Connection::State::Connecting || !connection.outgoing) return false;
        connection.state = Connection::State::Refused;
        QueueNotice(IsRefusalNotice(frame.rejectReason) ? frame.rejectReason
                                                        : static_cast<uint8_t>(ID_CONNECTION_ATTEMPT_FAILED),
                    connection.address, UNASSIGNED_RAKNET_GUID);
        return false;
    case wire::FrameKind::Password:
        // The bytes are copied, as the packet is destroyed after the return; AcceptHello compares
        // them when the hello comes.
        if (connection.state == Connection::State::Connecting && !connection.outgoing)
            connection.password.assign(frame.body, frame.body + frame.bodyLength);
        return false;
    case wire::FrameKind::Message:
    case wire::FrameKind::Plugin: {
        if (connection.state != Connection::State::Connected) {
            LogDrop(connection.address, "RakNet: dropped a message that came before the hello from " +
                                            connection.address.ToString());
            return false;
        }
        // The queued packet takes over the ENet packet, and returning true keeps HandleEvent from
        // destroying it.
        Packet* queued = WrapPacket(packet, frame.body, frame.bodyLength);
        queued->systemAddress = connection.address;
        queued->guid = connection.guid;
        received.push_back(queued);
        return true;
    }
    }
    return false;
}

void RakPeerInterface::Impl::SendHello(ENetPeer* peer) {
    // The first byte of hello goes as the frame kind, which SendFrame writes in front of the rest,
    // so the bytes arrive as MakeHello built them.
    const auto hello = wire::MakeHello(myGuid.g);
    SendFrame(peer, hello[0], hello.data() + 1, hello.size() - 1, ENET_PACKET_FLAG_RELIABLE);
}

// The other side's hello: the side that accepts checks it first and answers with its own.
void RakPeerInterface::Impl::AcceptHello(Connection& connection, const RakNetGUID& guid) {
    // Password and duplicate are checked before our hello leaves, since the other side takes that
    // hello as its acceptance. The side that connected checks neither; the hello it receives makes
    // the connection Connected at once.
    if (!connection.outgoing) {
        if (connection.password != incomingPassword) return Refuse(connection, ID_INVALID_PASSWORD);
        if (IsConnectedElsewhere(connection, guid)) return Refuse(connection, ID_ALREADY_CONNECTED);
        SendHello(connection.enetPeer);
    }
    connection.guid = guid;
    connection.state = Connection::State::Connected;
    QueueNotice(connection.outgoing ? ID_CONNECTION_REQUEST_ACCEPTED : ID_NEW_INCOMING_CONNECTION,
                connection.address, connection.guid);
}

// Tells the side that connected why, and lets the connection end silently once that is sent.
void RakPeerInterface::Impl::Refuse(Connection& connection, uint8_t reason) {
    const auto reject = wire::MakeReject(reason);
    SendFrame(connection.enetPeer, reject[0], reject.data() + 1, reject.size() - 1,
              ENET_PACKET_FLAG_RELIABLE);
    // Set here so that the later disconnect event gives no notice and Find no longer returns the
    // connection.
    connection.state = Connection::State::Refused;
    enet_peer_disconnect_later(connection.enetPeer, 0);
}

// A hello of another protocol version: refused by the side that accepts, reported by the other.
void RakPeerInterface::Impl::RefuseVersion(Connection& connection) {
    if (!connection.outgoing) return Refuse(connection, ID_INCOMPATIBLE_PROTOCOL_VERSION);
    connection.state = Connection::State::Refused;
    QueueNotice(ID_INCOMPATIBLE_PROTOCOL_VERSION, connection.address, UNASSIGNED_RAKNET_GUID);
    enet_peer_disconnect_later(connection.enetPeer, 0);
}

// The same system on another connection, such as once directly and once through a proxy.
bool RakPeerInterface::Impl::IsConnectedElsewhere(const Connection& connection,
                                                  const RakNetGUID& guid) const {
    // Closing counts too, since that connection exists until ENet reports its end. The connection
    // being checked is itself in the map and has to be skipped.
    for (const auto& [peer, c] : connections)
        if (&c != &connection && c.guid == guid &&
            (c.state == Connection::State::Connected || c.state == Connection::State::Closing))
            return true;
    return false;
}

// Expired bans are removed here, at the time of use, so no timer is needed for them.
bool RakPeerInterface::Impl::IsBanned(uint32_t ipv4) {
    const auto now = Clock::now();
    bans.erase(
        std::remove_if(bans.begin(), bans.end(), [&](const Ban& b) { return !b.forever && now >= b.until; }),
        bans.end());
    const std::string dotted = SystemAddress::Raw(ipv4, 0).ToString(false);
    return std::any_of(bans.begin(), bans.end(),
                       [&](const Ban& b) { return MatchesPattern(b.pattern, dotted); });
}

void RakPeerInterface::Impl::RemoveBan(const std::string& pattern) {
    bans.erase(std::remove_if(bans.begin(), bans.end(), [&](const Ban& b) { return b.pattern == pattern; }),
               bans.end());
}

// Ends connections still waiting for a hello at their deadline. Neither ENet call used here leads
// to a disconnect event on this side, so the entry must be erased here and the notice of a failed
// attempt queued by hand.
void RakPeerInterface::Impl::ExpireAttempts(Clock::time_point now) {
    for (auto it = connections.begin(); it != connections.end();) {
        const Connection& c = it->second;
        if (c.state != Connection::State::Connecting || now < c.attemptDeadline) {
            ++it;
            continue;
        }
        if (c.outgoing) {
            QueueNotice(ID_CONNECTION_ATTEMPT_FAILED, c.address, UNASSIGNED_RAKNET_GUID);
            enet_peer_reset(c.enetPeer);
        } else {
            LogDrop(c.address,
                    "RakNet: dropped a connection that sent no hello from " + c.address.ToString());
            // Sends the other side one unconfirmed disconnect and frees the ENet peer at once,
            // without waiting for an answer.
            enet_peer_disconnect_now(c.enetPeer, 0);
        }
        it = connections.erase(it);
    }
}

void RakPeerInterface::Impl::QueueNotice(uint8_t id, const SystemAddress& address, const RakNetGUID& guid) {
    QueueCopy(&id, 1, address, guid);
}

// Gives the queue a packet with bytes of its own, for content that does not live in an ENet
// packet, such as a notice byte on the stack.
void RakPeerInterface::Impl::QueueCopy(const uint8_t* bytes, size_t length, const SystemAddress& address,
                                       const RakNetGUID& guid) {
    Packet* packet = NewPacket(length);
    std::memcpy(packet->data, bytes, length);
    packet->systemAddress = address;
    packet->guid = guid;
    received.push_back(packet);
}

// Searches by GUID when the target has one, otherwise by address. Refused connections are passed
// over, so their address can be connected to again while ENet still winds them down.
Connection* RakPeerInterface::Impl::Find(const AddressOrGUID& target) {
    const bool byGuid = target.rakNetGuid != UNASSIGNED_RAKNET_GUID;
    for (auto& [peer, c] : connections) {
        if (c.state == Connection::State::Refused) continue;
        if (byGuid ? c.guid == target.rakNetGuid : c.address == target.systemAddress) return &c;
    }
    return nullptr;
}

Connection* RakPeerInterface::Impl::FindConnected(const AddressOrGUID& target) {
    Connection* c = Find(target);
    return c && c->state == Connection::State::Connected ? c : nullptr;
}

// Connections that are closing or refused do not take up an incoming place, though they still
// count towards maxConnections until they are erased.
unsigned RakPeerInterface::Impl::CountIncoming() const {
    unsigned count = 0;
    for (const auto& [peer, c] : connections)
        if (!c.outgoing &&
            (c.state == Connection::State::Connecting || c.state == Connection::State::Connected))
            ++count;
    return count;
}

// A quarter of the time-out, held between 1 and 500 ms, becomes the ping interval: 10000 ms gives
// 500, 1000 gives 250, and 2 gives 1, because ENet would take 0 as a request for its own default.
void RakPeerInterface::Impl::ApplyTimeout(ENetPeer* peer, TimeMS timeout) const {
    // Minimum and maximum are the same, so ENet gives the peer up after that time without an
    // acknowledgement, whatever the number of retransmissions.
    enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, timeout, timeout);
    // Idle connections are noticed only through pings, so ping often enough for short time-outs.
    enet_peer_ping_interval(peer, std::max<TimeMS>(1, std::min(kLongestPingInterval, timeout / 4)));
}

bool RakPeerInterface::Impl::SendFrame(ENetPeer* peer, uint8_t kind, const void* body, size_t length,
                                       enet_uint32 flags) {
    // One byte more than the body, for the frame kind. The packet is created without data and
    // filled here, so the body is copied once.
    ENetPacket* packet = enet_packet_create(nullptr, length + 1, flags);
    if (!packet) return false;
    packet->data[0] = kind;
    if (length) std::memcpy(packet->data + 1, body, length);
    if (enet_peer_send(peer, 0, packet) != 0) {
        // After a successful send ENet owns the packet; after a failed one it still belongs to us.
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

// Sends one frame reliably to a connected system.
bool RakPeerInterface::Impl::SendWhole(uint8_t kind, const uint8_t* body, size_t length,
                                       const AddressOrGUID& target) {
    Connection* c = host ? FindConnected(target) : nullptr;
    if (!c || !SendFrame(c->enetPeer, kind, body, length, ENET_PACKET_FLAG_RELIABLE)) return false;
    // Sends at once instead of waiting for the next serving of the host.
    enet_host_flush(host);
    return true;
}

// Keeps the host served while the application is not calling in. The socket comes as a parameter,
// so poll can wait on it without the lock.
void RakPeerInterface::Impl::ServeUntilStopped(int socket) {
    while (!stopping.load()) {
        const Clock::duration sinceApplication(Clock::now().time_since_epoch().count() -
                                               appServedAt.load(std::memory_order_relaxed));
        if (sinceApplication < kServiceWait) {
            // If the application served the host 2 ms ago, the thread sleeps the remaining 3 ms
            // and tests again.
            std::this_thread::sleep_for(kServiceWait - sinceApplication);
            continue;
        }
        pollfd waiting{socket, POLLIN, 0};
        // Returns early when a datagram arrives. Serve runs either way, as expired attempts and
        // the counts in the drop log are due without one.
        poll(&waiting, 1, kServiceWaitMS);
        std::lock_guard<std::mutex> guard(lock);
        Serve();
    }
}

void RakPeerInterface::Impl::FreeQueue() {
    for (Packet* packet : received)
        FreePacket(packet);
    received.clear();
}

RakPeerInterface* RakPeerInterface::GetInstance() {
    return new RakPeerInterface;
}

void RakPeerInterface::DestroyInstance(RakPeerInterface* peer) {
    delete peer;
}

RakPeerInterface::RakPeerInterface() : impl_(std::make_unique<Impl>()) {
    StartEnet();
}

// Shutdown returns early when the peer is not started, so packets queued through PushBackPacket
// may remain and are freed here. Plugins may outlive the peer and then find a null pointer.
RakPeerInterface::~RakPeerInterface() {
    Shutdown(0);
    for (PluginInterface2* plugin : plugins_)
        plugin->rakPeerInterface_ = nullptr;
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->FreeQueue();
}

StartupResult RakPeerInterface::Startup(unsigned int maxConnections, SocketDescriptor* socketDescriptors,
                                        unsigned socketDescriptorCount, int) {
    Impl& self = *impl_;
    std::lock_guard<std::mutex> guard(self.lock);
    if (self.host) return RAKNET_ALREADY_STARTED;
    if (!socketDescriptors || socketDescriptorCount == 0) return INVALID_SOCKET_DESCRIPTORS;
    if (maxConnections == 0) return INVALID_MAX_CONNECTIONS;
    // Only the first descriptor is used; further ones are ignored.
    const SocketDescriptor& descriptor = socketDescriptors[0];
    if (descriptor.socketFamily != AF_INET_FAMILY) return SOCKET_FAMILY_NOT_SUPPORTED;
    ENetAddress local;
    local.host = ENET_HOST_ANY;
    local.port = descriptor.port;
    if (descriptor.hostAddress[0]) {
        in_addr parsed{};
        if (inet_pton(AF_INET, descriptor.hostAddress, &parsed) != 1) return SOCKET_FAILED_TO_BIND;
        local.host = parsed.s_addr;
    }
    if (const StartupResult probe = ProbeBind(local); probe != RAKNET_STARTED) return probe;
    // One channel, the one SendFrame uses, and no bandwidth limits.
    ENetHost* host = enet_host_create(&local, maxConnections + kSpareEnetPeers, 1, 0, 0);
    if (!host) return SOCKET_FAILED_TO_BIND;
    // The extra byte is the frame kind, so the longest message Send accepts still fits.
    host->maximumPacketSize = wire::kMaximumMessageBytes + 1;
    host->intercept = &Impl::Intercept;
    ENetAddress bound{};
    // Asked from the socket, because with port 0 the system has chosen the port.
    enet_socket_get_address(host->socket, &bound);
    self.boundAddress = FromEnet(bound);
    self.host = host;
    self.maxConnections = maxConnections;
    // Shutdown leaves the flag set, so it must be cleared before the thread starts, or a second
    // Startup would get a thread that ends at once.
    self.stopping = false;
    try {
        self.networkThread = std::thread(&Impl::ServeUntilStopped, &self, host->socket);
    } catch (const std::system_error&) {
        // Without the thread the host is taken back, so the peer counts as not started and Startup
        // can be called again.
        enet_host_destroy(host);
        self.host = nullptr;
        return FAILED_TO_CREATE_NETWORK_THREAD;
    }
    return RAKNET_STARTED;
}

bool RakPeerInterface::IsActive() const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->host != nullptr;
}

// Applies to hellos that arrive from now on; systems already connected are not asked again.
void RakPeerInterface::SetIncomingPassword(const char* passwordData, int passwordDataLength) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->incomingPassword = PasswordBytes(passwordData, passwordDataLength);
}

// A ban is tested when a system connects, so those already connected stay.
void RakPeerInterface::AddToBanList(const char* IP, TimeMS milliseconds) {
    if (!IP || !*IP) return;
    std::lock_guard<std::mutex> guard(impl_->lock);
    // An earlier ban of the same pattern is replaced, so a pattern has one entry with the newest
    // duration.
    impl_->RemoveBan(IP);
    Ban ban;
    ban.pattern = IP;
    // A duration of 0 milliseconds bans without an end.
    ban.forever = milliseconds == 0;
    ban.until = Clock::now() + std::chrono::milliseconds(milliseconds);
    impl_->bans.push_back(ban);
}

void RakPeerInterface::RemoveFromBanList(const char* IP) {
    if (!IP) return;
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->RemoveBan(IP);
}

void RakPeerInterface::ClearBanList() {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->bans.clear();
}

// Takes one full address, not a pattern; text that is no dotted IPv4 address gives false.
bool RakPeerInterface::IsBanned(const char* IP) {
    in_addr parsed{};
    if (!IP || inet_pton(AF_INET, IP, &parsed) != 1) return false;
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->IsBanned(parsed.s_addr);
}

void RakPeerInterface::SetMaximumIncomingConnections(unsigned short numberAllowed) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->maxIncoming = numberAllowed;
}

unsigned short RakPeerInterface::GetMaximumIncomingConnections() const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->maxIncoming;
}

ConnectionAttemptResult RakPeerInterface::Connect(const char* host, unsigned short remotePort,
                                                  const char* passwordData, int passwordDataLength,
                                                  PublicKey* publicKey, unsigned,
                                                  unsigned sendConnectionAttemptCount,
                                                  unsigned timeBetweenSendConnectionAttemptsMS,
                                                  TimeMS timeoutTime) {
    // Fails early, before a lookup that may take long. The host is tested again below, because the
    // peer may have been shut down while Resolve ran without the lock.
    if (!host || !*host || remotePort == 0 || !IsActive()) return INVALID_PARAMETER;
    // The stand-in has no secure connections to offer.
    if (publicKey) return SECURITY_INITIALIZATION_FAILED;
    uint32_t ipv4 = 0;
    if (!Resolve(host, ipv4)) return CANNOT_RESOLVE_DOMAIN_NAME;
    const SystemAddress target = SystemAddress::Raw(ipv4, remotePort);

    Impl& self = *impl_;
    std::lock_guard<std::mutex> guard(self.lock);
    if (!self.host) return INVALID_PARAMETER;
    // With no packet queued this handles waiting events first, so a connection whose end is
    // already known to ENet need not stand in the way of a new attempt.
    self.ServeUntilQueued();
    if (const Connection* existing = self.Find(target)) {
        return existing->state == Connection::State::Connecting ? CONNECTION_ATTEMPT_ALREADY_IN_PROGRESS
                                                                : ALREADY_CONNECTED_TO_ENDPOINT;
    }
    const ENetAddress address = ToEnet(target);
    // Entries count here until they are erased, closing and refused ones included.
    // enet_host_connect gives null too when it has no free peer.
    ENetPeer* peer = self.connections.size() < self.maxConnections
                         ? enet_host_connect(self.host, &address, 1, 0)
                         : nullptr;
    if (!peer) {
        // No room for another connection: the attempt fails at once, as one that found no answer.
        self.QueueNotice(ID_CONNECTION_ATTEMPT_FAILED, target, UNASSIGNED_RAKNET_GUID);
        return CONNECTION_ATTEMPT_STARTED;
    }
    Connection outgoing;
    outgoing.enetPeer = peer;
    outgoing.address = target;
    outgoing.outgoing = true;
    outgoing.password = PasswordBytes(passwordData, passwordDataLength);
    // Count and interval only set the deadline; ENet repeats its handshake in its own rhythm. 12
    // attempts 500 ms apart give 6000 ms, and a count of 0 is taken as 1.
    const unsigned attempts = std::max(1u, sendConnectionAttemptCount);
    outgoing.attemptDeadline = Clock::now() + std::chrono::milliseconds(static_cast<uint64_t>(attempts) *
                                                                        timeBetweenSendConnectionAttemptsMS);
    self.connections.emplace(peer, outgoing);
    self.ApplyTimeout(peer, timeoutTime ? timeoutTime : self.defaultTimeout);
    enet_host_flush(self.host);
    return CONNECTION_ATTEMPT_STARTED;
}

// Returns a number other than 0 when the message was queued for at least one system, and 0
// otherwise. In a broadcast systemIdentifier names the system to leave out.
uint32_t RakPeerInterface::Send(const char* data, int length, PacketPriority, PacketReliability reliability,
                                char, const AddressOrGUID systemIdentifier, bool broadcast, uint32_t) {
    if (!data || length <= 0 || static_cast<uint32_t>(length) > wire::kMaximumMessageBytes) return 0;
    enet_uint32 flags = ENET_PACKET_FLAG_RELIABLE;
    // Unsequenced packets are handed over in whatever order they arrive; with no flags a packet is
    // still unreliable, but ENet discards late ones. The remaining reliabilities are sent reliable
    // and in order.
    if (reliability == UNRELIABLE) flags = ENET_PACKET_FLAG_UNSEQUENCED;
    if (reliability == UNRELIABLE_SEQUENCED) flags = 0;

    Impl& self = *impl_;
    std::lock_guard<std::mutex> guard(self.lock);
    if (!self.host) return 0;
    const auto sendTo = [&](ENetPeer* peer) {
        return self.SendFrame(peer, static_cast<uint8_t>(wire::FrameKind::Message), data,
                              static_cast<size_t>(length), flags);
    };
    bool sent = false;
    if (broadcast) {
        const Connection* excluded = systemIdentifier.IsUndefined() ? nullptr : self.Find(systemIdentifier);
        for (auto& [peer, c] : self.connections)
            if (c.state == Connection::State::Connected && &c != excluded) sent |= sendTo(peer);
    } else if (Connection* c = self.FindConnected(systemIdentifier)) {
        sent = sendTo(c->enetPeer);
    }
    if (!sent) return 0;
    enet_host_flush(self.host);
    // The count skips 0 when it wraps, since 0 means failure.
    if (++self.sendCount == 0) ++self.sendCount;
    return self.sendCount;
}

// Returns the first packet that no plugin takes, or null when the queue is empty or the bound is
// reached; the caller frees it with DeallocatePacket. Plugins and the log are called without the
// lock, as plugins call back into methods that take it.
Packet* RakPeerInterface::Receive() {
    const std::vector<PluginInterface2*> plugins = plugins_; // a plugin may detach itself
    for (PluginInterface2* plugin : plugins)
        plugin->Update();
    // The packets plugins take are bounded too; what is left waits for the next call.
    for (int taken = 0; taken < kMostPluginPacketsPerReceive; ++taken) {
        Packet* packet = nullptr;
        std::vector<std::string> lines;
        {
            std::lock_guard<std::mutex> guard(impl_->lock);
            // Packets already queued go out first; the host is served by this thread when there
            // are none.
            if (impl_->host && impl_->received.empty()) impl_->ServeUntilQueued();
            if (!impl_->received.empty()) {
                packet = impl_->received.front();
                impl_->received.pop_front();
            }
            // Taken along under the lock and written after its release, so a slow log does not
            // hold up the network thread.
            lines.swap(impl_->pendingLog);
        }
        for (const std::string& line : lines)
            LogLine(line.c_str());
        if (!packet) return nullptr;
        bool consumed = false;
        for (PluginInterface2* plugin : plugins) {
            // Plugins are asked in the order they were attached, and the first to take the packet
            // ends the round.
            if (plugin->OnReceive(packet) == RR_STOP_PROCESSING_AND_DEALLOCATE) {
                consumed = true;
                break;
            }
        }
        // The application is not given a message between plugins, so one that no plugin took is
        // logged and dropped.
        const bool forPlugins = packet->length > 0 && IsPluginIdentifier(packet->data[0]);
        if (!consumed && !forPlugins) return packet;
        if (!consumed) {
            std::lock_guard<std::mutex> guard(impl_->lock);
            impl_->LogDrop(packet->systemAddress,
                           "RakNet: dropped plugin message " + std::to_string(packet->data[0]) + " from " +
                               packet->systemAddress.ToString() + " for a plugin that is not attached");
        }
        DeallocatePacket(packet);
    }
    return nullptr;
}

void RakPeerInterface::DeallocatePacket(Packet* packet) {
    if (packet) FreePacket(packet);
}

// The application gets no notice for a connection it closes itself. With a notification a
// connected entry stays as Closing until ENet reports the end; otherwise, or while still
// connecting, it is dropped at once and the other side is not told.
void RakPeerInterface::CloseConnection(const AddressOrGUID target, bool sendDisconnectionNotification,
                                       unsigned char, PacketPriority) {
    Impl& self = *impl_;
    std::lock_guard<std::mutex> guard(self.lock);
    if (!self.host) return;
    Connection* c = self.Find(target);
    if (!c || c->state == Connection::State::Closing) return;
    if (sendDisconnectionNotification && c->state == Connection::State::Connected) {
        // What is queued goes first: a plain disconnect would drop a hello still waiting to be sent,
        // and the other side would see its attempt fail instead of a connection that closed.
        enet_peer_disconnect_later(c->enetPeer, kNotifyDisconnect);
        c->state = Connection::State::Closing;
    } else {
        enet_peer_reset(c->enetPeer);
        self.connections.erase(c->enetPeer);
    }
    enet_host_flush(self.host);
}

ConnectionState RakPeerInterface::GetConnectionState(const AddressOrGUID systemIdentifier) {
    Impl& self = *impl_;
    std::lock_guard<std::mutex> guard(self.lock);
    const Connection* c = self.host ? self.Find(systemIdentifier) : nullptr;
    if (!c) return IS_NOT_CONNECTED;
    switch (c->state) {
    case Connection::State::Connecting:
        return IS_CONNECTING;
    case Connection::State::Connected:
        return IS_CONNECTED;
    case Connection::State::Closing:
        return IS_DISCONNECTING;
    // Find passes over refused connections, so this case does not arise here.
    case Connection::State::Refused:
        break;
    }
    return IS_NOT_CONNECTED;
}

RakNetGUID RakPeerInterface::GetGuidFromSystemAddress(const SystemAddress input) const {
    // Our own GUID does not change after construction, so it is read without the lock.
    if (input == UNASSIGNED_SYSTEM_ADDRESS) return impl_->myGuid;
    std::lock_guard<std::mutex> guard(impl_->lock);
    for (const auto& [peer, c] : impl_->connections)
        if (c.address == input && c.state != Connection::State::Refused) return c.guid;
    return UNASSIGNED_RAKNET_GUID;
}

// Gives the unassigned address when no connection has this GUID, which the punch-through
// facilitator takes as a target that is not connected.
SystemAddress RakPeerInterface::GetSystemAddressFromGuid(const RakNetGUID input) const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    for (const auto& [peer, c] : impl_->connections)
        if (c.guid == input && c.state != Connection::State::Refused) return c.address;
    return UNASSIGNED_SYSTEM_ADDRESS;
}

const RakNetGUID& RakPeerInterface::GetMyGUID() const {
    return impl_->myGuid;
}

// When the socket is bound to all interfaces, the address part is 0 and only the port is of use.
// After Shutdown the host test hides the old value.
SystemAddress RakPeerInterface::GetMyBoundAddress(int) const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->host ? impl_->boundAddress : UNASSIGNED_SYSTEM_ADDRESS;
}

// Attempts and connections that are closing or refused are left out.
unsigned short RakPeerInterface::NumberOfConnections() const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    unsigned short count = 0;
    for (const auto& [peer, c] : impl_->connections)
        if (c.state == Connection::State::Connected) ++count;
    return count;
}

// Without a target the value becomes the default for later connections and also replaces the
// time-out of the current ones, including one that was given to Connect.
void RakPeerInterface::SetTimeoutTime(TimeMS timeMS, const SystemAddress target) {
    Impl& self = *impl_;
    std::lock_guard<std::mutex> guard(self.lock);
    if (target == UNASSIGNED_SYSTEM_ADDRESS) self.defaultTimeout = timeMS;
    for (auto& [peer, c] : self.connections)
        if (target == UNASSIGNED_SYSTEM_ADDRESS || c.address == target) self.ApplyTimeout(peer, timeMS);
}

// The packet is zeroed and belongs to the caller until PushBackPacket or DeallocatePacket takes
// it.
Packet* RakPeerInterface::AllocatePacket(unsigned dataSize) {
    Packet* packet = NewPacket(dataSize);
    std::memset(packet->data, 0, dataSize ? dataSize : 1);
    packet->systemAddress = UNASSIGNED_SYSTEM_ADDRESS;
    packet->wasGeneratedLocally = true;
    return packet;
}

// Takes the packet over. It is offered to the plugins when Receive reaches it and is freed as a
// HeldPacket, so it must come from AllocatePacket or Receive.
void RakPeerInterface::PushBackPacket(Packet* packet, bool pushAtHead) {
    if (!packet) return;
    std::lock_guard<std::mutex> guard(impl_->lock);
    if (pushAtHead)
        impl_->received.push_front(packet);
    else
        impl_->received.push_back(packet);
}

// plugins_ is not guarded by the lock, so attaching and detaching belong on the thread that calls
// Receive.
void RakPeerInterface::AttachPlugin(PluginInterface2* plugin) {
    if (!plugin || std::find(plugins_.begin(), plugins_.end(), plugin) != plugins_.end()) return;
    plugins_.push_back(plugin);
    plugin->rakPeerInterface_ = this;
}

void RakPeerInterface::DetachPlugin(PluginInterface2* plugin) {
    const auto found = std::find(plugins_.begin(), plugins_.end(), plugin);
    if (found == plugins_.end()) return;
    plugins_.erase(found);
    plugin->rakPeerInterface_ = nullptr;
}

// With a block duration, connected systems get a notified disconnect and their confirmations are
// awaited; with 0 they are sent one disconnect and dropped at once. No notices are queued, and
// packets not yet received are freed.
void RakPeerInterface::Shutdown(unsigned int blockDuration, unsigned char, PacketPriority) {
    Impl& self = *impl_;
    if (!IsActive()) return;
    self.stopping = true;
    // Joined before the lock is taken: the thread may need the lock to finish its round, and
    // joining with it held would deadlock.
    if (self.networkThread.joinable()) self.networkThread.join();

    std::lock_guard<std::mutex> guard(self.lock);
    ENetHost* host = self.host;
    for (auto it = self.connections.begin(); it != self.connections.end();) {
        Connection& c = it->second;
        if (c.state == Connection::State::Connected && blockDuration > 0) {
            enet_peer_disconnect_later(c.enetPeer, kNotifyDisconnect);
            c.state = Connection::State::Closing;
        } else if (c.state == Connection::State::Connected) {
            enet_peer_disconnect_now(c.enetPeer, kNotifyDisconnect);
        }
        if (c.state == Connection::State::Closing) {
            ++it;
        } else {
            enet_peer_reset(c.enetPeer);
            it = self.connections.erase(it);
        }
    }
    enet_host_flush(host);
    // Wait for the confirmations, but never past the block duration.
    const auto deadline = Clock::now() + std::chrono::milliseconds(blockDuration);
    while (!self.connections.empty()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // With a block duration of 0 the map is already empty here; otherwise this ends the wait
        // even if some systems have not confirmed.
        if (left <= 0) break;
        ENetEvent event;
        const int served =
            enet_host_service(host, &event, static_cast<enet_uint32>(std::min<long long>(left, 10)));
        if (served < 0) break;
        if (served == 0) continue;
        // Messages that arrive during the wait are discarded, and systems that connect now are
        // dropped.
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) self.connections.erase(event.peer);
        if (event.type == ENET_EVENT_TYPE_CONNECT) enet_peer_reset(event.peer);
    }
    for (auto& [peer, c] : self.connections)
        enet_peer_reset(peer);
    self.connections.clear();
    enet_host_destroy(host);
    self.host = nullptr;
    self.FreeQueue();
}

bool RakPeerInterface::SendPluginMessage(const std::vector<uint8_t>& message, const AddressOrGUID target) {
    if (message.empty()) return false;
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->SendWhole(static_cast<uint8_t>(wire::FrameKind::Plugin), message.data(), message.size(),
                            target);
}

// Sends the first byte as the frame kind, so the other side receives exactly these bytes, whether
// or not they form a valid frame.
bool RakPeerInterface::SendUnframedForTesting(const std::vector<uint8_t>& bytes, const AddressOrGUID target) {
    if (bytes.empty()) return false;
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->SendWhole(bytes[0], bytes.data() + 1, bytes.size() - 1, target);
}

// Uses ENet's socket, so the datagram leaves from the same port as the peer's connections, which
// punching through a NAT depends on. ENet does not track it, so it is not sent again when lost.
bool RakPeerInterface::SendRawDatagram(const std::vector<uint8_t>& bytes, const SystemAddress& target) {
    Impl& self = *impl_;
    std::lock_guard<std::mutex> guard(self.lock);
    if (!self.host || bytes.empty()) return false;
    const ENetAddress address = ToEnet(target);
    ENetBuffer buffer;
    buffer.data = const_cast<uint8_t*>(bytes.data());
    buffer.dataLength = bytes.size();
    // enet_socket_send gives 0 when the socket would block, and that counts as sent; a datagram
    // may be lost on the way in any case.
    return enet_socket_send(self.host->socket, &address, &buffer, 1) >= 0;
}

} // namespace RakNet
