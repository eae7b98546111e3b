// Bit runs: exact bytes for edge positions (both writers), an oracle over many runs, neighbouring runs
// written from several threads at once, and overlapping runs of one value from several threads.
#include "stx/bit_run.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(BitRun, TableOfRuns) {
    struct Row {
        uint32_t first, count;
        bool value;
        std::vector<uint8_t> before, after;
    };
    const Row cases[] = {
        {3, 10, true, {0, 0}, {0xF8, 0x1F}},
        {3, 10, false, {0xFF, 0xFF}, {0x07, 0xE0}},
        {0, 0, true, {0x00}, {0x00}},
        {5, 0, false, {0xFF}, {0xFF}},
        {0, 16, true, {0, 0, 0}, {0xFF, 0xFF, 0}},
        {2, 3, true, {0}, {0x1C}},
        {8, 1, true, {0, 0}, {0, 1}},
        {1, 22, true, {0, 0, 0}, {0xFE, 0xFF, 0x7F}},
    };
    for (const auto fill : {&stx::fill_bit_run, &stx::fill_shared_bit_run})
        for (const Row& row : cases) {
            std::vector<uint8_t> bytes = row.before;
            fill(bytes.data(), row.first, row.count, row.value);
            EXPECT_EQ(bytes, row.after) << row.first << "+" << row.count;
        }
}

TEST(BitRun, MatchesBitByBitOracle) {
    uint32_t state = 12345;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    std::vector<uint8_t> bytes(32), expected(32);
    for (int round = 0; round < 2000; ++round) {
        const uint32_t first = next() % 200, count = next() % (256 - first);
        const bool value = next() & 1;
        stx::fill_bit_run(bytes.data(), first, count, value);
        for (uint32_t bit = first; bit < first + count; ++bit) {
            const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
            expected[bit / 8] = value ? (expected[bit / 8] | mask) : (expected[bit / 8] & ~mask);
        }
        ASSERT_EQ(bytes, expected) << first << "+" << count;
    }
}

TEST(BitRun, NeighbouringRunsFromManyThreads) {
    // Each thread owns every eighth run of 5 bits, so runs share bytes with runs of other threads.
    constexpr uint32_t threads = 8, runsPerThread = 400, runLength = 5;
    std::vector<uint8_t> bytes(threads * runsPerThread * runLength / 8 + 1);
    std::vector<std::thread> workers;
    for (uint32_t t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int pass = 0; pass < 3; ++pass)
                for (uint32_t run = t; run < threads * runsPerThread; run += threads)
                    stx::fill_bit_run(bytes.data(), run * runLength, runLength, pass != 1);
        });
    for (std::thread& worker : workers)
        worker.join();
    for (uint32_t bit = 0; bit < threads * runsPerThread * runLength; ++bit)
        ASSERT_TRUE(bytes[bit / 8] & (1u << (bit % 8))) << bit;
}

TEST(BitRun, OverlappingSharedRunsOfOneValueFromManyThreads) {
    // Every thread sets runs of 37 bits starting every 11 bits, so each byte is written by several
    // threads at once, whole bytes included.
    constexpr uint32_t threads = 8, runs = 600, step = 11, runLength = 37;
    std::vector<uint8_t> bytes((runs * step + runLength) / 8 + 1);
    std::vector<std::thread> workers;
    for (uint32_t t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (uint32_t k = 0; k < runs; ++k)
                stx::fill_shared_bit_run(bytes.data(), ((k + t * 75) % runs) * step, runLength, true);
        });
    for (std::thread& worker : workers)
        worker.join();
    for (uint32_t bit = 0; bit < (runs - 1) * step + runLength; ++bit)
        ASSERT_TRUE(bytes[bit / 8] & (1u << (bit % 8))) << bit;
}

} // namespace
