// The path map's bit arrays against a plain vector of bools: sets, clears (also of arrays that never
// held a bit), tests past the end and equality.
#include "path/path_bit_array.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(PathBitArray, SetsClearsAndTestsAsAVectorOfBools) {
    for (const size_t size : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{1000}}) {
        path_bit_array bits(size), twin(size);
        std::vector<bool> plain(size);
        std::mt19937 random(static_cast<uint32_t>(size));
        std::uniform_int_distribution<size_t> index(0, size + 3);
        for (int step = 0; step < 3000; ++step) {
            const size_t i = index(random);
            switch (random() % 10) {
            case 0:
                bits.clear();
                plain.assign(size, false);
                break;
            case 1:
            case 2:
            case 3:
                bits.set(i);
                if (i < size) plain[i] = true;
                break;
            default:
                ASSERT_EQ(bits.test(i), i < size && plain[i]) << "size " << size << ", step " << step << ", bit " << i;
            }
        }
        // Equal exactly when the same bits are set, whatever was set and cleared before.
        bits.clear();
        twin.set(size / 2);
        twin.clear();
        EXPECT_TRUE(bits == twin) << "size " << size;
        for (size_t i = 0; i < size; i += 7)
            bits.set(i), twin.set(i);
        EXPECT_TRUE(bits == twin) << "size " << size;
        if (size > 1) {
            twin.set(1);
            EXPECT_FALSE(bits == twin) << "size " << size;
        }
    }
}

} // namespace
