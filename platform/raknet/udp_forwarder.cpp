// The relay thread: polls every relay socket and passes each datagram to the other end.
#include "raknet/udp_forwarder.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace RakNet {

namespace {

// Relays UDP datagrams between pairs of endpoints, with one socket for each pair. StartForwarding
// opens the socket, records the entry and starts the thread on first use; that thread then polls,
// relays and expires entries until the destructor stops it. Expired pairs collect in ended_ until
// TakeEnded fetches them. lock_ guards the entries, the ended pairs and the entry limit.
constexpr int kPollWaitMS = 5;
// Larger than any UDP payload over IPv4 (65507 bytes), so recvfrom does not cut a datagram short.
constexpr size_t kLargestDatagram = 65536;

sockaddr_in ToSockaddr(const SystemAddress& address) {
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_addr.s_addr = address.ipv4;
    out.sin_port = htons(address.port);
    return out;
}

} // namespace

// The join must precede the closing, or the thread could still use a closed descriptor. Once it
// has ended, the entries need no lock.
UDPForwarder::~UDPForwarder() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    for (const Entry& entry : entries_)
        close(entry.socket);
}

// Lowering the limit ends no running relay; it only makes later StartForwarding calls return 0.
void UDPForwarder::SetMaxForwardEntries(unsigned count) {
    std::lock_guard<std::mutex> guard(lock_);
    maxEntries_ = count;
}

uint16_t UDPForwarder::StartForwarding(const SystemAddress& source, const SystemAddress& target,
                                       TimeMS timeoutOnNoDataMS) {
    std::lock_guard<std::mutex> guard(lock_);
    if (entries_.size() >= maxEntries_) return 0;
    // Relay reads until recvfrom fails, so a blocking socket would hang the thread there.
    const int relay = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (relay < 0) return 0;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof local;
    // The local port is left at 0 for the system to choose; getsockname then reads back the chosen
    // one, which is returned in host order.
    if (bind(relay, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        getsockname(relay, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        close(relay);
        return 0;
    }
    Entry entry;
    entry.socket = relay;
    entry.source = source;
    entry.target = target;
    entry.timeout = std::chrono::milliseconds(timeoutOnNoDataMS);
    // The idle time counts from creation, so a relay that never receives anything expires as well.
    entry.lastData = Clock::now();
    entries_.push_back(entry);
    if (!thread_.joinable()) thread_ = std::thread(&UDPForwarder::Run, this);
    return ntohs(local.sin_port);
}

std::vector<std::pair<SystemAddress, SystemAddress>> UDPForwarder::TakeEnded() {
    std::lock_guard<std::mutex> guard(lock_);
    return std::exchange(ended_, {});
}

void UDPForwarder::Run() {
    std::vector<pollfd> waiting;
    while (!stopping_.load()) {
        waiting.clear();
        {
            // The descriptors are copied so that poll waits without the lock and StartForwarding
            // is not held up. A new entry joins on the next pass, after at most about 5 ms of
            // waiting.
            std::lock_guard<std::mutex> guard(lock_);
            for (const Entry& entry : entries_)
                waiting.push_back({entry.socket, POLLIN, 0});
        }
        poll(waiting.data(), waiting.size(), kPollWaitMS);
        for (const pollfd& ready : waiting)
            if (ready.revents & POLLIN) Relay(ready.fd);
        // Sockets expire on this same thread after relaying, so no descriptor in the list is
        // closed before its turn.
        ExpireIdle();
    }
}

void UDPForwarder::Relay(int relay) {
    static thread_local std::vector<uint8_t> buffer(kLargestDatagram);
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got =
            recvfrom(relay, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        // Zero is an empty datagram and is passed on; a negative result normally means the queue
        // is drained.
        if (got < 0) return;
        const SystemAddress sender = SystemAddress::Raw(from.sin_addr.s_addr, ntohs(from.sin_port));
        std::lock_guard<std::mutex> guard(lock_);
        const auto entry =
            std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.socket == relay; });
        if (entry == entries_.end()) return;
        // Only the two ends may use a relay; anything else is dropped.
        const SystemAddress* to = sender == entry->source   ? &entry->target
                                  : sender == entry->target ? &entry->source
                                                            : nullptr;
        // Skipping the lastData update means that strangers cannot keep an idle relay open.
        if (!to) continue;
        entry->lastData = Clock::now();
        const sockaddr_in destination = ToSockaddr(*to);
        // Sending from the relay socket makes the receiver see the relay's port as the source, so
        // its replies come back here.
        sendto(relay, buffer.data(), static_cast<size_t>(got), 0,
               reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
    }
}

void UDPForwarder::ExpireIdle() {
    const auto now = Clock::now();
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        // With a timeout of 10000 and the last data at 5 s, the entry ends on the first pass from
        // 15 s on.
        if (now - it->lastData >= it->timeout) {
            close(it->socket);
            ended_.emplace_back(it->source, it->target);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace RakNet
