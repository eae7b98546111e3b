// Tests of the path map's debug files: area images, link lists and the wavefront image.
#include "path/cpath_lift.h"
#include "path/path_debug_files.h"
#include "path_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using path_test::drawn_map;
using path_test::open_rows;

namespace {

// The red, green and blue of pixel (x, y) of a bitmap written bottom row first, 4 bytes a pixel in
// the order blue, green, red, alpha.
std::array<int, 3> pixel(const std::string& bmp, int width, int height, int x, int y) {
    // The image starts after 54 bytes of headers, and its rows are stored upside down. In a 32 x
    // 32 image, pixel (0, 0) is in stored row 31, at 54 + 31 * 32 * 4 = 4022.
    const size_t at = 54 + (static_cast<size_t>(height - 1 - y) * width + x) * 4;
    // A file too short to hold the pixel gives -1s, which equal no colour, so the comparison fails
    // instead of reading past the end.
    if (bmp.size() < at + 4) return {-1, -1, -1};
    // The casts matter where char is signed: without them the byte 0xff would come out as -1
    // instead of 255.
    return {static_cast<uint8_t>(bmp[at + 2]), static_cast<uint8_t>(bmp[at + 1]),
            static_cast<uint8_t>(bmp[at])};
}

class AreaDebugFiles : public ::testing::Test {
protected:
    std::string image(int level) {
        return test::ReadFile("area_level_" + std::to_string(level) + "_size_1.bmp");
    }
    std::string text(int level) {
        return test::ReadFile("area_level_" + std::to_string(level) + "_size_1.txt");
    }
    // The tests read and write by bare file name, so this folder has to be in place for the whole
    // test; the last test also looks in it for files that should not have been written.
    test::ScopedTempFolder folder_;
};

constexpr std::array<int, 3> black{0, 0, 0}, red{255, 0, 0}, green{0, 255, 0};

} // namespace

TEST_F(AreaDebugFiles, MapWithoutOpenCellsIsBlackWithNoLinks) {
    drawn_map drawn(std::vector<std::string>(32, std::string(32, '#')));
    drawn.rebuild_all();
    write_area_debug_files(0, drawn.map);
    const std::string bmp = image(0);
    ASSERT_EQ(bmp.size(), 54u + 32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(pixel(bmp, 32, 32, x, y), black) << x << ", " << y;
    // Bytes 54 to 56 are the blue, green and red of the first stored pixel, so 57 is its alpha. It
    // is checked here because pixel() leaves alpha out.
    EXPECT_EQ(bmp[57], '\xff'); // alpha
    EXPECT_EQ(text(0), "");
}

TEST_F(AreaDebugFiles, SingleAreaIsGreenAndTheBorderBlack) {
    drawn_map drawn(open_rows(32, 32));
    drawn.rebuild_all();
    write_area_debug_files(0, drawn.map);
    const std::string bmp = image(0);
    EXPECT_EQ(pixel(bmp, 32, 32, 0, 0), black);
    // A lone area gets green, the colour that the higher of two labels has in the next test, not
    // red.
    EXPECT_EQ(pixel(bmp, 32, 32, 5, 7), green);
}

TEST_F(AreaDebugFiles, TwoAreasAreRedThenGreen) {
    std::vector<std::string> rows = open_rows(32, 32);
    // The wall runs over the full height, so the halves do not touch and get a label each.
    for (int y = 0; y < 32; ++y)
        rows[y][16] = '#';
    drawn_map drawn(rows);
    drawn.rebuild_all();
    write_area_debug_files(0, drawn.map);
    const std::string bmp = image(0);
    const uint16_t left = drawn.map.areas().get_label(1, 5, 5, 0),
                   right = drawn.map.areas().get_label(1, 25, 5, 0);
    // Colours follow the order of the labels, not the position on the map. If the right half had
    // the lower label, the two colours expected below would swap.
    ASSERT_LT(left, right);
    EXPECT_EQ(pixel(bmp, 32, 32, 5, 5), red);
    EXPECT_EQ(pixel(bmp, 32, 32, 25, 5), green);
    EXPECT_EQ(pixel(bmp, 32, 32, 16, 5), black);
}

TEST_F(AreaDebugFiles, LiftLinkBetweenTheLevelsIsListedWithItsColours) {
    std::vector<std::string> surface(48, std::string(48, '#'));
    for (int y = 10; y < 31; ++y)
        for (int x = 20; x < 41; ++x)
            surface[y][x] = '.';
    drawn_map drawn(open_rows(48, 48), surface);
    drawn.rebuild_all();
    drawn.add_lift(7, {20.5f, 12.5f}, {20.5f, 28.5f});
    write_path_map_debug_files(drawn.map);
    // Ground label first (red), surface second (green): the same colours in both images.
    EXPECT_EQ(pixel(image(0), 48, 48, 5, 5), red);
    // Only columns 20 to 40 and rows 10 to 30 are open on the surface, so (30, 20) lies in its
    // area and (5, 5) outside.
    EXPECT_EQ(pixel(image(1), 48, 48, 30, 20), green);
    EXPECT_EQ(pixel(image(1), 48, 48, 5, 5), black);
    // The first two fields of a line are area colours in hex with red in the lowest byte: ff is
    // red, ff00 green. The one lift gives two lines, one from each side.
    EXPECT_EQ(text(0), "ff ff00 1\nff00 ff 1\n");
    EXPECT_EQ(text(1), text(0));
    // The wavefront image of level 0: open cells white, the border black.
    const std::string wavefront = test::ReadFile("wavefront.bmp");
    // The parentheses keep the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(pixel(wavefront, 48, 48, 10, 10), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(pixel(wavefront, 48, 48, 0, 10), black);
    // The open cell right beside the border is dark grey, unlike both the border and the cells
    // further in.
    EXPECT_EQ(pixel(wavefront, 48, 48, 1, 10), (std::array<int, 3>{64, 64, 64}));
}

TEST_F(AreaDebugFiles, OtherLevelsAndMismatchedPixelsWriteNothing) {
    drawn_map drawn(open_rows(32, 32));
    drawn.rebuild_all();
    write_area_debug_files(2, drawn.map);
    write_area_debug_files(-1, drawn.map);
    // 4 x 4 needs 16 pixels and gets 15, so no file may appear, not even a partial one. The check
    // below covers all three calls at once.
    write_path_bitmap("short.bmp", 4, 4, std::vector<uint32_t>(15));
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}
