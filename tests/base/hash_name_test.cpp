// The registry name hash.
#include "base/hash_name.h"

#include <gtest/gtest.h>

TEST(HashName, KnownValues) {
    EXPECT_EQ(HashName(""), 0u);
    EXPECT_EQ(HashName("a"), 128u);
    EXPECT_EQ(HashName("abc"), 198887u);
}
