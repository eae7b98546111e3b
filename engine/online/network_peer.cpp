// The peer wrapper: start-up on the game's port, connection attempts and their error texts, sends,
// forwarding requests, and the bounded shut-down.
#include "online/network_peer.h"

#include "online/network_udp_proxy_result_handler.h"
#include "online/router_port_mapping.h"
#include "raknet/nat_punchthrough_client.h"
#include "raknet/rak_peer_interface.h"
#include "raknet/udp_proxy_client.h"
#include "stx/exceptions.h"
#include "stx/memfile.h"

namespace network {

namespace {

// Wraps one RakNet endpoint from creation to shut-down. Construction only obtains the interface;
// Startup opens the socket, and the two plugins are attached on request. The peer keeps the
// plugins in shared pointers while RakNet works with the raw ones, which dictates the order of the
// teardown. Connect and RequestForwarding merely start something: their outcome arrives later as a
// packet in the receive queue.
const char* StartupResultName(RakNet::StartupResult result) {
    switch (result) {
    case RakNet::RAKNET_ALREADY_STARTED:
        return "RAKNET_ALREADY_STARTED";
    case RakNet::INVALID_SOCKET_DESCRIPTORS:
        return "INVALID_SOCKET_DESCRIPTORS";
    case RakNet::INVALID_MAX_CONNECTIONS:
        return "INVALID_MAX_CONNECTIONS";
    case RakNet::SOCKET_FAMILY_NOT_SUPPORTED:
        return "SOCKET_FAMILY_NOT_SUPPORTED";
    case RakNet::SOCKET_PORT_ALREADY_IN_USE:
        return "SOCKET_PORT_ALREADY_IN_USE";
    case RakNet::SOCKET_FAILED_TO_BIND:
        return "SOCKET_FAILED_TO_BIND";
    case RakNet::SOCKET_FAILED_TEST_SEND:
        return "SOCKET_FAILED_TEST_SEND";
    case RakNet::FAILED_TO_CREATE_NETWORK_THREAD:
        return "FAILED_TO_CREATE_NETWORK_THREAD";
    default:
        return "UNKNOWN_ERROR";
    }
}

// The texts the online client shows and compares; "invalide" is the system's own spelling.
const char* AttemptErrorText(RakNet::ConnectionAttemptResult result) {
    switch (result) {
    case RakNet::INVALID_PARAMETER:
        return "invalide parameter";
    case RakNet::CANNOT_RESOLVE_DOMAIN_NAME:
        return "can not resolve domain name";
    case RakNet::ALREADY_CONNECTED_TO_ENDPOINT:
        return "already connected";
    case RakNet::CONNECTION_ATTEMPT_ALREADY_IN_PROGRESS:
        return "connection attempt already in progress";
    case RakNet::SECURITY_INITIALIZATION_FAILED:
        return "security initialization failed";
    default:
        return nullptr;
    }
}

} // namespace

peer::peer() : peer(peer_settings{}) {}

peer::peer(const peer_settings& settings)
    : rak_peer(RakNet::RakPeerInterface::GetInstance()), settings_(settings) {}

peer::~peer() {
    // Shutting down comes first, while the plugins are still attached. With the default settings
    // this can hold the calling thread for up to 30 seconds.
    rak_peer->Shutdown(settings_.shutdown_wait_ms, 0, RakNet::LOW_PRIORITY);
    // Both plugins are detached before the interface is destroyed and before their objects are
    // released, so RakNet is not left with a pointer to a freed plugin.
    if (nat_punchthrough_client) rak_peer->DetachPlugin(nat_punchthrough_client.get());
    if (udp_proxy_client) rak_peer->DetachPlugin(udp_proxy_client.get());
    RakNet::RakPeerInterface::DestroyInstance(rak_peer);
    // The proxy client goes before its result handler, because it was given only a raw pointer to
    // it.
    udp_proxy_client.reset();
    nat_punchthrough_client.reset();
    proxy_result_handler.reset();
    CloseRouterPort();
}

// Call it once: a second start yields RAKNET_ALREADY_STARTED, which throws like any other result
// that is not RAKNET_STARTED.
void peer::Startup() {
    RakNet::SocketDescriptor socket(settings_.local_port, nullptr);
    socket.socketFamily = RakNet::AF_INET_FAMILY;
    socket.blockingSocket = true;
    const RakNet::StartupResult result = rak_peer->Startup(settings_.max_connections, &socket, 1, -99999);
    if (result != RakNet::RAKNET_STARTED)
        throw stx::critical_exception() << "raknet peer failed to start " << StartupResultName(result);
}

void peer::AttachNatPunchthrough() {
    // A repeated call keeps the first plugin; replacing it would free an object RakNet still
    // points to.
    if (nat_punchthrough_client) return;
    nat_punchthrough_client = std::make_shared<RakNet::NatPunchthroughClient>();
    rak_peer->AttachPlugin(nat_punchthrough_client.get());
}

void peer::AttachUdpProxy() {
    if (udp_proxy_client) return;
    udp_proxy_client = std::make_shared<RakNet::UDPProxyClient>();
    proxy_result_handler = std::make_shared<cudp_proxy_client_result_handler>();
    // The handler is set before the plugin is attached, so no result can arrive without one.
    udp_proxy_client->SetResultHandler(proxy_result_handler.get());
    rak_peer->AttachPlugin(udp_proxy_client.get());
}

// True means only that the attempt is under way. By default 12 requests go out 500 ms apart, so an
// unanswered attempt lasts about 6 seconds.
bool peer::Connect(const std::string& host, uint16_t port) {
    const RakNet::ConnectionAttemptResult result =
        rak_peer->Connect(host.c_str(), port, nullptr, 0, nullptr, 0, settings_.connection_attempts,
                          settings_.attempt_interval_ms, settings_.connection_timeout_ms);
    if (result == RakNet::CONNECTION_ATTEMPT_STARTED) return true;
    // The test for null is needed because a std::string cannot be assigned from a null pointer.
    if (const char* text = AttemptErrorText(result)) last_error = text;
    return false;
}

bool peer::Connect(const RakNet::SystemAddress& address) {
    // The text is made without the port, which the other overload takes separately.
    return Connect(address.ToString(false), address.GetPort());
}

void peer::Send(const RakNet::RakNetGUID& guid, const void* bytes, uint32_t length) {
    // The final false turns broadcasting off; with true, RakNet would treat the GUID as the one
    // system to leave out.
    rak_peer->Send(static_cast<const char*>(bytes), static_cast<int>(length), RakNet::HIGH_PRIORITY,
                   RakNet::RELIABLE_ORDERED, 0, guid, false);
}

void peer::Send(const RakNet::RakNetGUID& guid, const stx::memfile::writer& message) {
    const auto& bytes = message.bytes();
    Send(guid, bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void peer::CloseConnection(const RakNet::RakNetGUID& guid) {
    // The true sends the other side a notice, so it need not wait for a timeout to learn of the
    // close.
    rak_peer->CloseConnection(guid, true, 0, RakNet::LOW_PRIORITY);
}

bool peer::RequestForwarding(const RakNet::SystemAddress& coordinator, const RakNet::SystemAddress& target) {
    if (!udp_proxy_client) throw stx::critical_exception() << "udp_proxy_client not started";
    // The unassigned source address stands for this system itself. True says the request was sent;
    // the result comes through the handler set in AttachUdpProxy.
    return udp_proxy_client->RequestForwarding(coordinator, RakNet::UNASSIGNED_SYSTEM_ADDRESS, target,
                                               settings_.forwarding_timeout_ms);
}

std::string ToString(const RakNet::RakNetGUID& guid) {
    return guid.ToString();
}

std::string ToString(const RakNet::SystemAddress& address, bool withPort) {
    // The '|' separates the address from the port when the port is included.
    return address.ToString(withPort, '|');
}

} // namespace network
