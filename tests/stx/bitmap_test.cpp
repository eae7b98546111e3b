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

TEST(Bitmap, HeadersAndBottomUpRows) {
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
    for (size_t at = 30; at < 54; ++at)
        EXPECT_EQ(bytes[at], 0) << at;
    // The first row in the file is the image's bottom row (y = 1), bytes as stored: R, G, B, A.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 54, bytes.begin() + 62),
              (std::vector<uint8_t>{255, 1, 0, 255, 255, 1, 1, 255}));
    EXPECT_EQ(bytes[66 + 1], 0) << "then the top row";
}

TEST(Bitmap, OtherLayoutsChooseTheirBitsPerPixel) {
    struct Row {
        std::shared_ptr<stx::image::abstract_image_readable> image;
        uint16_t bits;
        uint32_t size;
    };
    const Row cases[] = {{std::make_shared<stx::image::image_R8G8B8>(4, 2), 24, 54 + 24},
                         {std::make_shared<stx::image::image_B5G5R5A1>(2, 3), 16, 54 + 12}};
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

TEST(Bitmap, OpensInAStandardTool) {
    test::ScopedTempFolder folder;
    {
        auto file = stx::file::create_writer("picture.bmp");
        ASSERT_TRUE(file);
        stx::image::write_bitmap(image_with_rows(5, 3), file);
    }
    // The file holds R, G, B, A per pixel, which a reader of 32-bit bitmaps takes as B, G, R.
    const std::string check =
        // Debian's own interpreter, which has the python3-pil package, whatever PATH puts first.
        "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('picture.bmp'); "
        "assert im.size == (5, 3), im.size; "
        "assert im.convert('RGB').getpixel((4, 2)) == (4, 2, 255), im.convert('RGB').getpixel((4, 2)); "
        "assert im.convert('RGB').getpixel((0, 0)) == (0, 0, 255)\"";
    EXPECT_EQ(std::system(check.c_str()), 0);
}

} // namespace
