// A frame kept on tape draws the same pixels again, and a damaged or unfitting tape is refused.
#include "d3d9_rasteriser_fixture.h"

#include "d3d9/d3d9_frame_tape.h"
#include "d3d9/d3d9_frame_tape_format.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <unistd.h>

namespace {

using test::ClipVertex;

// Draws frames through a device whose draw target is a recorder, then loads the file it wrote into
// a new device and compares the replayed back buffer with the first, byte for byte. The recorder
// keeps one numbered frame and has its file ready once Present ends that frame. Other tests spoil
// such a file, or build one record by record with TapeParts, and expect Load to return null.
// Reopen drops the device between the two halves but leaves the file at path_. The last test reads
// a frame request from the environment.
class FrameTapeTest : public test::RasteriserFixture {
protected:
    // Makes the path and no device: the tests call SetUpDevice themselves, as their sizes and
    // thread counts differ.
    void SetUp() override {
        // The suites run in parallel processes, whose fixtures may sit at the same address.
        path_ = (std::filesystem::temp_directory_path() /
                 ("qm_frame_tape_" + std::to_string(getpid()) + "_" +
                  std::to_string(reinterpret_cast<uintptr_t>(this)) + ".tape"))
                    .string();
    }
    void TearDown() override {
        // The result is ignored, since a test that stopped early may have left no file to remove.
        std::remove(path_.c_str());
        RasteriserFixture::TearDown();
    }
    // Lets the next SetUpDevice start afresh (the tape stays).
    void Reopen() {
        // Named with its class on purpose: the override above would also delete the tape that the
        // next device is to load.
        RasteriserFixture::TearDown();
        objects_.clear();
        device_ = nullptr;
        direct3d_ = nullptr;
    }
    // Returns a copy, so it outlives the device and can be compared after Reopen. It spans pitch
    // times height, so any padding at the end of a row is compared too.
    std::vector<uint8_t> BackBufferBytes() const {
        const IDirect3DSurface9& target = Target();
        const uint8_t* bits = target.Bits();
        return {bits, bits + size_t{target.Pitch()} * target.Desc().Height};
    }
    // A frame with a partial clear, an indexed draw from buffers, the same buffer rewritten and drawn
    // again, a blended draw from memory and a fill of a render target texture drawn from.
    void DrawFrame() {
        // Covers rows 4 to 11 across a 32 pixel wide target, so the quads below, from row 2 to 20,
        // lie partly over the band and partly over what was there before.
        const D3DRECT band{0, 4, 32, 12};
        device_->Clear(1, &band, D3DCLEAR_TARGET, 0xFF202080, 1.0f, 0);
        UsePassThrough("raster_simpletexture");
        device_->SetTexture(0, Texture(2, 2, D3DFMT_A8R8G8B8,
                                       test::BgraBytes({0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF})));
        IDirect3DVertexBuffer9* vertices = nullptr;
        IDirect3DIndexBuffer9* indices = nullptr;
        ASSERT_EQ(device_->CreateVertexBuffer(4 * sizeof(ClipVertex), 0, 0, D3DPOOL_MANAGED, &vertices, nullptr), D3D_OK);
        ASSERT_EQ(device_->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
        // Two triangles that share the edge 1-2; six 16-bit indices fill the 12 bytes of the
        // buffer exactly.
        const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
        Fill(Keep(indices), quad, sizeof quad);
        device_->SetIndices(indices);
        device_->SetStreamSource(0, Keep(vertices), 0, sizeof(ClipVertex));
        // Both passes write the same vertex buffer, first for x 2 to 14, then for 18 to 30. A tape
        // that kept just the buffer's last contents would draw both quads at 18.
        for (const float left : {2.0f, 18.0f}) {
            const std::vector<ClipVertex> rect = Rect(left, 2, left + 12, 20, 0xFFFFFFFF);
            // Rect gives two triangles as six vertices. Entries 0, 1, 2 and 5 are the four
            // corners, and rect[5] becomes corner 3 of the index list.
            const ClipVertex corners[4] = {rect[0], rect[1], rect[2], rect[5]};
            Fill(vertices, corners, sizeof corners);
            ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
        }
        IDirect3DTexture9* target = nullptr;
        ASSERT_EQ(device_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                         nullptr),
                  D3D_OK);
        // The texture gets its texels from this fill and from nothing else, so a replay that lost
        // the fill would blend a different colour.
        ASSERT_EQ(device_->ColorFill(Keep(target)->Level(0), nullptr, 0xFF00C0C0), D3D_OK);
        device_->SetTexture(0, target);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // Spans x 6 to 26, across both quads and the gap between them. Blending reads what is
        // already there, so the result also depends on the earlier draws being replayed first.
        DrawTriangles(Rect(6, 8, 26, 16, 0x80FFFFFF));
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
    std::string path_;
};

TEST_F(FrameTapeTest, ReplayDrawsTheRecordedFrameAgainWithEveryThreadCount) {
    SetUpDevice(32, 24);
    // Keeps frame 1, counted from 0 by Present. The recorder also passes draws on to the
    // rasteriser, which is why the back buffer can serve as the expected picture below.
    D3D9FrameTapeRecorder recorder(&rasteriser_, *device_, 1, path_);
    device_->SetDrawTarget(&recorder);
    // Frame 0 is not kept: its quad must not show in the replay.
    DrawTriangles(Rect(0, 0, 32, 24, 0xFF00FF00));
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_FALSE(recorder.Written());
    // Belongs to the kept frame and wipes the green quad of frame 0, so the expected bytes do not
    // depend on a frame that the tape leaves out.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    DrawFrame();
    const std::vector<uint8_t> expected = BackBufferBytes();
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_TRUE(recorder.Written());
    Reopen();

    for (const unsigned threads : {1u, 3u}) {
        SetUpDevice(32, 24, threads);
        // Magenta appears nowhere in the recorded frame, so a pixel the replay fails to cover
        // shows up as a difference.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF00FF, 1.0f, 0);
        const std::unique_ptr<D3D9FrameTape> tape = D3D9FrameTape::Load(path_, *device_);
        ASSERT_TRUE(tape);
        // The two indexed quads and the blended one; the clears and the fill are replayed but not
        // counted as draws.
        EXPECT_EQ(tape->DrawCount(), 3u);
        std::vector<std::string> undrawn;
        EXPECT_EQ(tape->Replay(*device_, rasteriser_, &undrawn), 0u);
        EXPECT_TRUE(undrawn.empty());
        EXPECT_EQ(BackBufferBytes(), expected) << threads << " threads";

        // The same triangles flattened: two a draw, in clip space with their texture coordinates.
        const std::vector<D3D9FlatDraw> flat = tape->FlatDraws();
        ASSERT_EQ(flat.size(), 3u);
        EXPECT_EQ(flat[0].vertices.size(), 6u);
        // The first vertices of draws 0 and 1 differ though both came from one buffer, which shows
        // that the contents were kept as they stood at each draw.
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
        // The recorder ends with this block while the device lives on, so the device must stop
        // pointing at it first.
        device_->SetDrawTarget(&rasteriser_);
    }
    std::ifstream file(path_, std::ios::binary);
    // The empty braces make a default iterator, which marks the end of the stream, so the whole
    // file is read.
    const std::vector<char> whole((std::istreambuf_iterator<char>(file)), {});
    file.close();
    // The untouched tape must load here, or the refusals below would prove nothing about the
    // damage.
    ASSERT_TRUE(D3D9FrameTape::Load(path_, *device_));
    auto write = [&](const std::vector<char>& bytes) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    // Cut short anywhere, or with its first object's number changed, it is no tape.
    for (const size_t length : {size_t{0}, size_t{5}, size_t{21}, whole.size() / 2, whole.size() - 1}) {
        // Length 5 ends inside the 20 byte header, 21 just after the first record's kind byte, and
        // the last one loses a single byte.
        write(std::vector<char>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length)));
        EXPECT_FALSE(D3D9FrameTape::Load(path_, *device_)) << length;
    }
    std::vector<char> renumbered = whole;
    renumbered[21] = 99; // the number of the first object written (after the header and its kind byte)
    write(renumbered);
    EXPECT_FALSE(D3D9FrameTape::Load(path_, *device_));
    // Puts the sound tape back, so that the refusal on the 16 pixel wide device further down can
    // come from its size alone.
    write(whole);
    EXPECT_FALSE(D3D9FrameTape::Load(path_ + ".missing", *device_));
    Reopen();
    SetUpDevice(16, 24);
    EXPECT_FALSE(D3D9FrameTape::Load(path_, *device_));
}

// An object released during the kept frame may leave its address to the next one made: the tape must
// still name each by itself.
TEST_F(FrameTapeTest, AnObjectMadeAfterAReleaseIsTapedAsItself) {
    SetUpDevice(32, 24);
    D3D9FrameTapeRecorder recorder(&rasteriser_, *device_, 0, path_);
    device_->SetDrawTarget(&recorder);
    UsePassThrough("raster_textureonly");
    uint64_t released = 0;
    // Red goes to the left half and green to the right, so a mix-up of the two textures shows as
    // one colour on both sides.
    for (const auto& [left, colour] : {std::pair{0.0f, 0xFFFF0000u}, std::pair{16.0f, 0xFF00FF00u}}) {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        // On the first pass released is 0, so this also checks that an object's number is not 0;
        // on the second it must differ from the number just given up, even at the same address.
        EXPECT_NE(texture->ObjectId(), released);
        const std::vector<uint8_t> texel = test::BgraBytes({colour});
        // The texel goes straight into the level's memory, without a lock call that could announce
        // the change.
        std::copy(texel.begin(), texel.end(), texture->Level(0)->Bits());
        device_->SetTexture(0, texture);
        DrawTriangles(Rect(left, 0, left + 16, 24, 0xFFFFFFFF));
        // Unbound before the release, so that the device does not keep pointing at a texture that
        // is about to go. The number is read first for the same reason.
        device_->SetTexture(0, nullptr);
        released = texture->ObjectId();
        texture->Release();
    }
    const std::vector<uint8_t> expected = BackBufferBytes();
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_TRUE(recorder.Written());
    Reopen();

    SetUpDevice(32, 24);
    std::string error;
    const std::unique_ptr<D3D9FrameTape> tape = D3D9FrameTape::Load(path_, *device_, &error);
    ASSERT_TRUE(tape) << error;
    EXPECT_EQ(tape->Replay(*device_, rasteriser_), 0u);
    EXPECT_EQ(At(4, 4), 0xFF0000u);
    EXPECT_EQ(At(20, 4), 0x00FF00u);
    EXPECT_EQ(BackBufferBytes(), expected);
}

// What a tape holds, written record by record: a recorder never writes most of the damage below.
struct TapeParts {
    // These go into the header alone. The back buffer record keeps its fixed 32 x 24, so changing
    // them spoils one place.
    UINT width = 32, height = 24;
    // Four floats take bytes 0 to 15 and the colour 16 to 19, which gives the 20 byte vertex that
    // userStride names.
    std::vector<D3DVERTEXELEMENT9> elements = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                               {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                               D3DDECL_END()};
    std::vector<DWORD> vertexCode = D3D9MakeShaderCode(D3DVS_VERSION(3, 0), "raster_passthrough");
    std::vector<DWORD> pixelCode = D3D9MakeShaderCode(D3DPS_VERSION(3, 0), "raster_notexture");
    // Texture 6: its size and texels.
    UINT textureWidth = 2, textureHeight = 2;
    std::vector<uint8_t> texels = std::vector<uint8_t>(16, 0xFF);
    D3D9DrawCall call{};
    D3D9DeviceState state{};
    std::vector<uint8_t> vertices, indices;
    // A record of this kind byte and nothing else, written before the draw (0: none).
    uint8_t strayKind = 0;

    // The states of the device given, with objects by number.
    explicit TapeParts(const IDirect3DDevice9& device) : state(device.State()) {
        // The copied state holds addresses of live objects, which mean nothing on a tape. They are
        // cleared first, and the fields set below then carry record numbers in place of pointers.
        d3d9tape::EachObject(state, [](auto& field) { field = nullptr; });
        state.renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
        // The numbers 1, 3, 4 and 5 must match those that Bytes writes. Texture 6 is written too
        // but not bound, so the plain tape draws without it.
        state.renderTargets[0] = d3d9tape::AsNumber<IDirect3DSurface9>(1);
        state.declaration = d3d9tape::AsNumber<IDirect3DVertexDeclaration9>(3);
        state.vertexShader = d3d9tape::AsNumber<IDirect3DVertexShader9>(4);
        state.pixelShader = d3d9tape::AsNumber<IDirect3DPixelShader9>(5);
        state.viewport = {0, 0, 32, 24, 0, 1};
        call.call = D3D9Call::DrawPrimitiveUP;
        call.type = D3DPT_TRIANGLELIST;
        call.primitiveCount = 1;
        // Three vertices of 20 bytes make 60, so the damage case that leaves 59 is short by one
        // byte.
        call.userStride = 20;
        // One white triangle over the top left corner.
        const float corners[3][2] = {{-1, 1}, {1, 1}, {-1, -1}};
        for (const auto& corner : corners) {
            const float position[4] = {corner[0], corner[1], 0.5f, 1};
            const D3DCOLOR white = 0xFFFFFFFF;
            Append(vertices, position, sizeof position);
            Append(vertices, &white, sizeof white);
        }
    }
    static void Append(std::vector<uint8_t>& bytes, const void* data, size_t size) {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    }
    // Writes the header, then the objects, then the draw whose state names them. Block sizes are
    // taken from the vectors, so a popped or cleared vector spoils its own record and not the
    // layout of those after it.
    std::vector<char> Bytes() const {
        using namespace d3d9tape;
        Writer out;
        out.PutBytes(Magic, sizeof Magic);
        out.Put<uint32_t>(width);
        out.Put<uint32_t>(height);
        out.Put<uint32_t>(D3DFMT_X8R8G8B8);
        out.Put(Kind::Surface);
        out.Put<uint32_t>(1);
        out.Put(SurfaceSort::BackBuffer);
        out.Put<uint32_t>(0);
        out.Put<uint32_t>(32);
        out.Put<uint32_t>(24);
        out.Put<uint32_t>(D3DFMT_X8R8G8B8);
        out.Put(Kind::Declaration);
        out.Put<uint32_t>(3);
        out.PutBlock(elements.data(), elements.size() * sizeof elements[0]);
        out.Put(Kind::VertexShader);
        out.Put<uint32_t>(4);
        out.PutBlock(vertexCode.data(), vertexCode.size() * sizeof(DWORD));
        out.Put(Kind::PixelShader);
        out.Put<uint32_t>(5);
        out.PutBlock(pixelCode.data(), pixelCode.size() * sizeof(DWORD));
        out.Put(Kind::Texture);
        out.Put<uint32_t>(6);
        out.Put<uint32_t>(textureWidth);
        out.Put<uint32_t>(textureHeight);
        out.Put<uint32_t>(0);
        out.Put<uint32_t>(D3DFMT_A8R8G8B8);
        out.Put<uint32_t>(D3DPOOL_MANAGED);
        out.PutBlock(texels.data(), texels.size());
        if (strayKind) out.Put(strayKind);
        out.Put(Kind::Draw);
        out.PutCall(call);
        out.Put(state);
        out.PutBlock(vertices.data(), vertices.size());
        out.PutBlock(indices.data(), indices.size());
        return {out.Bytes().begin(), out.Bytes().end()};
    }
};

TEST_F(FrameTapeTest, DamagedRecordsAreRefusedWithTheirFault) {
    SetUpDevice(32, 24);
    const struct {
        const char* fault; // what the error says; empty: the tape loads and draws
        std::function<void(TapeParts&)> damage;
    } cases[] = {
        {"", [](TapeParts&) {}},
        {"back buffer of 64 x 24", [](TapeParts& t) { t.width = 64; }},
        {"unknown record kind 99", [](TapeParts& t) { t.strayKind = 99; }},
        {"declaration 3 has no end", [](TapeParts& t) { t.elements.pop_back(); }},
        {"vertex shader 4 is no byte code", [](TapeParts& t) { t.vertexCode.pop_back(); }},
        {"pixel shader 5 is no byte code", [](TapeParts& t) { t.pixelCode = t.vertexCode; }},
        // A short record naming the largest texture must not make it.
        {"texture 6 (4096 x 4096 format 21): texels of another size", [](TapeParts& t) {
             // The record now claims 64 MiB of texels (4096 x 4096 x 4) but still carries 16
             // bytes.
             t.textureWidth = t.textureHeight = 4096;
         }},
        {"texture 6 (0 x 2 format 21) cannot be made", [](TapeParts& t) {
             // The texels are emptied as well, so their size agrees with 0 x 2 and the zero width
             // is the fault that remains.
             t.textureWidth = 0;
             t.texels.clear();
         }},
        {"memory vertices shorter than the draw", [](TapeParts& t) { t.vertices.resize(59); }},
        {"memory vertices shorter than the draw", [](TapeParts& t) { t.call.primitiveCount = 0x7FFFFFFF; }},
        {"no vertex stride", [](TapeParts& t) { t.call.userStride = 0; }},
        {"memory indices of no index format", [](TapeParts& t) {
             t.call.call = D3D9Call::DrawIndexedPrimitiveUP;
             t.call.vertexCount = 3;
             // Six bytes hold the 16-bit indices 0, 1 and 2. The call was zeroed at the start, so
             // its index format is still 0, which is none.
             t.indices = {0, 0, 1, 0, 2, 0};
         }},
        {"memory indices shorter than the draw", [](TapeParts& t) {
             t.call.call = D3D9Call::DrawIndexedPrimitiveUP;
             t.call.vertexCount = 3;
             // Three 32-bit indices need 12 bytes and the record has 6.
             t.call.userIndexFormat = D3DFMT_INDEX32;
             t.indices = {0, 0, 1, 0, 2, 0};
         }},
        {"a draw from buffers carries memory vertices", [](TapeParts& t) { t.call.call = D3D9Call::DrawPrimitive; }},
        {"a draw of unknown call", [](TapeParts& t) { t.call.call = D3D9Call::Clear; }},
        {"depth range", [](TapeParts& t) { t.state.viewport.MaxZ = std::nanf(""); }},
        {"names a missing object", [](TapeParts& t) {
             // No record has number 77.
             t.state.textures[0] = d3d9tape::AsNumber<IDirect3DBaseTexture9>(77);
         }},
        {"or one of another sort", [](TapeParts& t) {
             // Number 6 exists but is the texture, so finding the number is not enough: its sort
             // must fit the field too.
             t.state.streams[0].buffer = d3d9tape::AsNumber<IDirect3DVertexBuffer9>(6);
         }},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so one damage does not carry over into the next.
        TapeParts parts(*device_);
        c.damage(parts);
        const std::vector<char> bytes = parts.Bytes();
        {
            // The inner block closes the stream, which puts the bytes in the file before Load
            // opens it.
            std::ofstream out(path_, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        std::string error;
        const std::unique_ptr<D3D9FrameTape> tape = D3D9FrameTape::Load(path_, *device_, &error);
        if (*c.fault == 0) {
            ASSERT_TRUE(tape) << error;
            EXPECT_EQ(tape->Replay(*device_, rasteriser_), 0u);
            EXPECT_EQ(At(1, 1), 0xFFFFFFu);
            // The triangle has its corners at the top left, top right and bottom left. Pixel (1,
            // 1) is inside it, while (30, 22) is past the slanted edge and keeps its 0.
            EXPECT_EQ(At(30, 22), 0u);
            continue;
        }
        EXPECT_FALSE(tape) << c.fault;
        EXPECT_NE(error.find(c.fault), std::string::npos) << "expected \"" << c.fault << "\" in: " << error;
        // Searching backwards from position 0 can match at the very start alone, so the message
        // has to begin with the tape's path.
        EXPECT_EQ(error.rfind(path_, 0), 0u) << error;
    }

    // Cut short anywhere: refused, and the error says where.
    const std::vector<char> whole = TapeParts(*device_).Bytes();
    // Steps by one byte up to length 8, then by growing strides (10, 12, 14, 16, 19), which tries
    // the header closely without loading a tape for every length.
    for (size_t length = 0; length < whole.size(); length += 1 + length / 8) {
        {
            std::ofstream out(path_, std::ios::binary | std::ios::trunc);
            out.write(whole.data(), static_cast<std::streamsize>(length));
        }
        std::string error;
        EXPECT_FALSE(D3D9FrameTape::Load(path_, *device_, &error)) << length;
        const bool explained = error.find("not a frame tape") != std::string::npos ||
                               error.find("the tape ends inside the record at byte") != std::string::npos;
        EXPECT_TRUE(explained) << length << ": " << error;
    }
    std::string error;
    EXPECT_FALSE(D3D9FrameTape::Load(path_ + ".missing", *device_, &error));
    EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
}

TEST(FrameTapeRequest, ReadsFrameAndFileFromTheEnvironment) {
    const struct {
        const char* value;
        uint32_t frame;
        // A row with UINT32_MAX and an empty path stands for no request. Frame 0 is a valid
        // choice, so it cannot carry that meaning; a missing colon, frame or file, or a frame that
        // is no number, gives it.
        const char* path;
    } rows[] = {{"150:/tmp/a.tape", 150, "/tmp/a.tape"}, {"0:x", 0, "x"},         {"150", UINT32_MAX, ""},
                {":x", UINT32_MAX, ""},                  {"12:", UINT32_MAX, ""}, {"a:x", UINT32_MAX, ""}};
    for (const auto& row : rows) {
        // The last argument lets this row replace the value the row before it set.
        setenv("QM_FRAME_TAPE", row.value, 1);
        const D3D9FrameTapeRequest request = D3D9FrameTapeAsked();
        EXPECT_EQ(request.frame, row.frame) << row.value;
        EXPECT_EQ(request.path, row.path) << row.value;
    }
    // The environment belongs to the whole process, so the variable must not stay set for tests
    // that run later.
    unsetenv("QM_FRAME_TAPE");
}

} // namespace
