// The rate-limited log of dropped traffic.
#include "raknet/drop_log.h"

#include <utility>

namespace RakNet {

namespace {
// The shared entry of the senders past kMostSenders; no IPv4 sender has it (255.255.255.255 is the
// broadcast address, never a datagram's source).
constexpr uint32_t kOtherSenders = 0xFFFFFFFFu;
} // namespace

void DropLog::Drop(const SystemAddress& from, std::string line, Clock::time_point now,
                   std::vector<std::string>& out) {
    Flush(now, out);
    uint32_t key = from.ipv4;
    if (!senders_.count(key) && senders_.size() >= kMostSenders) key = kOtherSenders;
    auto [found, added] = senders_.try_emplace(key);
    Sender& sender = found->second;
    if (added) sender.secondStart = now;
    if (sender.lines < kLinesPerSecond) {
        ++sender.lines;
        out.push_back(std::move(line));
    } else {
        ++sender.unlogged;
    }
}

void DropLog::Flush(Clock::time_point now, std::vector<std::string>& out) {
    for (auto it = senders_.begin(); it != senders_.end();) {
        if (now - it->second.secondStart < std::chrono::seconds(1)) {
            ++it;
            continue;
        }
        Report(it->first, it->second, out);
        it = senders_.erase(it);
    }
}

void DropLog::Report(uint32_t ipv4, const Sender& sender, std::vector<std::string>& out) {
    if (sender.unlogged == 0) return;
    const std::string who =
        ipv4 == kOtherSenders ? "other senders" : SystemAddress::Raw(ipv4, 0).ToString(false);
    out.push_back("RakNet: dropped " + std::to_string(sender.unlogged) + " more datagrams or frames from " +
                  who + " in one second");
}

} // namespace RakNet
