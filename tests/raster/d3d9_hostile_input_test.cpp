// Inputs found by fuzzing the stand-in device and its frame tapes: each is refused with a message that
// names the fault, or drawn without reading or writing outside what it was given.
#include "d3d9_rasteriser_fixture.h"

#include "d3d9/d3d9_adapter.h"
#include "d3d9/d3d9_frame_tape.h"
#include "d3d9/d3d9_frame_tape_format.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

namespace {

using d3d9tape::Kind;

// Writes small tapes by hand for an 8 x 8 device and checks that Load refuses them with a message
// naming the fault and the record's place. WriteTape puts a fitting header in front of whatever
// records a test supplies, so a refusal comes from those records. One test gives code blocks too
// short for a single element, the other gives surfaces weighed against the adapter's texture
// memory.
class HostileTapeTest : public test::RasteriserFixture {
protected:
    void SetUp() override {
        path_ = (std::filesystem::temp_directory_path() /
                 ("qm_hostile_tape_" + std::to_string(getpid()) + "_" +
                  std::to_string(reinterpret_cast<uintptr_t>(this)) + ".tape"))
                    .string();
        SetUpDevice(8, 8);
    }
    void TearDown() override {
        std::remove(path_.c_str());
        RasteriserFixture::TearDown();
    }
    // A tape for the 8 x 8 back buffer whose records the function writes.
    void WriteTape(const std::function<void(d3d9tape::Writer&)>& records) const {
        d3d9tape::Writer out;
        out.PutBytes(d3d9tape::Magic, sizeof d3d9tape::Magic);
        out.Put<uint32_t>(8);
        out.Put<uint32_t>(8);
        out.Put<uint32_t>(D3DFMT_X8R8G8B8);
        records(out);
        // Replaces the previous case's tape; the stream closes on return, so the bytes are in the
        // file before Load reads it.
        std::ofstream file(path_, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(out.Bytes().data()),
                   static_cast<std::streamsize>(out.Bytes().size()));
    }
    std::string path_;
};

TEST_F(HostileTapeTest, CodeRecordsTooShortToHoldAnythingAreRefused) {
    struct Case {
        Kind kind;
        size_t bytes;
        const char* message;
    };
    const Case cases[] = {
        {Kind::Declaration, 0, "declaration 1 is empty"},
        {Kind::Declaration, sizeof(D3DVERTEXELEMENT9) - 1, "declaration 1 is empty"},
        {Kind::VertexShader, 0, "vertex shader 1 is empty"},
        {Kind::VertexShader, 3, "vertex shader 1 is empty"},
        {Kind::PixelShader, 0, "pixel shader 1 is empty"},
        {Kind::PixelShader, 2, "pixel shader 1 is empty"},
    };
    for (const Case& c : cases) {
        WriteTape([&](d3d9tape::Writer& out) {
            out.Put(c.kind);
            out.Put<uint32_t>(1);
            // A vertex element takes 8 bytes and a code word 4, so blocks of 7, 3 or 2 bytes hold
            // no whole one, and reading even the first would run past the end.
            const std::vector<uint8_t> block(c.bytes, 0xFF);
            out.PutBlock(block.data(), block.size());
        });
        std::string error;
        EXPECT_FALSE(D3D9FrameTape::Load(path_, *device_, &error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // The header takes 20 bytes, so the first record starts at byte 20.
        EXPECT_NE(error.find("record at byte 20"), std::string::npos) << error;
    }
}

TEST_F(HostileTapeTest, TargetsBeyondTheDevicesTextureMemoryAreRefusedBeforeTheyAreMade) {
    struct Surface {
        d3d9tape::SurfaceSort sort;
        uint32_t width, height;
        D3DFORMAT format;
    };
    struct Case {
        UINT textureMemory;
        std::vector<Surface> surfaces;
        // Empty: the tape loads.
        const char* message;
    };
    using d3d9tape::SurfaceSort;
    // At 8 bytes a pixel, 8192 x 8192 needs 512 MiB. One 6000 x 6000 depth surface needs about 137
    // MiB and fits in 256, but two do not, so sizes must be summed; the second record is blamed,
    // at byte 42, after the header's 20 and a 22 byte surface record. The last pair needs 256 KiB
    // apiece and fits in 1 MiB.
    const Case cases[] = {
        {256u << 20, {{SurfaceSort::RenderTarget, 8192, 8192, D3DFMT_A16B16G16R16F}}, "more than 256 MiB"},
        {256u << 20,
         {{SurfaceSort::DepthStencil, 6000, 6000, D3DFMT_D24S8},
          {SurfaceSort::DepthStencil, 6000, 6000, D3DFMT_D24S8}},
         "record at byte 42: its targets need more than 256 MiB"},
        {1u << 20, {{SurfaceSort::RenderTarget, 1024, 1024, D3DFMT_X8R8G8B8}}, "more than 1 MiB"},
        {1u << 20,
         {{SurfaceSort::RenderTarget, 256, 256, D3DFMT_X8R8G8B8},
          {SurfaceSort::DepthStencil, 256, 256, D3DFMT_D24S8}},
         ""},
    };
    for (const Case& c : cases) {
        // The limit must be in place before Load weighs the surfaces against it.
        D3D9Adapter().availableTextureMemory = c.textureMemory;
        WriteTape([&](d3d9tape::Writer& out) {
            uint32_t number = 0;
            for (const Surface& s : c.surfaces) {
                out.Put(Kind::Surface);
                out.Put(++number);
                out.Put(s.sort);
                out.Put<uint32_t>(0);
                out.Put(s.width);
                out.Put(s.height);
                out.Put<uint32_t>(s.format);
            }
        });
        std::string error;
        const bool loaded = D3D9FrameTape::Load(path_, *device_, &error) != nullptr;
        EXPECT_EQ(loaded, *c.message == 0) << error;
        // An empty message is found in any string, so this check also holds for the case that
        // loads.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

} // namespace
