// Large allocations: zero-filled blocks on both sides of the mapping threshold, and vectors over them.
#include "stx/big_allocation.h"

#include "support/plain_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool AllZero(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

// Whether the kernel offers transparent huge pages at all.
bool HugePagesOffered() {
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    return std::getline(file, modes) && modes.find("[never]") == std::string::npos;
}

// Whether the mapping that holds the address is marked for huge pages ("hg" in its VmFlags).
bool MarkedForHugePages(const void* address) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> start >> dash >> end && dash == '-') {
            inside = at >= start && at < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return (line + ' ').find(" hg ") != std::string::npos;
    }
    return false;
}

// The heap's next step is marked: a block made well past the step's first huge-page boundary lies in
// a mapping the kernel was told to back with huge pages. A sanitizer's heap is not the C library's, and
// the call says so.
TEST(BigAllocation, HeapGrowsInAStepMarkedForHugePages) {
    const bool advised = stx::grow_heap_in_huge_pages(size_t{16} << 20);
    if (!test::PlainHeap || !HugePagesOffered()) {
        EXPECT_FALSE(advised && !test::PlainHeap);
        return;
    }
    ASSERT_TRUE(advised);
    // 96 KB blocks come from the heap, not from mappings of their own; 4.5 MB of them reach past the
    // first boundary.
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 48; ++i)
        blocks.emplace_back(new char[size_t{96} << 10]);
    EXPECT_TRUE(MarkedForHugePages(blocks.back().get()));
    EXPECT_FALSE(MarkedForHugePages(&blocks));
}

TEST(BigAllocation, BlocksComeZeroFilledAndWritableOnBothSidesOfTheThreshold) {
    const size_t threshold = stx::big_allocation_bytes;
    for (size_t bytes : {size_t{0}, size_t{1}, size_t{4096}, threshold - 1, threshold, threshold + 1,
                         3 * threshold + 12345}) {
        SCOPED_TRACE(bytes);
        // Twice, so a block freed and handed out again is also checked for zeros.
        for (int round = 0; round < 2; ++round) {
            auto* block = static_cast<uint8_t*>(stx::allocate_big(bytes));
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
            EXPECT_TRUE(AllZero(block, bytes));
            if (bytes) {
                std::memset(block, 0xa5, bytes);
                EXPECT_EQ(block[bytes - 1], 0xa5);
            }
            stx::free_big(block, bytes);
        }
    }
    stx::free_big(nullptr, 100);
}

TEST(BigAllocation, VectorsHoldTheValuesTheStandardOnesWouldHold) {
    const size_t count = stx::big_allocation_bytes / sizeof(int32_t) + 3;
    stx::big_vector<int32_t> zeros(count);
    EXPECT_EQ(zeros.size(), count);
    EXPECT_EQ(zeros.front(), 0);
    EXPECT_EQ(zeros.back(), 0);
    stx::big_vector<int16_t> filled(count, int16_t{-7});
    EXPECT_EQ(filled.back(), -7);

    // Class types are constructed as usual: their defaults are not zero bytes.
    struct Defaulted {
        int16_t value = 42;
        std::string name = "x";
    };
    stx::big_vector<Defaulted> records(1000);
    EXPECT_EQ(records[999].value, 42);
    EXPECT_EQ(records[999].name, "x");

    // Growing a vector that has never been shrunk keeps every new element zero.
    stx::big_vector<uint64_t> growing(10);
    growing[9] = 5;
    growing.resize(count);
    EXPECT_EQ(growing[9], 5u);
    EXPECT_EQ(growing[10], 0u);
    EXPECT_EQ(growing.back(), 0u);
    EXPECT_EQ(stx::big_vector<uint64_t>(growing), growing);
}

} // namespace
