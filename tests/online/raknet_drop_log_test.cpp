// The log of dropped traffic: a few lines per sender and second, then a count, and one shared count
// for senders past the limit of those followed.
#include "raknet/drop_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using RakNet::DropLog;
using RakNet::SystemAddress;
using namespace std::chrono_literals;

TEST(DropLog, ASenderGetsAFewLinesASecondAndThenACount) {
    DropLog log;
    std::vector<std::string> out;
    const auto start = DropLog::Clock::time_point{} + 100s;
    const SystemAddress flooder("10.0.0.9", 4000), other("10.0.0.10", 4000);
    for (int k = 0; k < 1000; ++k)
        log.Drop(SystemAddress("10.0.0.9", static_cast<unsigned short>(4000 + k)),
                 "line " + std::to_string(k), start + std::chrono::microseconds(k), out);
    log.Drop(other, "other", start + 2ms, out);
    EXPECT_EQ(out, (std::vector<std::string>{"line 0", "line 1", "line 2", "other"}));
    out.clear();
    log.Flush(start + 999ms, out);
    EXPECT_TRUE(out.empty());
    // The second is over: the count, and nothing for the sender that stayed within its lines.
    log.Drop(flooder, "next second", start + 1001ms, out);
    EXPECT_EQ(
        out, (std::vector<std::string>{
                 "RakNet: dropped 997 more datagrams or frames from 10.0.0.9 in one second", "next second"}));
}

TEST(DropLog, SendersPastTheLimitShareOneCount) {
    DropLog log;
    std::vector<std::string> out;
    const auto start = DropLog::Clock::time_point{} + 100s;
    for (uint32_t k = 0; k < DropLog::kMostSenders + 100; ++k)
        log.Drop(SystemAddress::Raw(k + 1, 1), "from " + std::to_string(k), start, out);
    // The followed ones got a line each; the rest shared three lines and a count.
    EXPECT_EQ(out.size(), DropLog::kMostSenders + DropLog::kLinesPerSecond);
    out.clear();
    log.Flush(start + 1s, out);
    EXPECT_EQ(out, (std::vector<std::string>{
                       "RakNet: dropped 97 more datagrams or frames from other senders in one second"}));
}

} // namespace
