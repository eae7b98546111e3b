// DropLog: the log lines about dropped traffic, a few per sender and second. Anyone on the network can
// send junk as fast as a link carries it; a line for each datagram would fill the disk and hold the
// thread that writes the log. Past the limit a sender's drops are only counted, and the count is
// written once that sender's second is over.
#pragma once

#include "raknet/raknet_api.h"
#include "raknet/raknet_types.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace RakNet {

class RAKNET_API DropLog {
public:
    using Clock = std::chrono::steady_clock;
    // Lines written for one sender in one second; the rest are counted.
    static constexpr uint32_t kLinesPerSecond = 3;
    // Senders followed one by one; beyond them (forged sources) every sender shares one count.
    static constexpr size_t kMostSenders = 256;

    // One dropped datagram or frame from the sender (its address without the port): the line goes to
    // `out` unless the sender has used up this second's lines.
    void Drop(const SystemAddress& from, std::string line, Clock::time_point now,
              std::vector<std::string>& out);
    // The counts of the senders whose second is over, one line each, to `out`.
    void Flush(Clock::time_point now, std::vector<std::string>& out);

private:
    struct Sender {
        Clock::time_point secondStart;
        uint32_t lines = 0;
        uint64_t unlogged = 0;
    };
    static void Report(uint32_t ipv4, const Sender& sender, std::vector<std::string>& out);

    std::map<uint32_t, Sender> senders_;
};

} // namespace RakNet
