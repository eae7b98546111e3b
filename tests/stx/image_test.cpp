// Images: coordinates with and without wrap, channel conversion and the three pixel layouts.
#include "stx/image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using stx::image::image_R8G8B8A8;

// A 3 x 2 image whose pixel (x, y) has red x × 10 and green y × 10, in bytes.
std::shared_ptr<image_R8G8B8A8> numbered_image() {
    auto image = std::make_shared<image_R8G8B8A8>(3, 2);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x) {
            // Dividing by 255 gives the channel value that rounds back to the wanted byte, so x =
            // 2 stores 20. The tests that use this image thus depend on set_rgba converting
            // correctly.
            const float rgba[4] = {x * 10 / 255.0f, y * 10 / 255.0f, 0.0f, 1.0f};
            image->set_rgba(x, y, rgba);
        }
    return image;
}

TEST(Image, LayoutAndSizes) {
    auto image = numbered_image();
    EXPECT_EQ(image->format(), 28u);
    // Three pixels of four bytes make 12 bytes a row without padding, and two rows make 24.
    EXPECT_EQ(image->pitch(), 12u);
    EXPECT_EQ(image->data_size(), 24u);
    const uint8_t* pixel = image->data() + 1 * 12 + 2 * 4; // (2, 1)
    EXPECT_EQ(pixel[0], 20);
    EXPECT_EQ(pixel[1], 10);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(pixel[3], 255);
}

TEST(Image, CoordinatesWrapOrClamp) {
    auto image = numbered_image();
    struct Row {
        int32_t x, y;
        bool wrap;
        int red, green;
    };
    // Wrapping must give a remainder that is not negative, while % in C++ keeps the sign: -4 % 3
    // is -1, which has to become column 2, red 20. INT32_MIN leaves -2 by 3 and so lands in column
    // 1, red 10. Without wrap the coordinate goes to the nearest edge, so (3, 2) reads pixel (2,
    // 1).
    const Row cases[] = {
        {-1, 0, true, 20, 0},
        {-1, 0, false, 0, 0},
        {3, 2, false, 20, 10},
        {3, 2, true, 0, 0},
        {-4, -3, true, 20, 10},
        {7, 5, true, 10, 10},
        {INT32_MIN, INT32_MAX, false, 0, 10},
        {INT32_MIN, INT32_MIN, true, 10, 0},
    };
    for (const Row& row : cases) {
        stx::math::vector4<float> rgba;
        image->get_rgba(row.x, row.y, row.wrap, rgba);
        EXPECT_EQ(std::lround(rgba.x * 255), row.red) << row.x << "," << row.y << " wrap " << row.wrap;
        EXPECT_EQ(std::lround(rgba.y * 255), row.green) << row.x << "," << row.y << " wrap " << row.wrap;
        EXPECT_EQ(rgba.w, 1.0f);
    }
}

// Unlike reads, writes neither wrap nor clamp: a pixel outside the image is dropped. Column 3 and
// row 2 are the first ones past the edges, and UINT32_MAX would land on column 2 if it were taken
// as -1 and wrapped.
TEST(Image, WritesOutsideChangeNothing) {
    auto image = numbered_image();
    const std::vector<uint8_t> before(image->data(), image->data() + image->data_size());
    const float white[4] = {1, 1, 1, 1};
    image->set_rgb(3, 0, white);
    image->set_rgba(0, 2, white);
    image->set_intensity(UINT32_MAX, 0, 1.0f);
    EXPECT_EQ(std::vector<uint8_t>(image->data(), image->data() + image->data_size()), before);
}

TEST(Image, ChannelsAreClampedAndRounded) {
    image_R8G8B8A8 image(1, 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        float in[4];
        uint8_t bytes[4];
    };
    // Values are limited to 0..1, scaled by 255 and rounded to nearest: 0.5 gives 127.5 and so
    // 128, and 0.2 gives 51. NaN has to become 0, although it compares false with both limits. The
    // third row sits just on either side of the half: 0.501 rounds up to 1 and 0.499 down to 0.
    const Row cases[] = {
        {{1.2f, -0.1f, 0.5f, 1.0f}, {255, 0, 128, 255}},
        {{nan, INFINITY, -INFINITY, 0.0f}, {0, 255, 0, 0}},
        {{0.501f / 255, 0.499f / 255, 1.0f, 0.2f}, {1, 0, 255, 51}},
    };
    for (const Row& row : cases) {
        image.set_rgba(0, 0, row.in);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(image.data()[i], row.bytes[i]) << i;
    }
    const float rgb[3] = {0.0f, 1.0f, 0.0f};
    // The last row left an alpha of 51 in this pixel, so reading 255 afterwards shows that set_rgb
    // really writes the fourth byte.
    image.set_rgb(0, 0, rgb);
    EXPECT_EQ(image.data()[3], 255) << "set_rgb stores an opaque alpha";
}

TEST(Image, IntensityIsTheLengthOfTheColour) {
    image_R8G8B8A8 image(2, 1);
    image.set_intensity(0, 0, 1.0f);
    // Three equal channels of length 1 are 1/√3 each, about 0.577, and times 255 that is 147.2.
    // Reading back gives √3 × 147/255, about 0.998, hence the tolerance below.
    EXPECT_EQ(image.data()[0], 147);
    EXPECT_EQ(image.data()[1], 147);
    EXPECT_EQ(image.data()[2], 147);
    EXPECT_EQ(image.data()[3], 255);
    float value = 0;
    image.intensity(0, 0, false, value);
    EXPECT_NEAR(value, 1.0f, 0.01f);
    image.set_intensity(1, 0, 7.0f);
    image.intensity(1, 0, false, value);
    EXPECT_NEAR(value, 1.0f, 0.01f) << "clamped to 1";
    image.set_intensity(1, 0, 0.5f);
    image.intensity(1, 0, false, value);
    EXPECT_NEAR(value, 0.5f, 0.01f);
}

TEST(Image, OtherLayoutsConvertTheirChannels) {
    const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    stx::image::image_R8G8B8 rgb(2, 1);
    rgb.set_rgba(1, 0, colour);
    EXPECT_EQ(rgb.pitch(), 6u);
    // A pixel takes three bytes here, so pixel 1 starts at byte 3.
    EXPECT_EQ(rgb.data()[3], 255);
    EXPECT_EQ(rgb.data()[4], 128);
    EXPECT_EQ(rgb.data()[5], 0);
    stx::image::image_B5G5R5A1 packed(1, 1);
    packed.set_rgba(0, 0, colour);
    // The low byte comes first. Alpha is the top bit, then come five bits each for red, green and
    // blue: 0.5 × 31 is 15.5, stored as 16. Read back, that is 16/31 or 0.516, within the 0.02
    // allowed.
    EXPECT_EQ(packed.data()[0] | packed.data()[1] << 8, 0x8000 | 31 << 10 | 16 << 5);
    stx::math::vector4<float> back;
    packed.get_rgba(0, 0, false, back);
    EXPECT_EQ(back.x, 1.0f);
    EXPECT_NEAR(back.y, 0.5f, 0.02f);
    EXPECT_EQ(back.w, 1.0f);
}

TEST(Image, EmptyAndHugeImages) {
    image_R8G8B8A8 empty(0, 5);
    // Starts at ones, so the zeros expected below prove that the call writes its result even for
    // an image without pixels, where wrapping has no width to divide by.
    stx::math::vector4<float> rgba{1, 1, 1, 1};
    empty.get_rgba(3, 3, true, rgba);
    EXPECT_EQ(rgba, (stx::math::vector4<float>{0, 0, 0, 0}));
    // The image would need 65536 × 65536 × 4 = 2^34 bytes, which comes to 0 in 32-bit arithmetic.
    // The constructor must throw rather than allocate the wrapped size.
    EXPECT_THROW(image_R8G8B8A8(65536, 65536), std::bad_alloc);
}

} // namespace
