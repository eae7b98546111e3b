// BMP files: the exact bytes, the bottom-up rows, the rejection of foreign images, and a check that
// a standard tool opens the file.
#include "stx/bitmap.h"

#include "stx/exceptions.h"
#include "stx/file.h"
#include "stx/memfile.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using stx::image::image_R8G8B8A8;

uint32_t u32_at(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

std::shared_ptr<image_R8G8B8A8> image_with_rows(uint32_t width, uint32_t height) {
    auto image = std::make_shared<image_R8G8B8A8>(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const float rgba[4] = {1.0f, y / 255.0f, x / 255.0f, 1.0f};
            image->set_rgba(x, y, rgba);
        }
    return image;
}

TEST(Bitmap, HeadersAndBottomUpRowsInBlueGreenRedOrder) {
    auto out = std::make_shared<stx::memfile::writer>();
    stx::image::write_bitmap(image_with_rows(3, 2), out);
    const std::vector<uint8_t>& bytes = out->bytes();
    ASSERT_EQ(bytes.size(), 78u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(u32_at(bytes, 2), 78u);
    EXPECT_EQ(u32_at(bytes, 6), 0u);
    EXPECT_EQ(u32_at(bytes, 10), 54u);
    EXPECT_EQ(u32_at(bytes, 14), 40u);
    EXPECT_EQ(u32_at(bytes, 18), 3u);
    EXPECT_EQ(u32_at(bytes, 22), 2u);
    EXPECT_EQ(bytes[26] | bytes[27] << 8, 1);
    EXPECT_EQ(bytes[28] | bytes[29] << 8, 32);
    EXPECT_EQ(u32_at(bytes, 34), 24u) << "image size";
    for (size_t at : {30, 38, 42, 46, 50})
        EXPECT_EQ(u32_at(bytes, at), 0u) << at;
    // The first row in the file is the image's bottom row (y = 1), each pixel blue, green, red, alpha.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 54, bytes.begin() + 62),
              (std::vector<uint8_t>{0, 1, 255, 255, 1, 1, 255, 255}));
    EXPECT_EQ(bytes[66 + 1], 0) << "then the top row";
}

TEST(Bitmap, OtherLayoutsChooseTheirBitsPerPixel) {
    struct Row {
        std::shared_ptr<stx::image::abstract_image_readable> image;
        uint16_t bits;
        uint32_t size;
    };
    // Rows are padded to four bytes: 5 x 3 = 15 bytes become 16, 3 x 2 = 6 become 8.
    const Row cases[] = {{std::make_shared<stx::image::image_R8G8B8>(4, 2), 24, 54 + 24},
                         {std::make_shared<stx::image::image_R8G8B8>(5, 2), 24, 54 + 32},
                         {std::make_shared<stx::image::image_B5G5R5A1>(2, 3), 16, 54 + 12},
                         {std::make_shared<stx::image::image_B5G5R5A1>(3, 2), 16, 54 + 16}};
    for (const Row& row : cases) {
        auto out = std::make_shared<stx::memfile::writer>();
        stx::image::write_bitmap(row.image, out);
        EXPECT_EQ(out->size(), row.size);
        EXPECT_EQ(out->bytes()[28], row.bits);
    }
}

class ForeignImage : public stx::image::abstract_image_readable {
public:
    uint32_t format() const override { return 0; }
    uint32_t pitch() const override { return 4; }
    void get_rgb(int32_t, int32_t, bool, stx::math::vector3<float>&) const override {}
    void get_rgba(int32_t, int32_t, bool, stx::math::vector4<float>&) const override {}
    const uint8_t* data() const override { return bytes_; }
    uint32_t data_size() const override { return 4; }

private:
    uint8_t bytes_[4] = {};
};

TEST(Bitmap, RejectsOtherImageTypesBeforeWriting) {
    auto out = std::make_shared<stx::memfile::writer>();
    try {
        stx::image::write_bitmap(std::make_shared<ForeignImage>(), out);
        ADD_FAILURE() << "no exception";
    } catch (const stx::critical_exception& e) {
        EXPECT_EQ(e.message(), "image type incompatable with bitmap format");
    }
    EXPECT_EQ(out->size(), 0u);
    EXPECT_THROW(stx::image::write_bitmap(nullptr, out), stx::critical_exception);
}

TEST(Bitmap, AnOutputThatCouldNotBeOpenedReceivesNothing) {
    test::ScopedTempFolder folder;
    const auto missing = stx::file::create_writer("no/such/folder/picture.bmp");
    EXPECT_NO_THROW(stx::image::write_bitmap(image_with_rows(2, 2), missing));
}

// A standard decoder reads every layout with the right colours, including rows that need padding.
TEST(Bitmap, OpensInAStandardTool) {
    test::ScopedTempFolder folder;
    struct Case {
        const char* file;
        std::shared_ptr<stx::image::abstract_image_writable> image;
    };
    const Case cases[] = {{"rgba.bmp", std::make_shared<image_R8G8B8A8>(5, 3)},
                          {"rgb.bmp", std::make_shared<stx::image::image_R8G8B8>(5, 3)},
                          {"bgr5a1.bmp", std::make_shared<stx::image::image_B5G5R5A1>(5, 3)}};
    for (const Case& c : cases) {
        // Red fully on, green by row and blue by column, in steps a 5-bit channel keeps exactly.
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 5; ++x) {
                const float rgba[4] = {1.0f, y * 8 / 31.0f, x * 4 / 31.0f, 1.0f};
                c.image->set_rgba(x, y, rgba);
            }
        auto file = stx::file::create_writer(c.file);
        ASSERT_TRUE(file);
        stx::image::write_bitmap(c.image, file);
    }
    // Debian's own interpreter, which has the python3-pil package, whatever PATH puts first. Each
    // pixel must come back as red, green, blue within the rounding of a 5-bit channel.
    const std::string check =
        "/usr/bin/python3 -c \""
        "from PIL import Image\n"
        "for name in ('rgba.bmp', 'rgb.bmp', 'bgr5a1.bmp'):\n"
        "    im = Image.open(name).convert('RGB')\n"
        "    assert im.size == (5, 3), (name, im.size)\n"
        "    for y in range(3):\n"
        "        for x in range(5):\n"
        "            want = (255, round(y * 8 * 255 / 31), round(x * 4 * 255 / 31))\n"
        "            got = im.getpixel((x, y))\n"
        "            assert all(abs(a - b) <= 8 for a, b in zip(got, want)), (name, x, y, got, want)\n"
        "\"";
    EXPECT_EQ(std::system(check.c_str()), 0);
}

} // namespace
