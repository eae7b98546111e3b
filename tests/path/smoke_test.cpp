/*
 * Builds a 256 by 256 map and expects width 32, eight units per cell.
 */
#include "path/gpathmap.h"
#include <gtest/gtest.h>
TEST(Smoke, Builds) { gpathmap map(256, 256); EXPECT_EQ(map.width(), 32); }
