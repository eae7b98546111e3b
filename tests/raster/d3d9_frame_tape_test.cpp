// A frame kept on tape draws the same pixels again, and a damaged or unfitting tape is refused.
#include "d3d9_rasteriser_fixture.h"

#include "d3d9/d3d9_frame_tape.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace {

using test::ClipVertex;

class FrameTapeTest : public test::RasteriserFixture {
protected:
    void SetUp() override {
        // The suites run in parallel processes, whose fixtures may sit at the same address.
        path_ = (std::filesystem::temp_directory_path() /
                 ("qm_frame_tape_" + std::to_string(getpid()) + "_" +
                  std::to_string(reinterpret_cast<uintptr_t>(this)) + ".tape"))
                    .string();
    }
    void TearDown() override {
        std::remove(path_.c_str());
        RasteriserFixture::TearDown();
    }
    // Lets the next SetUpDevice start afresh (the tape stays).
    void Reopen() {
        RasteriserFixture::TearDown();
        objects_.clear();
        device_ = nullptr;
        direct3d_ = nullptr;
    }
    std::vector<uint8_t> BackBufferBytes() const {
        const IDirect3DSurface9& target = Target();
        const uint8_t* bits = target.Bits();
        return {bits, bits + size_t{target.Pitch()} * target.Desc().Height};
    }
    // A frame with a partial clear, an indexed draw from buffers, the same buffer rewritten and drawn
    // again, a blended draw from memory and a fill of a render target texture drawn from.
    void DrawFrame() {
        const D3DRECT band{0, 4, 32, 12};
        device_->Clear(1, &band, D3DCLEAR_TARGET, 0xFF202080, 1.0f, 0);
        UsePassThrough("raster_simpletexture");
        device_->SetTexture(0, Texture(2, 2, D3DFMT_A8R8G8B8,
                                       test::BgraBytes({0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF})));
        IDirect3DVertexBuffer9* vertices = nullptr;
        IDirect3DIndexBuffer9* indices = nullptr;
        ASSERT_EQ(device_->CreateVertexBuffer(4 * sizeof(ClipVertex), 0, 0, D3DPOOL_MANAGED, &vertices, nullptr), D3D_OK);
        ASSERT_EQ(device_->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
        const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
        Fill(Keep(indices), quad, sizeof quad);
        device_->SetIndices(indices);
        device_->SetStreamSource(0, Keep(vertices), 0, sizeof(ClipVertex));
        for (const float left : {2.0f, 18.0f}) {
            const std::vector<ClipVertex> rect = Rect(left, 2, left + 12, 20, 0xFFFFFFFF);
            const ClipVertex corners[4] = {rect[0], rect[1], rect[2], rect[5]};
            Fill(vertices, corners, sizeof corners);
            ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
        }
        IDirect3DTexture9* target = nullptr;
        ASSERT_EQ(device_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                         nullptr),
                  D3D_OK);
        ASSERT_EQ(device_->ColorFill(Keep(target)->Level(0), nullptr, 0xFF00C0C0), D3D_OK);
        device_->SetTexture(0, target);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        DrawTriangles(Rect(6, 8, 26, 16, 0x80FFFFFF));
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
    std::string path_;
};

TEST_F(FrameTapeTest, ReplayDrawsTheRecordedFrameAgainWithEveryThreadCount) {
    SetUpDevice(32, 24);
    D3D9FrameTapeRecorder recorder(&rasteriser_, *device_, 1, path_);
    device_->SetDrawTarget(&recorder);
    // Frame 0 is not kept: its quad must not show in the replay.
    DrawTriangles(Rect(0, 0, 32, 24, 0xFF00FF00));
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_FALSE(recorder.Written());
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    DrawFrame();
    const std::vector<uint8_t> expected = BackBufferBytes();
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_TRUE(recorder.Written());
    Reopen();

    for (const unsigned threads : {1u, 3u}) {
        SetUpDevice(32, 24, threads);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF00FF, 1.0f, 0);
        const std::unique_ptr<D3D9FrameTape> tape = D3D9FrameTape::Load(path_, *device_);
        ASSERT_TRUE(tape);
        EXPECT_EQ(tape->DrawCount(), 3u);
        std::vector<std::string> undrawn;
        EXPECT_EQ(tape->Replay(*device_, rasteriser_, &undrawn), 0u);
        EXPECT_TRUE(undrawn.empty());
        EXPECT_EQ(BackBufferBytes(), expected) << threads << " threads";

        // The same triangles flattened: two a draw, in clip space with their texture coordinates.
        const std::vector<D3D9FlatDraw> flat = tape->FlatDraws();
        ASSERT_EQ(flat.size(), 3u);
        EXPECT_EQ(flat[0].vertices.size(), 6u);
        EXPECT_FLOAT_EQ(flat[0].vertices[0].x, X(2));
        EXPECT_FLOAT_EQ(flat[1].vertices[0].x, X(18));
        EXPECT_TRUE(flat[2].blend);
        EXPECT_NE(flat[0].texture, flat[2].texture);
        Reopen();
    }
}

TEST_F(FrameTapeTest, DamagedOrUnfittingTapesAreRefused) {
    SetUpDevice(32, 24);
    {
        D3D9FrameTapeRecorder recorder(&rasteriser_, *device_, 0, path_);
        device_->SetDrawTarget(&recorder);
        DrawFrame();
        ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        ASSERT_TRUE(recorder.Written());
        device_->SetDrawTarget(&rasteriser_);
    }
    std::ifstream file(path_, std::ios::binary);
    const std::vector<char> whole((std::istreambuf_iterator<char>(file)), {});
    file.close();
    ASSERT_TRUE(D3D9FrameTape::Load(path_, *device_));
    auto write = [&](const std::vector<char>& bytes) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    // Cut short anywhere, or with its first object's number changed, it is no tape.
    for (const size_t length : {size_t{0}, size_t{5}, size_t{21}, whole.size() / 2, whole.size() - 1}) {
        write(std::vector<char>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length)));
        EXPECT_FALSE(D3D9FrameTape::Load(path_, *device_)) << length;
    }
    std::vector<char> renumbered = whole;
    renumbered[21] = 99; // the number of the first object written (after the header and its kind byte)
    write(renumbered);
    EXPECT_FALSE(D3D9FrameTape::Load(path_, *device_));
    write(whole);
    EXPECT_FALSE(D3D9FrameTape::Load(path_ + ".missing", *device_));
    Reopen();
    SetUpDevice(16, 24);
    EXPECT_FALSE(D3D9FrameTape::Load(path_, *device_));
}

TEST(FrameTapeRequest, ReadsFrameAndFileFromTheEnvironment) {
    const struct {
        const char* value;
        uint32_t frame;
        const char* path;
    } rows[] = {{"150:/tmp/a.tape", 150, "/tmp/a.tape"}, {"0:x", 0, "x"},         {"150", UINT32_MAX, ""},
                {":x", UINT32_MAX, ""},                  {"12:", UINT32_MAX, ""}, {"a:x", UINT32_MAX, ""}};
    for (const auto& row : rows) {
        setenv("QM_FRAME_TAPE", row.value, 1);
        const D3D9FrameTapeRequest request = D3D9FrameTapeAsked();
        EXPECT_EQ(request.frame, row.frame) << row.value;
        EXPECT_EQ(request.path, row.path) << row.value;
    }
    unsetenv("QM_FRAME_TAPE");
}

} // namespace
