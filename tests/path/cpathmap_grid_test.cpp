// Tests of the path grid: bounds, fills, the clearance transform, the line test and the debug image.
#include "path/cell_line_stepper.h"
#include "path/cpathmap_grid.h"
#include "path_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using path_test::draw;
using path_test::render;

namespace {

// The non-finite values are passed as polygon corners and as disc radii, inputs for which every
// ordinary range comparison gives a surprising answer.
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();

} // namespace

// Checks the grid edge from both sides: coordinates equal to the width or height, and a wrapped
// negative one. Reading 0 outside makes everything off the grid count as blocked for code that
// compares cells with a needed value.
TEST(PathGrid, ReadsOutsideGiveZeroAndWritesOutsideChangeNothing) {
    cpathmap_grid grid(0, 4, 3, 4);
    EXPECT_EQ(grid.blocks_across(), 0);
    EXPECT_EQ(grid.get(3, 2), 4);
    EXPECT_EQ(grid.get(4, 0), 0);
    EXPECT_EQ(grid.get(0, 3), 0);
    // Converting -1 to uint32_t gives 4294967295, so a negative coordinate arrives as a huge one
    // and has to fail the same upper bound test.
    EXPECT_EQ(grid.get(static_cast<uint32_t>(-1), 0), 0);
    // Cells lie row by row, so without a bounds check this write would land at index 4, which is
    // cell (0, 1), and the next at index 3, which is cell (3, 0). Rendering the whole grid
    // afterwards would show either one.
    grid.set(4, 0, 1);
    grid.set(static_cast<uint32_t>(-1), 1, 1);
    EXPECT_EQ(render(grid, 0, 0, 4, 3), (std::vector<std::string>{"4444", "4444", "4444"}));
}

TEST(PathGrid, FillRectClampsAndIgnoresClip) {
    cpathmap_grid grid(0, 5, 4, 4);
    // An empty clip would suppress the fill below if fill_rect obeyed it.
    grid.set_clip(0, 0, 0, 0);
    // The far edges are exclusive: columns -3 to 3 clamp to 0 to 2, and rows 1 to 99 clamp to 1 to
    // 3.
    grid.fill_rect(-3, 1, 3, 99, 0);
    grid.fill_rect(4, 0, 2, 4, 1); // inverted: nothing
    EXPECT_EQ(render(grid, 0, 0, 5, 4), (std::vector<std::string>{"44444", "00044", "00044", "00044"}));
}

// One polygon fill with its clip and the whole grid expected afterwards. The name becomes part of
// the generated test's name, so it has to be unique and made of letters, digits and underscores.
struct polygon_case {
    const char* name;
    std::vector<path_point2> points; // 3: triangle of value 4 on zeros; 4: quad of 0 on fours
    // Left, top, right, bottom, with right and bottom exclusive: 0, 0, 8, 6 admits the whole 8 by
    // 6 grid.
    int clip[4];
    std::vector<std::string> expected;
};

class PathGridPolygon : public ::testing::TestWithParam<polygon_case> {};

// A row is filled when its centre line, at y + 0.5, crosses the polygon. Both crossings are
// truncated to columns and both columns are filled. For the triangle, row 0 is cut at y = 0.5 from
// x = 1 to x = 6.5, giving columns 1 to 6; row 5 is cut from 1 to 1.5, giving column 1 alone.
TEST_P(PathGridPolygon, FillsBetweenTheTruncatedCrossingsOfEachRowCentre) {
    const polygon_case& c = GetParam();
    // The corner count picks both the fill method and the background, so that the written value
    // always differs from what was there before.
    const bool quad = c.points.size() == 4;
    cpathmap_grid grid(0, 8, 6, quad ? 4 : 0);
    grid.set_clip(c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
    if (quad)
        grid.fill_quad(c.points[0], c.points[1], c.points[2], c.points[3]);
    else
        grid.fill_triangle(c.points[0], c.points[1], c.points[2], 4);
    EXPECT_EQ(render(grid, 0, 0, 8, 6), c.expected);
}

// The quads reach rows 1 and 2, whose centres 1.5 and 2.5 lie between y = 1 and y = 3. The flat
// triangle sits exactly on the centre line of row 2 yet has no height to cross. The far corners at
// 3e9 are beyond the int32_t range, where a direct float to integer conversion is undefined, so
// coordinates must be limited before they are converted.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathGridPolygon,
    ::testing::Values(polygon_case{"quad_from_2_to_5_fills_columns_2_to_5",
                                   {{2, 1}, {5, 1}, {5, 3}, {2, 3}},
                                   {0, 0, 8, 6},
                                   {"44444444", "44000044", "44000044", "44444444", "44444444", "44444444"}},
                      polygon_case{"quad_clipped_to_the_rectangle",
                                   {{2, 1}, {5, 1}, {5, 3}, {2, 3}},
                                   {3, 2, 8, 6},
                                   {"44444444", "44444444", "44400044", "44444444", "44444444", "44444444"}},
                      polygon_case{"quad_outside_the_clip_writes_nothing",
                                   {{2, 1}, {5, 1}, {5, 3}, {2, 3}},
                                   {6, 4, 8, 6},
                                   {"44444444", "44444444", "44444444", "44444444", "44444444", "44444444"}},
                      polygon_case{"triangle",
                                   {{1, 0}, {7, 0}, {1, 6}},
                                   {0, 0, 8, 6},
                                   {"04444440", "04444400", "04444000", "04440000", "04400000", "04000000"}},
                      polygon_case{"triangle_reaching_past_the_grid",
                                   {{-20, 2}, {30, 2}, {5, 40}},
                                   {0, 0, 8, 6},
                                   {"00000000", "00000000", "44444444", "44444444", "44444444", "44444444"}},
                      polygon_case{"degenerate_triangle_on_one_row_writes_nothing",
                                   {{0, 2.5f}, {3, 2.5f}, {6, 2.5f}},
                                   {0, 0, 8, 6},
                                   {"00000000", "00000000", "00000000", "00000000", "00000000", "00000000"}},
                      polygon_case{"non_finite_corners_write_nothing",
                                   {{not_a_number, 1}, {infinity, 2}, {-infinity, not_a_number}},
                                   {0, 0, 8, 6},
                                   {"00000000", "00000000", "00000000", "00000000", "00000000", "00000000"}},
                      polygon_case{"far_corners_stay_on_the_grid",
                                   {{3e9f, -3e9f}, {-3e9f, -3e9f}, {0, 3e9f}},
                                   {0, 0, 8, 6},
                                   {"44444444", "44444444", "44444444", "44444444", "44444444", "44444444"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The half width of a row comes from the distance between its centre line and the disc centre. Row
// 3 is 0.5 away: sqrt(2.25 - 0.25) is about 1.41, so x runs from 2.59 to 5.41 and columns 2 to 5
// are filled. Row 2 is 1.5 away, exactly the radius, so the half width is 0 and column 4 remains.
TEST(PathGrid, DiscFillsRowsWhoseCentreLineItReaches) {
    cpathmap_grid grid(0, 9, 9, 0);
    grid.set_clip(0, 0, 9, 9);
    grid.fill_circle({4.0f, 4.0f}, 1.5f, 4);
    EXPECT_EQ(render(grid, 0, 1, 9, 7), (std::vector<std::string>{"000000000", "000040000", "004444000",
                                                                  "004444000", "000040000", "000000000"}));
}

// The centre cell is written apart from the clipped rows, so it needs to be on the grid but not
// inside the clip. The two neighbours checked here lie beside it and must keep their 4.
TEST(PathGrid, DiscOutsideTheClipStillWritesItsCentreCell) {
    cpathmap_grid grid(0, 6, 6, 4);
    grid.set_clip(0, 0, 2, 2);
    grid.fill_circle({4.5f, 4.5f}, 1.0f, 0);
    EXPECT_EQ(grid.get(4, 4), 0);
    EXPECT_EQ(grid.get(5, 4), 4);
    EXPECT_EQ(grid.get(4, 5), 4);
    // A centre off the grid writes nothing; a NaN radius only the centre; an infinite one the whole clip.
    grid.set_clip(0, 0, 6, 6);
    // Column 0 is the nearest column to this centre, so it would change if the centre were clamped
    // onto the grid instead of rejected.
    grid.fill_circle({-40.0f, 2.0f}, 1.0f, 0);
    EXPECT_EQ(grid.get(0, 2), 4);
    grid.fill_circle({3.0f, 3.0f}, not_a_number, 1);
    // The 0 in the lower right corner is cell (4, 4), left over from the first disc.
    EXPECT_EQ(render(grid, 2, 2, 5, 5), (std::vector<std::string>{"444", "414", "440"}));
    grid.set_clip(1, 1, 3, 3);
    // The clip covers columns and rows 1 and 2, and all four cells become 2. Cell (3, 3) keeps the
    // 1 from the previous disc because the clip's far edge is exclusive.
    grid.fill_circle({2.5f, 2.5f}, infinity, 2);
    EXPECT_EQ(render(grid, 0, 0, 4, 4), (std::vector<std::string>{"4444", "4224", "4224", "4441"}));
}

// A change rectangle wholly off the map clips with corners saturated to the int limits: the fills
// write nothing there (the disc its centre cell only), and nothing wraps round.
TEST(PathGrid, FillsWithAClipWhollyOffTheMapWriteNothing) {
    constexpr int32_t lowest = std::numeric_limits<int32_t>::min(),
                      highest = std::numeric_limits<int32_t>::max();
    // Left of the map, above it, and right of it. One step below the lowest or above the highest
    // value overflows int32_t, so bounds arithmetic on these corners has to avoid such a step.
    const int32_t clips[][4] = {{lowest, 0, lowest, 8}, {0, lowest, 8, lowest}, {highest, 0, highest, 8}};
    for (const auto& clip : clips) {
        // A fresh grid for each clip keeps a stray write from one round out of the next
        // comparison.
        cpathmap_grid grid(0, 8, 8, 4);
        grid.set_clip(clip[0], clip[1], clip[2], clip[3]);
        grid.fill_circle({4.5f, 4.5f}, 3.0f, 0);
        grid.fill_triangle({1.0f, 1.0f}, {7.0f, 1.0f}, {4.0f, 7.0f}, 0);
        grid.fill_quad({0.5f, 0.5f}, {7.5f, 0.5f}, {7.5f, 7.5f}, {0.5f, 7.5f});
        std::vector<std::string> expected(8, "44444444");
        // Indexed row first, then column; this is the centre cell of the disc at (4.5, 4.5), the
        // one write that ignores the clip.
        expected[4][4] = '0';
        EXPECT_EQ(render(grid, 0, 0, 8, 8), expected) << "clip " << clip[0] << "," << clip[1];
    }
}

// A cell's clearance is its distance in king's moves to the nearest blocked cell, with 4 as the
// ceiling. In row 5, the cell at column 8 is three steps from the blocked column 5 and reads 3;
// column 9 reads 4, as does everything beyond.
TEST(PathGrid, ClearanceAroundOneBlockedCellGrowsInRings) {
    cpathmap_grid grid(0, 11, 11, 4);
    grid.set(5, 5, 0);
    // Raising comes before the transform because the transform can lower a cell but never raise
    // it: stale low values would otherwise survive as false clearances.
    grid.raise_passable(0, 0, 11, 11);
    grid.compute_clearance(0, 0, 11, 11);
    EXPECT_EQ(render(grid, 0, 0, 11, 11), (std::vector<std::string>{
                                              "44444444444",
                                              "44444444444",
                                              "44333333344",
                                              "44322222344",
                                              "44321112344",
                                              "44321012344",
                                              "44321112344",
                                              "44322222344",
                                              "44333333344",
                                              "44444444444",
                                              "44444444444",
                                          }));
}

TEST(PathGrid, RaisePassableKeepsBlockedCellsAndClearBorderBlocksTheRing) {
    cpathmap_grid grid(0, 5, 4, 0);
    // In these drawings '#' stands for 0 and '.' for 4, as the first row shows when it is rendered
    // back as 12034.
    draw(grid, {"12#3.", "1#211", "3##2#", "42342"});
    // The far corner is clamped to the grid. Row 0 and column 0 lie outside the rectangle and keep
    // their values; inside it, nonzero cells become 4 and zeros stay.
    grid.raise_passable(1, 1, 9, 9);
    EXPECT_EQ(render(grid, 0, 0, 5, 4), (std::vector<std::string>{"12034", "10444", "30040", "44444"}));
    grid.clear_border();
    EXPECT_EQ(render(grid, 0, 0, 5, 4), (std::vector<std::string>{"00000", "00440", "00040", "00000"}));
}

// The transform over a grid raised to 4 equals the Chebyshev distance to the nearest blocked cell,
// capped at 4; checked against a brute-force twin on seeded random grids.
TEST(PathGrid, ClearanceMatchesChebyshevDistanceOnRandomGrids) {
    // The standard fixes the output of mt19937 for a given seed, and taking remainders avoids the
    // distributions, whose results vary between libraries. A failing round can therefore be
    // repeated anywhere.
    std::mt19937 random(17);
    for (int round = 0; round < 40; ++round) {
        const int width = 5 + static_cast<int>(random() % 40), height = 5 + static_cast<int>(random() % 40);
        // One cell in this many is blocked on average, from about half the grid down to one in 31,
        // so both crowded and nearly open grids occur.
        const unsigned density = 2 + random() % 30;
        cpathmap_grid grid(0, width, height, 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (random() % density == 0) grid.set(x, y, 0);
        // Despite its name, this copy holds the blocked cells as they were before the transform;
        // the expected distances are worked out from its zeros.
        cpathmap_grid expected = grid;
        grid.raise_passable(0, 0, width, height);
        grid.compute_clearance(0, 0, width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (expected.get(x, y) == 0) continue;
                // Starting at 4 supplies the cap, and also the right answer when no cell is
                // blocked.
                int nearest = 4;
                for (int by = 0; by < height; ++by)
                    for (int bx = 0; bx < width; ++bx)
                        if (expected.get(bx, by) == 0)
                            nearest = std::min(nearest, std::max(std::abs(bx - x), std::abs(by - y)));
                ASSERT_EQ(grid.get(x, y), nearest) << "round " << round << " cell " << x << "," << y;
            }
    }
}

// A drawn grid, a line over it and the verdict. size_class is the lowest value a tested cell may
// have and still let the line pass, and the grid rows have to be equally long because the width is
// taken from the first.
struct line_case {
    const char* name;
    std::vector<std::string> grid;
    cell_line_point from, to;
    int size_class;
    bool blocked;
};

class PathGridLine : public ::testing::TestWithParam<line_case> {};

// Each case runs in both directions, since a line and its reverse can step through different cells
// but must get the same verdict.
TEST_P(PathGridLine, BlockedBothWaysOrNeither) {
    const line_case& c = GetParam();
    cpathmap_grid grid(0, static_cast<int32_t>(c.grid[0].size()), static_cast<int32_t>(c.grid.size()), 0);
    draw(grid, c.grid);
    EXPECT_EQ(grid.is_line_blocked(c.from, c.to, c.size_class), c.blocked);
    EXPECT_EQ(grid.is_line_blocked(c.to, c.from, c.size_class), c.blocked);
}

// Cells strictly between the ends decide, along with the two cells beside a diagonal step. In
// shallow_line_past_a_wall the line visits (1, 0), (2, 1) and (3, 1), and the last is blocked.
// Adjacent or equal ends leave nothing between them, so even blocked cells pass. Outside the grid
// cells read as 0, which is below class 1, so a line that leaves it is blocked.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathGridLine,
    ::testing::Values(
        line_case{"same_cell", {"#"}, {0, 0}, {0, 0}, 1, false},
        line_case{"side_by_side_even_if_blocked", {"##"}, {0, 0}, {1, 0}, 4, false},
        line_case{"diagonal_with_both_corners_blocked", {".#", "#."}, {0, 0}, {1, 1}, 1, true},
        line_case{"diagonal_with_one_corner_open", {"..", "#."}, {0, 0}, {1, 1}, 1, false},
        line_case{"diagonal_with_the_other_corner_open", {".#", ".."}, {0, 0}, {1, 1}, 1, false},
        line_case{"straight_through_a_wall", {"..#.."}, {0, 0}, {4, 0}, 1, true},
        line_case{"straight_over_open_cells", {"....."}, {0, 0}, {4, 0}, 1, false},
        line_case{"class_above_the_cells", {"42224"}, {0, 0}, {4, 0}, 3, true},
        line_case{"class_at_the_cells", {"42224"}, {0, 0}, {4, 0}, 2, false},
        line_case{"shallow_line_past_a_wall", {".....", "...##", "....."}, {0, 0}, {4, 2}, 1, true},
        line_case{"shallow_line_clear", {".....", ".....", "....."}, {0, 0}, {4, 2}, 1, false},
        line_case{"steep_line_through_a_wall", {"...", "...", "#..", ".#.", "..."}, {0, 0}, {1, 4}, 1, true},
        line_case{"end_cells_are_not_tested", {"#...#"}, {0, 0}, {4, 0}, 1, false},
        line_case{"leaving_the_grid_is_blocked", {"...", "..."}, {0, 0}, {9, 1}, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PathGrid, LineTestIsSymmetricOnRandomGrids) {
    std::mt19937 random(5);
    cpathmap_grid grid(0, 24, 24, 0);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            grid.set(x, y, static_cast<uint8_t>(random() % 7 < 2 ? 0 : 1 + random() % 4));
    for (int i = 0; i < 3000; ++i) {
        const cell_line_point a{static_cast<int32_t>(random() % 24), static_cast<int32_t>(random() % 24)};
        const cell_line_point b{static_cast<int32_t>(random() % 24), static_cast<int32_t>(random() % 24)};
        const int sizeClass = 1 + static_cast<int>(random() % 4);
        ASSERT_EQ(grid.is_line_blocked(a, b, sizeClass), grid.is_line_blocked(b, a, sizeClass));
    }
}

// The line test against its definition: a walk from each end along the cell line stepper reads every
// cell of its line but the two ends, and the two cells beside each diagonal step (blocked when both are).
bool walk_blocked_by_stepper(const cpathmap_grid& grid, cell_line_point from, cell_line_point to, int need) {
    const cell_line_stepper line(from.x, from.y, to.x, to.y, true);
    // The loop handles a step from p to q, so it stops one point early. Equal ends give a single
    // point and no step, hence not blocked.
    for (int64_t i = 0; i + 1 < line.count(); ++i) {
        const cell_line_point p = line.point(i), q = line.point(i + 1);
        // Skipping i = 0 leaves out the start, and the end appears only as q, which is never
        // tested itself.
        if (i > 0 && grid.get(p.x, p.y) < need) return true;
        // When both coordinates change, the line slips between two cells sharing a corner. One
        // open cell is enough to get past, so both must be too low to block.
        if (p.x != q.x && p.y != q.y && grid.get(q.x, p.y) < need && grid.get(p.x, q.y) < need) return true;
    }
    return false;
}

TEST(PathGrid, LineTestMatchesBothWalksOfTheStepperOnRandomGrids) {
    std::mt19937 random(29);
    for (int round = 0; round < 30; ++round) {
        const int side = 8 + static_cast<int>(random() % 60);
        const unsigned density = 4 + random() % 60;
        cpathmap_grid grid(0, side, side, 4);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if (random() % density == 0) grid.set(x, y, static_cast<uint8_t>(random() % 4));
        for (int i = 0; i < 2000; ++i) {
            const cell_line_point a{static_cast<int32_t>(random() % side),
                                    static_cast<int32_t>(random() % side)};
            const cell_line_point b{static_cast<int32_t>(random() % side),
                                    static_cast<int32_t>(random() % side)};
            const int sizeClass = 1 + static_cast<int>(random() % 4);
            // Both walks are needed because the stepper truncates toward its own start. From (0,
            // 0) to (5, 2) it passes (1, 0), (2, 0), (3, 1), (4, 1), but the way back passes (4,
            // 2), (3, 2), (2, 1), (1, 1). Either one being blocked blocks the line, which is what
            // makes the test symmetric.
            const bool expected = walk_blocked_by_stepper(grid, a, b, sizeClass) ||
                                  walk_blocked_by_stepper(grid, b, a, sizeClass);
            ASSERT_EQ(grid.is_line_blocked(a, b, sizeClass), expected)
                << "round " << round << " line " << a.x << "," << a.y << " to " << b.x << "," << b.y;
        }
    }
}

// A line with the exact sequence of points expected from it; end_included says whether the last
// point belongs to the sequence.
struct stepper_case {
    const char* name;
    cell_line_point from, to;
    bool end_included;
    std::vector<std::pair<int, int>> points;
};

class CellLineStepper : public ::testing::TestWithParam<stepper_case> {};

TEST_P(CellLineStepper, EnumeratesThePointsOfTheLine) {
    const stepper_case& c = GetParam();
    const cell_line_stepper line(c.from.x, c.from.y, c.to.x, c.to.y, c.end_included);
    std::vector<std::pair<int, int>> points;
    for (int64_t i = 0; i < line.count(); ++i)
        points.emplace_back(line.point(i).x, line.point(i).y);
    EXPECT_EQ(points, c.points);
}

// The longer axis advances by one per point and the other offset is truncated toward zero. Along x
// from (0, 0) to (5, 2), y is 2i / 5: 0, 0.4, 0.8, 1.2, 1.6, 2 become 0, 0, 0, 1, 1, 2. Backwards
// the offset is -2i / 5, so y stays at 2 for three points before dropping.
INSTANTIATE_TEST_SUITE_P(
    Cases, CellLineStepper,
    ::testing::Values(
        stepper_case{"along_x", {0, 0}, {5, 2}, true, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2}}},
        stepper_case{"backwards_truncates_toward_zero",
                     {5, 2},
                     {0, 0},
                     true,
                     {{5, 2}, {4, 2}, {3, 2}, {2, 1}, {1, 1}, {0, 0}}},
        stepper_case{"along_y_on_a_tie", {0, 0}, {2, 2}, false, {{0, 0}, {1, 1}}},
        stepper_case{"steep", {3, 0}, {2, 3}, true, {{3, 0}, {3, 1}, {3, 2}, {2, 3}}},
        stepper_case{"one_point", {4, 4}, {4, 4}, true, {{4, 4}}},
        stepper_case{"no_point", {4, 4}, {4, 4}, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// major_range gives the half-open range of indices whose coordinate on the longer axis lies in 0
// to 9, which spares a caller from stepping through two billion points to find ten.
TEST(CellLineStepper, MajorRangeKeepsOnlyThePartOnTheGrid) {
    const cell_line_stepper line(-1000000000, 3, 1000000000, 3, true);
    int64_t first, last;
    line.major_range(10, first, last);
    ASSERT_EQ(last - first, 10);
    EXPECT_EQ(line.point(first).x, 0);
    EXPECT_EQ(line.point(last - 1).x, 9);
    const cell_line_stepper backwards(20, 0, 5, 0, true);
    backwards.major_range(10, first, last);
    // Here x is 20 - i, so x = 9 is index 11. The range ends at index 16, past x = 5, because the
    // line itself stops there before reaching the grid edge.
    EXPECT_EQ(backwards.point(first).x, 9);
    EXPECT_EQ(backwards.point(last - 1).x, 5);
}

TEST(PathGrid, WavefrontImageIsGreyFromTheCellValues) {
    cpathmap_grid grid(0, 3, 1, 0);
    draw(grid, {"#2."});
    // Captured outside the callback, so the comparisons after the call also fail if the writer is
    // never invoked.
    std::string writtenPath;
    std::vector<uint32_t> written;
    grid.write_wavefront_bmp(
        [&](const std::string& path, int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
            writtenPath = path;
            EXPECT_EQ(width, 3);
            EXPECT_EQ(height, 1);
            written = pixels;
        });
    EXPECT_EQ(writtenPath, "wavefront.bmp");
    // Cell values 0, 2 and 4 become black, mid grey and white, with the top byte, the alpha, fully
    // set.
    EXPECT_EQ(written, (std::vector<uint32_t>{0xff000000u, 0xff808080u, 0xffffffffu}));
}

TEST(CellLineStepper, FarEndsAnywhereAlongTheLineDoNotOverflow) {
    const int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    // The x span is 4294967295 and the y span 4294966271, so x is the longer axis by 1024. Neither
    // span fits in 32 signed bits, and the point count is one more than the x span.
    const cell_line_stepper line(hi, hi, lo, lo + 1024, true);
    ASSERT_TRUE(line.along_x());
    EXPECT_EQ(line.count(), 4294967296);
    // At the last step, multiplying the index by the y span gives about 1.84e19. That exceeds the
    // signed 64-bit range but still fits in an unsigned one, so this point exposes an overflow in
    // the interpolation.
    const cell_line_point end = line.point(line.count() - 1);
    EXPECT_EQ(end.x, lo);
    EXPECT_EQ(end.y, lo + 1024);
    EXPECT_EQ(line.point(0).y, hi);
}

namespace {

// The transform as four plain passes, each visited cell pushing to its listed neighbours in order.
void reference_clearance(std::vector<uint8_t>& cells, int width, int height, int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width), y1 = std::min(y1, height);
    if (x1 <= x0 || y1 <= y0) return;
    auto visit = [&](int x, int y, std::initializer_list<std::pair<int, int>> offsets) {
        const uint8_t c = cells[y * width + x];
        // The addition is done in int, so a cell of 255 does not wrap to 0. The cap also means a
        // cell above 4 can push a 4: a 200 beside a 10 becomes 4.
        const uint8_t n = static_cast<uint8_t>(std::min(c + 1, 4));
        for (const auto& [dx, dy] : offsets) {
            const int nx = x + dx, ny = y + dy;
            // The limit is the grid, not the rectangle, so cells just outside the rectangle can be
            // lowered too.
            if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
            uint8_t& neighbour = cells[ny * width + nx];
            // A neighbour above c is at least c + 1, so this assignment can never raise it.
            if (neighbour > c) neighbour = n;
        }
    };
    // Pushing right and down in reading order lets a value travel within one pass: a 0 makes the
    // next cell 1, which then makes the one after it 2.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            visit(x, y, {{1, 0}, {0, 1}, {1, 1}});
    for (int y = y1 - 1; y >= y0; --y)
        for (int x = x1 - 1; x >= x0; --x)
            visit(x, y, {{-1, 0}, {0, -1}, {-1, -1}});
    // Rows run bottom to top so that a push up and to the right reaches a row still to be visited.
    // With a single 0 at (5, 5), the first two passes leave (6, 4) at 2, by way of (6, 5); this
    // pass lowers it to 1. The last pass mirrors this for the other diagonal.
    for (int y = y1 - 1; y >= y0; --y)
        for (int x = x0; x < x1; ++x)
            visit(x, y, {{1, -1}});
    for (int y = y0; y < y1; ++y)
        for (int x = x1 - 1; x >= x0; --x)
            visit(x, y, {{-1, 1}});
}

} // namespace

// Any cell values (also above 4) and any rectangle, partly off the grid or not: the same as the plain
// four passes.
TEST(PathGrid, ClearanceMatchesThePlainFourPassesForAnyValues) {
    std::mt19937 random(29);
    for (int round = 0; round < 300; ++round) {
        const int width = 1 + static_cast<int>(random() % 40), height = 1 + static_cast<int>(random() % 40);
        // Every third round draws from the full byte range; the others stay within 0 to 4, with
        // extra zeros.
        const bool wide = round % 3 == 0;
        cpathmap_grid grid(0, width, height, 0);
        std::vector<uint8_t> expected(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t value =
                    static_cast<uint8_t>(wide ? random() % 256 : (random() % 5 == 0 ? 0 : random() % 5));
                grid.set(x, y, value);
                expected[y * width + x] = value;
            }
        // The corner runs from 5 before the grid to 4 past its width or height, and the extent may
        // be 0, so empty rectangles and ones wholly off the grid are included.
        const int x0 = static_cast<int>(random() % (width + 10)) - 5,
                  y0 = static_cast<int>(random() % (height + 10)) - 5;
        const int x1 = x0 + static_cast<int>(random() % (width + 6)),
                  y1 = y0 + static_cast<int>(random() % (height + 6));
        grid.compute_clearance(x0, y0, x1, y1);
        reference_clearance(expected, width, height, x0, y0, x1, y1);
        // The whole grid is compared, not just the rectangle, so a missing or surplus write around
        // its edge is caught as well.
        ASSERT_EQ(std::vector<uint8_t>(grid.cells(), grid.cells() + grid.cell_count()), expected)
            << "round " << round << " rect " << x0 << "," << y0 << "," << x1 << "," << y1;
    }
}
