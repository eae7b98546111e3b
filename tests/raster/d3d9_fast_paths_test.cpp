// The stand-in device's row-at-a-time clears, fills, conversions and presents against the per-pixel
// result, and their bad inputs: rectangles off the surface, empty and inverted ones, other sizes and
// formats, zero-sized screens, a lost device.
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_draw_target.h"
#include "d3d9/d3d9_pixel_rows.h"
#include "d3d9/d3d9_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Checks fast row code byte for byte against slow references built on the one-pixel reads and
// writes. The first three tests call the row functions directly; the fixture's tests go through a
// device that MakeDevice builds on a process-wide adapter, reset before and after each test. The
// comparing tests mostly follow one path: fill a surface with seeded noise, copy its bytes, apply
// the expected pixels to the copy, run the real operation, compare the whole surface. The copy
// must be taken before the operation, or the reference would start from its result.
constexpr D3DFORMAT colourFormats[] = {
    D3DFMT_A8R8G8B8,
    D3DFMT_X8R8G8B8,
    D3DFMT_R5G6B5,
    D3DFMT_X1R5G5B5,
    D3DFMT_A1R5G5B5,
    D3DFMT_A4R4G4B4,
    D3DFMT_L8,
    D3DFMT_A8,
    D3DFMT_R32F,
    D3DFMT_G16R16F,
    D3DFMT_A16B16G16R16F,
    D3DFMT_A32B32G32R32F,
};
constexpr D3DFORMAT depthFormats[] = {
    D3DFMT_D16,           D3DFMT_D16_LOCKABLE, D3DFMT_D24S8,   D3DFMT_D24X8,  D3DFMT_D32,
    D3DFMT_D32F_LOCKABLE, D3DFMT_D15S1,        D3DFMT_D24X4S4, D3DFMT_D24FS8,
};
// The two ends of LONG. A rectangle from Low to High is 4294967295 wide, which no LONG holds, so
// code that subtracts its edges has to widen them first.
constexpr LONG Low = std::numeric_limits<LONG>::min();
constexpr LONG High = std::numeric_limits<LONG>::max();

// The same seed gives the same bytes on each run, so a mismatch can be reproduced. Each byte is
// the low eight bits of one draw.
std::vector<uint8_t> Noise(size_t bytes, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> noise(bytes);
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>(random());
    return noise;
}

// A made-up, non-null handle. No window is created for it, so it can be handed to CreateDevice but
// not used to reach a real window.
HWND Window() {
    return reinterpret_cast<HWND>(uintptr_t{0x2000});
}

TEST(D3D9PixelRows, ConvertRowMatchesReadThenWriteForEveryColourPair) {
    // Every 16-bit value once, and noise (float patterns included) for the wider formats.
    constexpr UINT count = 65536;
    for (const D3DFORMAT from : colourFormats) {
        const UINT fromBytes = d3d9pixels::BytesPerPixel(from);
        // The format's own number is the seed, so formats get different noise.
        std::vector<uint8_t> source = Noise(size_t{count} * fromBytes, from);
        // The two low bytes of i overwrite the noise, which relies on a little-endian machine: i =
        // 0x1234 stores 34 12. With 65536 pixels, i runs through 0 to 0xFFFF exactly once.
        if (fromBytes == 2)
            for (UINT i = 0; i < count; ++i)
                std::memcpy(&source[2 * size_t{i}], &i, 2);
        // The list is crossed with itself, so a format is also converted to itself. Even then the
        // result must equal a read followed by a write, which need not be a plain copy of the
        // bytes.
        for (const D3DFORMAT to : colourFormats) {
            const UINT toBytes = d3d9pixels::BytesPerPixel(to);
            // Both rows start as zeros, so a pixel that ConvertRow leaves out shows up wherever
            // its expected bytes are not zero.
            std::vector<uint8_t> expected(size_t{count} * toBytes), converted(expected.size());
            for (UINT i = 0; i < count; ++i)
                d3d9pixels::WriteColor(to, &expected[size_t{i} * toBytes],
                                       d3d9pixels::ReadColor(from, &source[size_t{i} * fromBytes]));
            d3d9pixels::ConvertRow(from, source.data(), to, converted.data(), count);
            ASSERT_EQ(converted, expected) << from << " -> " << to;
        }
    }
    // A count of zero must return without touching either pointer; here a crash would be the
    // failure, as there is no result to compare.
    d3d9pixels::ConvertRow(D3DFMT_X8R8G8B8, nullptr, D3DFMT_A8R8G8B8, nullptr, 0);
}

TEST(D3D9PixelRows, FillsMatchPerPixelWritesForEveryFormatAndFlag) {
    constexpr UINT width = 13, height = 7;
    // Rectangles inside a padded surface, so that writes past a row's end would show.
    const RECT areas[] = {{0, 0, 13, 7}, {2, 1, 11, 6}, {12, 6, 13, 7}, {3, 3, 3, 5}, {4, 2, 9, 2}};
    // Runs one prepared fill over each area and compares it with writePixel called on the same
    // pixels. writePixel must use the same format and values the fill was made from.
    auto check = [&](D3DFORMAT format, const d3d9pixels::PixelFill& fill, auto writePixel, const char* what) {
        const UINT bytes = d3d9pixels::BytesPerPixel(format);
        // The five extra bytes give each row a padding that no fill may touch. They also push rows
        // off alignment: at 4 bytes a pixel the pitch is 13 * 4 + 5 = 57, so the second row starts
        // at an odd offset.
        const size_t pitch = size_t{width} * bytes + 5;
        for (const RECT& area : areas) {
            // Both buffers start from the same noise, so bytes outside the area, and bits a
            // partial depth or stencil write must keep, have to survive in both.
            std::vector<uint8_t> expected = Noise(pitch * height, format), filled = expected;
            for (LONG y = area.top; y < area.bottom; ++y)
                for (LONG x = area.left; x < area.right; ++x)
                    writePixel(&expected[size_t(y) * pitch + size_t(x) * bytes]);
            // FillRect gets a pointer to the area's first pixel and a size, not the rectangle. The
            // last two areas give it 0 x 2 and 5 x 0 pixels, for which the loops above wrote
            // nothing and the fill must not either.
            d3d9pixels::FillRect(&filled[size_t(area.top) * pitch + size_t(area.left) * bytes], pitch,
                                 static_cast<UINT>(area.right - area.left),
                                 static_cast<UINT>(area.bottom - area.top), fill);
            ASSERT_EQ(filled, expected) << format << " " << what << " at " << area.left << "," << area.top;
        }
    };
    // The first two colours repeat one byte throughout, so a fill that set single bytes could pass
    // with them. The other two have differing bytes and catch a wrong order or width.
    for (const D3DFORMAT format : colourFormats)
        for (const D3DCOLOR color : {0x00000000u, 0xFFFFFFFFu, 0x80FF4020u, 0x01020304u})
            check(
                format, d3d9pixels::ColorFillOf(format, color),
                [&](uint8_t* pixel) { d3d9pixels::WriteColor(format, pixel, color); }, "colour");
    // The flags are not limited to what a format has, so a stencil fill of D16 is tried too.
    // Stencil 0x1FF is wider than eight bits; the fill must cut it down just as the one-pixel
    // write does.
    for (const D3DFORMAT format : depthFormats)
        for (const DWORD flags :
             {DWORD{D3DCLEAR_ZBUFFER}, DWORD{D3DCLEAR_STENCIL}, DWORD{D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL}})
            for (const float depth : {0.0f, 0.3f, 1.0f})
                for (const DWORD stencil : {0x00u, 0x5Au, 0x1FFu})
                    check(
                        format, d3d9pixels::DepthStencilFillOf(format, flags, depth, stencil),
                        [&](uint8_t* pixel) {
                            d3d9pixels::WriteDepthStencil(format, pixel, flags, depth, stencil);
                        },
                        "depth");
}

// The position for i is start + i * sourceSize / destinationSize, rounded down. For the row -5, 3,
// 10, 2: i = 2 and 3 give 6 / 10 and 9 / 10, so -5, and i = 4 gives 12 / 10, so -4. Starting at
// first rather than 0 checks that the stepper picks up the right remainder in the middle of a row.
TEST(D3D9PixelRows, NearestStepperGivesTheDividedPositions) {
    const struct {
        int64_t start, sourceSize, destinationSize, first;
    } rows[] = {{0, 10, 3, 0},         {-5, 3, 10, 2},          {7, 1280, 1280, 0},  {0, 4294967295, 7, 3},
                {3, 1, 4294967295, 6}, {Low, 4294967295, 2, 1}, {0, 640, 1920, 1919}};
    for (const auto& row : rows) {
        d3d9pixels::NearestStepper step(row.start, row.sourceSize, row.destinationSize, row.first);
        // At most 2000 steps are taken, since the row with 4294967295 destination pixels would
        // otherwise run for billions. Next comes after the check, so the position at first itself
        // is tested before any step.
        for (int64_t i = row.first; i < std::min(row.destinationSize, row.first + 2000); ++i, step.Next()) {
            // The product of two 64-bit values fits in 128 bits, so the reference cannot overflow
            // whatever numbers a row is given.
            const __int128 exact = row.start + (__int128{i} * row.sourceSize) / row.destinationSize;
            ASSERT_EQ(step.Position(), static_cast<int64_t>(exact))
                << row.sourceSize << "/" << row.destinationSize;
        }
    }
}

class FastPathDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The adapter's settings outlive a test, so they go back to their defaults before this
        // fixture changes them.
        D3D9ResetAdapter();
        // Any colour format may be a back buffer here, so Present meets every conversion.
        D3D9Adapter().displayFormats.assign(std::begin(colourFormats), std::end(colourFormats));
        D3D9Adapter().depthFormats.assign(std::begin(depthFormats), std::end(depthFormats));
        // The front buffer takes its size from the desktop. At 48 x 30 it is larger than the 40 x
        // 24 back buffer, so an unscaled Present leaves a border whose pixels must stay as they
        // were. The size has to be set before the device is made.
        D3D9Adapter().desktop.Width = 48;
        D3D9Adapter().desktop.Height = 30;
        direct3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(direct3d_, nullptr);
    }
    void TearDown() override {
        // device_ is null if no MakeDevice call succeeded.
        if (device_) device_->Release();
        direct3d_->Release();
        D3D9ResetAdapter();
    }
    // May be called repeatedly in one test. Each call releases the former device, so surface
    // pointers taken from it must be fetched again afterwards.
    void MakeDevice(D3DFORMAT backFormat, D3DFORMAT depthFormat = D3DFMT_D24S8) {
        if (device_) device_->Release();
        // Cleared so that, if creation fails, TearDown does not release the old device a second
        // time.
        device_ = nullptr;
        D3DPRESENT_PARAMETERS parameters{};
        parameters.Windowed = TRUE;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.BackBufferFormat = backFormat;
        parameters.BackBufferWidth = 40;
        parameters.BackBufferHeight = 24;
        parameters.EnableAutoDepthStencil = TRUE;
        parameters.AutoDepthStencilFormat = depthFormat;
        ASSERT_EQ(direct3d_->CreateDevice(0, D3DDEVTYPE_HAL, Window(), 0, &parameters, &device_), D3D_OK);
    }
    static void Scramble(IDirect3DSurface9& surface, uint32_t seed) {
        const size_t bytes = size_t{surface.Pitch()} * surface.Desc().Height;
        // A zero-sized surface has no bytes to fill, and its pointer may not be one that memcpy
        // accepts.
        if (bytes == 0) return;
        const std::vector<uint8_t> noise = Noise(bytes, seed);
        std::memcpy(surface.Bits(), noise.data(), bytes);
    }
    // Copies whole rows at the surface's pitch, so bytes between rows are compared too. The copy
    // stays as it is when the surface is drawn over later.
    static std::vector<uint8_t> Contents(const IDirect3DSurface9& surface) {
        return {surface.Bits(), surface.Bits() + size_t{surface.Pitch()} * surface.Desc().Height};
    }

    IDirect3D9* direct3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
};

// Present's copy one pixel at a time, with a division per pixel: what the row copies must match.
std::vector<uint8_t> PresentPixelByPixel(const IDirect3DSurface9& back, RECT source, const RECT* destination,
                                         IDirect3DSurface9& screen) {
    // Starts from what the screen shows now, so pixels the copy does not reach keep their bytes.
    // Call this before Present.
    std::vector<uint8_t> result(screen.Bits(), screen.Bits() + size_t{screen.Pitch()} * screen.Desc().Height);
    const int64_t sw = int64_t{source.right} - source.left, sh = int64_t{source.bottom} - source.top;
    // The default destination is the source's size, clamped to LONG. For the extreme source,
    // 4294967295 becomes 2147483647, so the copy is no longer one to one: x = 10 reads 20 pixels
    // past the source's left edge.
    const RECT dst = destination ? *destination
                                 : RECT{0, 0, static_cast<LONG>(std::clamp<int64_t>(sw, Low, High)),
                                        static_cast<LONG>(std::clamp<int64_t>(sh, Low, High))};
    const int64_t dw = int64_t{dst.right} - dst.left, dh = int64_t{dst.bottom} - dst.top;
    // An empty or inverted rectangle leaves the screen as it was. This also keeps dw and dh above
    // zero for the divisions below.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return result;
    // Only the part of the destination on the screen is walked, so the extreme destination costs
    // 48 x 30 steps rather than billions.
    for (int64_t y = std::max<int64_t>(dst.top, 0); y < std::min<int64_t>(dst.bottom, screen.Desc().Height);
         ++y) {
        // The offset counts from the unclipped top, so cutting the destination at the screen's
        // edge does not shift the picture: with top -4 and no scaling, y = 0 reads source row 4.
        // When scaling 24 rows to 9 from top 5, y = 6 reads row 1 * 24 / 9 = 2.
        const __int128 sy = source.top + (__int128{y - dst.top} * sh) / dh;
        if (sy < 0 || sy >= back.Desc().Height) continue;
        for (int64_t x = std::max<int64_t>(dst.left, 0);
             x < std::min<int64_t>(dst.right, screen.Desc().Width); ++x) {
            const __int128 sx = source.left + (__int128{x - dst.left} * sw) / dw;
            // A pixel whose source lies off the back buffer is skipped, not blackened. With a
            // source left of -5 and no scaling, x = 0 to 4 keep the screen's bytes and x = 5 reads
            // column 0.
            if (sx < 0 || sx >= back.Desc().Width) continue;
            // The screen is written as A8R8G8B8, four bytes a pixel, whatever the back buffer's
            // format.
            d3d9pixels::WriteColor(D3DFMT_A8R8G8B8, &result[size_t(y) * screen.Pitch() + size_t(x) * 4],
                                   back.ColorAt(static_cast<UINT>(sx), static_cast<UINT>(sy)));
        }
    }
    return result;
}

TEST_F(FastPathDeviceTest, PresentMatchesThePerPixelCopyForEveryFormatAndRectangle) {
    // Null source: the whole back buffer (40 x 24); null destination: the source's size at 0, 0.
    const struct {
        const char* name;
        RECT source;
        bool destinationGiven;
        RECT destination;
    } rows[] = {
        {"same size", {0, 0, 40, 24}, false, {}},
        {"source partly off", {-5, -3, 20, 10}, false, {}},
        {"destination partly off", {0, 0, 40, 24}, true, {-7, -4, 33, 20}},
        {"past the screen", {0, 0, 40, 24}, true, {30, 20, 70, 44}},
        {"source past the back buffer", {30, 18, 50, 30}, false, {}},
        {"scaled, source past the back buffer", {20, 10, 60, 40}, true, {0, 0, 48, 30}},
        {"scaled up", {3, 2, 13, 9}, true, {0, 0, 47, 29}},
        {"scaled down", {0, 0, 40, 24}, true, {5, 5, 18, 14}},
        {"scaled, both partly off", {-10, -10, 50, 40}, true, {-3, -2, 60, 35}},
        {"one pixel stretched", {39, 23, 40, 24}, true, {0, 0, 48, 30}},
        {"source wholly off", {100, 100, 120, 120}, false, {}},
        {"destination wholly off", {0, 0, 40, 24}, true, {-50, -50, -10, -10}},
        {"empty source", {5, 5, 5, 9}, false, {}},
        {"inverted source", {10, 10, 2, 2}, true, {0, 0, 8, 8}},
        {"inverted destination", {0, 0, 40, 24}, true, {20, 20, 0, 0}},
        {"extreme source", {Low, Low, High, High}, true, {0, 0, 48, 30}},
        {"extreme source, no destination", {Low, Low, High, High}, false, {}},
        {"extreme destination", {0, 0, 40, 24}, true, {Low, Low, High, High}},
    };
    uint32_t seed = 1;
    for (const D3DFORMAT format : colourFormats) {
        MakeDevice(format);
        Scramble(*device_->ImplicitBackBuffer(), seed++);
        for (const auto& row : rows) {
            // Fresh noise for each row, so that pixels left by the previous Present cannot pass
            // for this one's.
            Scramble(*device_->FrontBuffer(), seed++);
            const RECT* destination = row.destinationGiven ? &row.destination : nullptr;
            // Worked out before Present, because it reads the front buffer that Present is about
            // to change.
            const std::vector<uint8_t> expected = PresentPixelByPixel(
                *device_->ImplicitBackBuffer(), row.source, destination, *device_->FrontBuffer());
            // Empty, inverted and wholly off rectangles still return D3D_OK; they just copy
            // nothing.
            ASSERT_EQ(device_->Present(&row.source, destination, nullptr, nullptr), D3D_OK);
            EXPECT_EQ(Contents(*device_->FrontBuffer()), expected) << format << " " << row.name;
        }
    }
}

TEST_F(FastPathDeviceTest, PresentOnALostDeviceOrOntoAZeroSizedScreenWritesNothing) {
    MakeDevice(D3DFMT_X8R8G8B8);
    Scramble(*device_->ImplicitBackBuffer(), 7);
    Scramble(*device_->FrontBuffer(), 8);
    const std::vector<uint8_t> before = Contents(*device_->FrontBuffer());
    device_->LoseDevice();
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(Contents(*device_->FrontBuffer()), before);
    IDirect3DSurface9* copy = nullptr;
    // The copy has the front buffer's size and format, so the loss of the device is what makes
    // GetFrontBufferData fail. Creating a system memory surface must still work on a lost device.
    ASSERT_EQ(
        device_->CreateOffscreenPlainSurface(48, 30, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr),
        D3D_OK);
    EXPECT_EQ(device_->GetFrontBufferData(0, copy), D3DERR_DEVICELOST);
    copy->Release();

    // The new desktop size takes effect with the next device, hence the second MakeDevice.
    D3D9Adapter().desktop.Width = 0;
    D3D9Adapter().desktop.Height = 0;
    MakeDevice(D3DFMT_X8R8G8B8);
    ASSERT_EQ(device_->FrontBuffer()->Desc().Width, 0u);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456u, 1.0f, 0), D3D_OK);
    const RECT stretch{0, 0, 100, 100};
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(device_->Present(nullptr, &stretch, nullptr, nullptr), D3D_OK);
    // Both presents count although there was no screen pixel to write. The device is new, so the
    // lost one's call is not included.
    EXPECT_EQ(device_->PresentCount(), 2u);
}

TEST_F(FastPathDeviceTest, ClearsMatchThePerPixelWritesForTheirRectangles) {
    // 40 x 24 targets, the viewport at 4, 2 sized 30 x 20.
    const struct {
        const char* name;
        std::vector<D3DRECT> rects;
    } rows[] = {
        {"whole viewport", {}},
        {"inside", {{6, 3, 20, 9}}},
        {"partly off the viewport and the surface", {{-5, -5, 10, 8}, {30, 15, 60, 40}}},
        {"wholly off", {{50, 50, 60, 60}, {-20, -20, -1, -1}}},
        {"empty and inverted", {{10, 10, 10, 20}, {15, 15, 5, 5}}},
        {"overlapping", {{5, 5, 15, 15}, {10, 10, 20, 20}}},
        {"extreme", {{Low, Low, High, High}}},
    };
    const D3DVIEWPORT9 viewport{4, 2, 30, 20, 0.0f, 1.0f};
    // The viewport as edges: 4 + 30 = 34 and 2 + 20 = 22, right and bottom exclusive.
    const RECT area{4, 2, 34, 22};
    uint32_t seed = 100;
    // Takes the bytes from before the clear by value and writes the pixels that lie in both the
    // viewport and a rectangle. For -5, -5, 10, 8 that is columns 4 to 9 and rows 2 to 7.
    auto expectCleared = [&](IDirect3DSurface9& surface, const std::vector<D3DRECT>& rects,
                             std::vector<uint8_t> expected, auto writePixel, const char* what) {
        const UINT bytes = d3d9pixels::BytesPerPixel(surface.Desc().Format);
        for (LONG y = area.top; y < area.bottom; ++y)
            for (LONG x = area.left; x < area.right; ++x) {
                // No rectangles means the whole viewport. An inverted one such as 15, 15, 5, 5
                // covers nothing, since no x is both at least 15 and below 5.
                const bool covered =
                    rects.empty() || std::any_of(rects.begin(), rects.end(), [&](const D3DRECT& r) {
                        return x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2;
                    });
                if (covered) writePixel(&expected[size_t(y) * surface.Pitch() + size_t(x) * bytes]);
            }
        EXPECT_EQ(Contents(surface), expected) << surface.Desc().Format << " " << what;
    };
    for (const D3DFORMAT depthFormat : depthFormats) {
        MakeDevice(D3DFMT_X8R8G8B8, depthFormat);
        IDirect3DSurface9* depth = device_->ImplicitDepthStencil();
        // Direct3D 9 refuses to clear stencil on a format that has none, so the flag is added only
        // where there is one.
        const DWORD flags = D3DCLEAR_ZBUFFER | (d3d9pixels::HasStencil(depthFormat) ? D3DCLEAR_STENCIL : 0);
        for (const auto& row : rows) {
            ASSERT_EQ(device_->SetViewport(&viewport), D3D_OK);
            Scramble(*depth, seed++);
            const std::vector<uint8_t> before = Contents(*depth);
            const DWORD count = static_cast<DWORD>(row.rects.size());
            ASSERT_EQ(device_->Clear(count, count ? row.rects.data() : nullptr, flags, 0, 0.625f, 0xA5),
                      D3D_OK);
            expectCleared(
                *depth, row.rects, before,
                [&](uint8_t* p) { d3d9pixels::WriteDepthStencil(depthFormat, p, flags, 0.625f, 0xA5); },
                row.name);
        }
    }
    for (const D3DFORMAT format : colourFormats) {
        MakeDevice(format);
        for (const auto& row : rows) {
            ASSERT_EQ(device_->SetViewport(&viewport), D3D_OK);
            // Fetched after MakeDevice, since the surface belongs to the current device.
            IDirect3DSurface9* back = device_->ImplicitBackBuffer();
            Scramble(*back, seed++);
            const std::vector<uint8_t> before = Contents(*back);
            const DWORD count = static_cast<DWORD>(row.rects.size());
            ASSERT_EQ(device_->Clear(count, count ? row.rects.data() : nullptr, D3DCLEAR_TARGET, 0x80C04020u,
                                     1.0f, 0),
                      D3D_OK);
            expectCleared(
                *back, row.rects, before, [&](uint8_t* p) { d3d9pixels::WriteColor(format, p, 0x80C04020u); },
                row.name);
        }
    }
}

// A clear of a whole surface only marks it; the pixels are written when first read or drawn over, and are
// then those the per-pixel writes of every clear in turn leave, whichever way they are read.
TEST_F(FastPathDeviceTest, WholeSurfaceClearsAreWrittenWhenFirstReadAsThePerPixelWritesWouldBe) {
    struct Clear {
        DWORD flags;
        float z;
        DWORD stencil;
        bool part; // the rectangle 2, 3 to 10, 9 only
    };
    constexpr DWORD Z = D3DCLEAR_ZBUFFER, S = D3DCLEAR_STENCIL;
    const struct {
        const char* name;
        std::vector<Clear> clears;
    } rows[] = {
        {"depth and stencil", {{Z | S, 0.625f, 0xA5, false}}},
        {"depth only over old pixels", {{Z, 0.5f, 0, false}}},
        {"stencil only over old pixels", {{S, 0, 0x3C, false}}},
        {"depth only, then stencil only, over a whole clear",
         {{Z | S, 0.25f, 0x11, false}, {Z, 0.75f, 0, false}, {S, 0, 0x3C, false}}},
        {"a part over a whole clear", {{Z | S, 0.25f, 0x11, false}, {Z, 0.1f, 0, true}}},
        {"a whole clear over a part", {{Z, 0.1f, 0, true}, {Z | S, 0.9f, 0x22, false}}},
    };
    uint32_t seed = 500;
    for (const D3DFORMAT format : depthFormats) {
        MakeDevice(D3DFMT_X8R8G8B8, format);
        IDirect3DSurface9& depth = *device_->ImplicitDepthStencil();
        // The flags a format can take. On one without stencil, a stencil-only clear comes down to
        // 0 and is skipped below, so the noise must remain.
        const DWORD allowed = Z | (d3d9pixels::HasStencil(format) ? S : 0);
        const UINT bytes = d3d9pixels::BytesPerPixel(format);
        for (const auto& row : rows) {
            Scramble(depth, seed++);
            std::vector<uint8_t> expected = Contents(depth);
            for (const Clear& clear : row.clears) {
                const DWORD flags = clear.flags & allowed;
                if (flags == 0) continue;
                const D3DRECT part{2, 3, 10, 9};
                // No viewport is set in this test, so a clear without rectangles covers the whole
                // 40 x 24 surface and may be put off. A partial clear after it must not lose the
                // waiting one.
                ASSERT_EQ(device_->Clear(clear.part ? 1 : 0, clear.part ? &part : nullptr, flags, 0, clear.z,
                                         clear.stencil),
                          D3D_OK);
                for (LONG y = 0; y < 24; ++y)
                    for (LONG x = 0; x < 40; ++x)
                        if (!clear.part || (x >= part.x1 && x < part.x2 && y >= part.y1 && y < part.y2))
                            d3d9pixels::WriteDepthStencil(format,
                                                          &expected[size_t(y) * depth.Pitch() + x * bytes],
                                                          flags, clear.z, clear.stencil);
            }
            // Lockable formats are read through LockRect first, so that the lock is what has to
            // write the waiting clear. Calling Contents earlier would hide a lock that forgot to.
            if (depth.IsLockable()) {
                D3DLOCKED_RECT locked{};
                ASSERT_EQ(depth.LockRect(&locked, nullptr, 0), D3D_OK);
                EXPECT_EQ(std::memcmp(locked.pBits, expected.data(), expected.size()), 0)
                    << format << " " << row.name;
                depth.UnlockRect();
            }
            EXPECT_EQ(Contents(depth), expected) << format << " " << row.name;
        }
    }

    // A whole clear waits; each way of reading the colour writes it first.
    MakeDevice(D3DFMT_X8R8G8B8);
    IDirect3DSurface9& back = *device_->ImplicitBackBuffer();
    IDirect3DSurface9& depth = *device_->ImplicitDepthStencil();
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | Z | S, 0xFF123456u, 0.5f, 7), D3D_OK);
    EXPECT_TRUE(back.HasPendingFill());
    EXPECT_TRUE(depth.HasPendingFill());
    // Reading a single pixel, even the last, writes the whole waiting fill and takes the mark
    // away.
    EXPECT_EQ(back.ColorAt(39, 23), 0xFF123456u);
    EXPECT_FALSE(back.HasPendingFill());
    EXPECT_NEAR(d3d9pixels::ReadDepth(D3DFMT_D24S8, depth.PixelAt(0, 0)), 0.5f, 1e-6f);
    EXPECT_EQ(d3d9pixels::ReadStencil(D3DFMT_D24S8, depth.PixelAt(39, 23)), 7u);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF654321u, 1.0f, 0), D3D_OK);
    // Present copies the back buffer to the screen's top left corner, so pixel 20, 10 there shows
    // the clear that was still waiting.
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(device_->FrontBuffer()->ColorAt(20, 10), 0xFF654321u);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(
        device_->CreateOffscreenPlainSurface(40, 24, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr),
        D3D_OK);
    ASSERT_EQ(device_->GetRenderTargetData(&back, copy), D3D_OK);
    EXPECT_EQ(copy->ColorAt(5, 5), 0xFF00FF00u);
    copy->Release();
}

// A draw target finds the clears of the bound target and depth surface written before it draws, so that
// its worker threads never write them.
TEST_F(FastPathDeviceTest, ADrawTargetFindsTheBoundSurfacesClearsWritten) {
    struct Watcher : D3D9DrawTarget {
        std::vector<bool> pendingAtDraw;
        bool Draw(const D3D9DrawCall&, const D3D9DeviceState& state, const void*, const void*) override {
            // Looks at the surfaces at the moment the draw arrives, which a check after the draw
            // could not tell apart from a clear written later.
            pendingAtDraw.push_back(state.renderTargets[0]->HasPendingFill() ||
                                    state.depthStencil->HasPendingFill());
            return true;
        }
        void Presented(const IDirect3DSurface9&) override {}
    } watcher;
    MakeDevice(D3DFMT_X8R8G8B8);
    // With no draw target attached, the first draw below reaches nobody and must leave the clear
    // waiting.
    device_->SetDrawTarget(nullptr);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF123456u,
                             0.5f, 0),
              D3D_OK);
    const float vertices[3][4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, sizeof vertices[0]), D3D_OK);
    EXPECT_TRUE(device_->ImplicitDepthStencil()->HasPendingFill()) << "no target: nothing reads the clear";
    device_->SetDrawTarget(&watcher);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, sizeof vertices[0]), D3D_OK);
    // The watcher is a local object and the device lives on until TearDown, so it is detached
    // before it goes out of scope.
    device_->SetDrawTarget(nullptr);
    // Exactly one entry: the draw made without a target was not seen, and the one that was found
    // neither surface waiting.
    EXPECT_EQ(watcher.pendingAtDraw, std::vector<bool>{false});
    EXPECT_EQ(device_->ImplicitBackBuffer()->ColorAt(0, 0), 0xFF123456u);
}

TEST_F(FastPathDeviceTest, FillsAndCopiesRefuseRectanglesTheSurfacesDoNotHold) {
    MakeDevice(D3DFMT_X8R8G8B8);
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* upload = nullptr;
    IDirect3DSurface9* small = nullptr;
    IDirect3DSurface9* otherFormat = nullptr;
    ASSERT_EQ(
        device_->CreateRenderTarget(16, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
        D3D_OK);
    ASSERT_EQ(
        device_->CreateOffscreenPlainSurface(16, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &upload, nullptr),
        D3D_OK);
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &small, nullptr),
              D3D_OK);
    ASSERT_EQ(
        device_->CreateOffscreenPlainSurface(16, 8, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &otherFormat, nullptr),
        D3D_OK);
    Scramble(*target, 1);
    Scramble(*upload, 2);
    Scramble(*small, 3);
    const std::vector<uint8_t> before = Contents(*target);

    // Unlike Present, these calls refuse empty and inverted rectangles as well as those that reach
    // past the 16 x 8 surfaces.
    const RECT badRects[] = {{-1, 0, 4, 4}, {0, 0, 17, 8}, {12, 4, 20, 12}, {20, 20, 30, 30},
                             {3, 3, 3, 6},  {3, 3, 6, 3},  {8, 6, 2, 1},    {Low, Low, High, High}};
    for (const RECT& rect : badRects) {
        EXPECT_EQ(device_->ColorFill(target, &rect, 0xFFFFFFFFu), D3DERR_INVALIDCALL)
            << rect.left << "," << rect.top;
        EXPECT_EQ(device_->UpdateSurface(upload, &rect, target, nullptr), D3DERR_INVALIDCALL) << rect.left;
    }
    // The 4 x 4 source fits no further than 12, 4: at 13 it would end at column 17 of 16, at row 5
    // at row 9 of 8. The last point would overflow a LONG if the size were simply added.
    const POINT badPoints[] = {{-1, 0}, {0, -1}, {13, 0}, {0, 5}, {High, High}};
    for (const POINT& point : badPoints)
        EXPECT_EQ(device_->UpdateSurface(small, nullptr, target, &point), D3DERR_INVALIDCALL) << point.x;
    EXPECT_EQ(device_->UpdateSurface(otherFormat, nullptr, target, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->GetRenderTargetData(target, small), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->GetRenderTargetData(target, otherFormat), D3DERR_INVALIDCALL);
    // Checked once after the refused calls, so none of them may have written before failing.
    EXPECT_EQ(Contents(*target), before);

    // A smaller source lands at its point, row by row, and nothing else moves.
    const POINT at{12, 4};
    ASSERT_EQ(device_->UpdateSurface(small, nullptr, target, &at), D3D_OK);
    std::vector<uint8_t> expected = before;
    // Column 12 starts 12 * 4 = 48 bytes into the row, and four pixels of four bytes make the 16
    // copied.
    for (UINT y = 0; y < 4; ++y)
        std::memcpy(&expected[size_t(4 + y) * target->Pitch() + 12 * 4], small->PixelAt(0, y), 16);
    EXPECT_EQ(Contents(*target), expected);
    const RECT part{1, 2, 15, 7};
    // expected carries on from the copy above, so the fill must also leave the pixels around it
    // alone.
    ASSERT_EQ(device_->ColorFill(target, &part, 0x11223344u), D3D_OK);
    for (LONG y = part.top; y < part.bottom; ++y)
        for (LONG x = part.left; x < part.right; ++x)
            d3d9pixels::WriteColor(D3DFMT_A8R8G8B8, &expected[size_t(y) * target->Pitch() + size_t(x) * 4],
                                   0x11223344u);
    EXPECT_EQ(Contents(*target), expected);
    ASSERT_EQ(device_->GetRenderTargetData(target, upload), D3D_OK);
    EXPECT_EQ(Contents(*upload), expected);
    for (IUnknown* object : std::initializer_list<IUnknown*>{target, upload, small, otherFormat})
        object->Release();
}

} // namespace
