// The Direct3D 9 stand-in on its own: pixels in memory, pools across a reset, loss, checks, records, the draw
// seam.
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_draw_target.h"
#include "d3d9/d3d9_pixels.h"
#include "d3d9/d3d9_shader_format.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Exercises the in-memory Direct3D 9 device directly, mostly with no shaders run. The fixture
// gives each device test a fresh adapter and a 64 x 32 windowed device. A test drives the device
// through ordinary API calls plus control calls such as LoseDevice and FailCall, then reads back
// pixels, bound state, reference counts or the frame record. Calls gather in the current frame's
// record, which becomes LastFrame at Present or when a new scene begins without one. A draw target
// set on the device receives its accepted draws. The last test checks the pixel conversion
// functions without a device.
HWND Window() {
    return reinterpret_cast<HWND>(uintptr_t{0x2000});
}

// Owns the Direct3D object and one device for each test. A test that releases the device itself
// must set device_ to null, or TearDown would release it a second time.
class StandInTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The adapter is shared by the whole process and tests change it, for instance by lowering
        // the shader version in its caps. It is therefore reset both before and after each test.
        D3D9ResetAdapter();
        direct3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(direct3d_, nullptr);
        parameters_.Windowed = TRUE;
        parameters_.BackBufferCount = 1;
        parameters_.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters_.EnableAutoDepthStencil = TRUE;
        parameters_.AutoDepthStencilFormat = D3DFMT_D24S8;
        // Tests rely on this size: it shows up in the recorded text "Present(0,0,64,32)", and
        // surfaces meant to match the back buffer are created as 64 x 32.
        parameters_.BackBufferWidth = 64;
        parameters_.BackBufferHeight = 32;
        ASSERT_EQ(direct3d_->CreateDevice(0, D3DDEVTYPE_HAL, Window(), D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                          &parameters_, &device_),
                  D3D_OK);
    }
    void TearDown() override {
        // Null when creation failed in SetUp or when the test has already released the device.
        if (device_) device_->Release();
        direct3d_->Release();
        D3D9ResetAdapter();
    }
    // Resets with the parameters the device was created with, so a refusal comes from the device's
    // condition and not from changed settings.
    HRESULT Reset() { return device_->Reset(&parameters_); }

    IDirect3D9* direct3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    D3DPRESENT_PARAMETERS parameters_{};
};

TEST_F(StandInTest, CreationFillsInTheWindowedDefaults) {
    // Apart from Windowed everything is zero, so the size and format checked below must have been
    // written back into this struct by CreateDevice.
    D3DPRESENT_PARAMETERS zero{};
    zero.Windowed = TRUE;
    IDirect3DDevice9* second = nullptr;
    ASSERT_EQ(direct3d_->CreateDevice(0, D3DDEVTYPE_HAL, Window(), 0, &zero, &second), D3D_OK);
    EXPECT_EQ(zero.BackBufferWidth, 1280u);
    EXPECT_EQ(zero.BackBufferFormat, D3DFMT_X8R8G8B8);
    // EnableAutoDepthStencil was zero, so there is no depth surface, and depth testing accordingly
    // starts switched off.
    EXPECT_EQ(second->ImplicitDepthStencil(), nullptr);
    EXPECT_EQ(second->State().renderStates[D3DRS_ZENABLE], static_cast<DWORD>(D3DZB_FALSE));
    second->Release();
    // Copies the settings of the working device and changes Windowed alone, which ties the refusal
    // to full screen mode.
    D3DPRESENT_PARAMETERS fullScreen = parameters_;
    fullScreen.Windowed = FALSE;
    EXPECT_EQ(direct3d_->CreateDevice(0, D3DDEVTYPE_HAL, Window(), 0, &fullScreen, &second),
              D3DERR_INVALIDCALL);
}

// Marks a managed texture, the back buffer, a render state and a texture stage, then resets. Only
// the managed pixels may come through; the rest must return to its defaults.
TEST_F(StandInTest, ManagedContentsSurviveAResetAndTargetContentsDoNot) {
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(managed->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Fills 4 x 4 pixels of 4 bytes, 64 bytes in one run, which works because the rows of this
    // small texture follow each other without padding.
    std::memset(locked.pBits, 0xAB, 4 * 4 * 4);
    managed->UnlockRect(0);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233u, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device_->ImplicitBackBuffer()->ColorAt(3, 3), 0xFF112233u);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetTexture(0, managed);

    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                     &target, nullptr),
              D3D_OK);
    // The managed texture is alive too but is not counted: the one object is the render target,
    // and it is what blocks the reset.
    EXPECT_EQ(device_->LiveDefaultPoolObjects(), 1u);
    // A refused reset has an effect of its own: the device then reports that it needs a reset,
    // until one succeeds after the target is released.
    EXPECT_EQ(Reset(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    target->Release();
    ASSERT_EQ(Reset(), D3D_OK);

    EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(managed->Level(0)->PixelAt(3, 3)[0], 0xAB);
    // The back buffer is opaque black after the reset, no longer the colour it was cleared to.
    EXPECT_EQ(device_->ImplicitBackBuffer()->ColorAt(3, 3), 0xFF000000u);
    EXPECT_EQ(device_->State().renderStates[D3DRS_CULLMODE], static_cast<DWORD>(D3DCULL_CCW));
    EXPECT_EQ(device_->State().textures[0], nullptr);
    EXPECT_EQ(device_->State().renderTargets[0], device_->ImplicitBackBuffer());
    // Binding the texture to stage 0 took a second reference. A count of 1 shows that the reset
    // gave it back when it emptied the stage.
    EXPECT_EQ(managed->ReferenceCount(), 1u);
    managed->Release();
}

// Walks through loss in order: lost, when Reset is refused; resettable, when Reset may be tried;
// and working again once a Reset succeeds.
TEST_F(StandInTest, LostDeviceAcceptsWorkButPresentsAndReadsNothing) {
    device_->LoseDevice();
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(Reset(), D3DERR_DEVICELOST);
    // Clear reports success on a lost device yet leaves the pixels alone, so the back buffer keeps
    // its opaque black and not the white asked for.
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device_->ImplicitBackBuffer()->ColorAt(0, 0), 0xFF000000u);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    IDirect3DSurface9* copy = nullptr;
    device_->CreateOffscreenPlainSurface(64, 32, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
    // The copy has the back buffer's size, so the loss is the reason for this failure and not a
    // mismatch of shapes.
    EXPECT_EQ(device_->GetRenderTargetData(device_->ImplicitBackBuffer(), copy), D3DERR_DEVICELOST);
    copy->Release();
    device_->MakeResettable();
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Without further arguments FailCall fails just the next call, with D3DERR_INVALIDCALL. The
    // first Reset below fails and leaves the device lost, and the second goes through.
    device_->FailCall(D3D9Call::Reset);
    EXPECT_EQ(Reset(), D3DERR_INVALIDCALL);
    EXPECT_TRUE(device_->IsLost());
    EXPECT_EQ(Reset(), D3D_OK);
    EXPECT_FALSE(device_->IsLost());
}

// Managed, system memory and dynamic textures can be locked; static ones and render targets in the
// default pool cannot. Creation succeeds for each row, so the lock alone makes the difference.
TEST_F(StandInTest, LockingFollowsThePoolsAndUsages) {
    const struct {
        const char* name;
        D3DPOOL pool;
        DWORD usage;
        D3DFORMAT format;
        HRESULT expected;
    } rows[] = {
        {"managed", D3DPOOL_MANAGED, 0, D3DFMT_A8R8G8B8, D3D_OK},
        {"system", D3DPOOL_SYSTEMMEM, 0, D3DFMT_L8, D3D_OK},
        {"default static", D3DPOOL_DEFAULT, 0, D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL},
        {"default dynamic", D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3D_OK},
        {"render target", D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL},
        {"compressed", D3DPOOL_MANAGED, 0, D3DFMT_DXT5, D3D_OK},
    };
    for (const auto& row : rows) {
        IDirect3DTexture9* texture = nullptr;
        // Zero levels asks for the full mip chain; the locks below use its top level.
        ASSERT_EQ(device_->CreateTexture(8, 8, 0, row.usage, row.format, row.pool, &texture, nullptr), D3D_OK)
            << row.name;
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), row.expected) << row.name;
        if (SUCCEEDED(row.expected)) {
            // A level that is already locked refuses a second lock. The same struct is passed
            // again, so the pitch check below also needs the refused call not to have spoilt it.
            EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL) << row.name << " twice";
            // For the compressed row the pitch counts blocks, not pixels: DXT5 at width 8 is two
            // blocks of 16 bytes, 32 in all.
            EXPECT_EQ(static_cast<UINT>(locked.Pitch), d3d9pixels::RowPitch(row.format, 8)) << row.name;
            texture->UnlockRect(0);
        }
        texture->Release();
    }
    IDirect3DTexture9* chain = nullptr;
    ASSERT_EQ(device_->CreateTexture(16, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &chain, nullptr), D3D_OK);
    // Each level halves both sides but never below 1: 16 x 4, 8 x 2, 4 x 1, 2 x 1, 1 x 1. That
    // makes five levels, the last at index 4.
    EXPECT_EQ(chain->GetLevelCount(), 5u);
    D3DSURFACE_DESC last{};
    chain->GetLevelDesc(4, &last);
    EXPECT_EQ(last.Width, 1u);
    EXPECT_EQ(last.Height, 1u);
    chain->Release();
}

// Sends pixels from system memory to a render target and back, with a fill in between, so the
// values read at the end have been through both copies.
TEST_F(StandInTest, SurfaceCopiesMoveRealPixels) {
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 2, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                     &target, nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    target->GetSurfaceLevel(0, &level);
    IDirect3DSurface9* upload = nullptr;
    IDirect3DSurface9* download = nullptr;
    device_->CreateOffscreenPlainSurface(4, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &upload, nullptr);
    device_->CreateOffscreenPlainSurface(4, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &download, nullptr);
    // Gives each of the 8 pixels its own value, its index added to the base. Pixel (3, 1) is index
    // 7 and so ends in 07, which would expose a copy that mixed up rows or columns.
    for (UINT i = 0; i < 8; ++i)
        d3d9pixels::WriteColor(D3DFMT_A8R8G8B8, upload->PixelAt(i % 4, i / 4), 0x01020300u + i);
    ASSERT_EQ(device_->UpdateSurface(upload, nullptr, level, nullptr), D3D_OK);
    // Right and bottom are exclusive, so the fill touches pixel (0, 0) alone.
    const RECT corner{0, 0, 1, 1};
    ASSERT_EQ(device_->ColorFill(level, &corner, 0xFFFFFFFFu), D3D_OK);
    ASSERT_EQ(device_->GetRenderTargetData(level, download), D3D_OK);
    EXPECT_EQ(download->ColorAt(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(download->ColorAt(3, 1), 0x01020307u);
    // Pools and shapes are checked as on the platform.
    EXPECT_EQ(device_->UpdateSurface(level, nullptr, upload, nullptr), D3DERR_INVALIDCALL);
    // Spans x 2 to 6 on a surface 4 wide, so it runs over the right edge.
    const RECT outside{2, 0, 6, 1};
    EXPECT_EQ(device_->UpdateSurface(upload, &outside, level, nullptr), D3DERR_INVALIDCALL);
    // The destination must be in system memory, which the back buffer is not.
    EXPECT_EQ(device_->GetRenderTargetData(level, device_->ImplicitBackBuffer()), D3DERR_INVALIDCALL);
    // The upload surface lies in system memory, and ColorFill refuses it even with no rectangle
    // given.
    EXPECT_EQ(device_->ColorFill(upload, nullptr, 0), D3DERR_INVALIDCALL);
    for (IUnknown* object : std::initializer_list<IUnknown*>{level, upload, download, target})
        object->Release();
}

TEST_F(StandInTest, ClearsStayInTheViewportAndScissorAndCheckTheirArguments) {
    // Covers x 10 to 29 and y 5 to 14. The checks below take its first and last pixel and the
    // neighbours just outside.
    const D3DVIEWPORT9 viewport{10, 5, 20, 10, 0.0f, 1.0f};
    ASSERT_EQ(device_->SetViewport(&viewport), D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00u, 0.5f, 0), D3D_OK);
    IDirect3DSurface9* back = device_->ImplicitBackBuffer();
    EXPECT_EQ(back->ColorAt(10, 5), 0xFF00FF00u);
    EXPECT_EQ(back->ColorAt(29, 14), 0xFF00FF00u);
    EXPECT_EQ(back->ColorAt(30, 14), 0xFF000000u);
    EXPECT_EQ(back->ColorAt(9, 5), 0xFF000000u);
    // A 24-bit depth cannot hold 0.5 exactly, because its largest value is odd; hence the
    // tolerance.
    EXPECT_NEAR(d3d9pixels::ReadDepth(D3DFMT_D24S8, device_->ImplicitDepthStencil()->PixelAt(15, 7)), 0.5f,
                1e-6f);
    // Together with the viewport this leaves only pixels 10 and 11 of row 5. Pixel (12, 5) is
    // inside the viewport but past the scissor and stays green.
    const RECT scissor{0, 0, 12, 6};
    device_->SetScissorRect(&scissor);
    device_->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    EXPECT_EQ(back->ColorAt(11, 5), 0xFFFF0000u);
    EXPECT_EQ(back->ColorAt(12, 5), 0xFF00FF00u);
    device_->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    // A D3DRECT holds two corners, the second exclusive: here x 12 and 13 in row 6 only.
    const D3DRECT part{12, 6, 14, 7};
    EXPECT_EQ(device_->Clear(1, &part, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    EXPECT_EQ(back->ColorAt(13, 6), 0xFF0000FFu);
    EXPECT_EQ(back->ColorAt(14, 6), 0xFF00FF00u);
    EXPECT_EQ(back->ColorAt(13, 7), 0xFF00FF00u);
    // A count of one with no rectangles is refused, and so is the depth of 1.5 below, which lies
    // outside 0 to 1.
    EXPECT_EQ(device_->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.5f, 0), D3DERR_INVALIDCALL);
    // D16 has no stencil bits, so clearing the stencil must fail while it is bound. With no depth
    // surface bound, even a depth clear fails.
    IDirect3DSurface9* depth16 = nullptr;
    device_->CreateDepthStencilSurface(64, 32, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE, &depth16, nullptr);
    device_->SetDepthStencilSurface(depth16);
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    device_->SetDepthStencilSurface(nullptr);
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    depth16->Release();
}

// Each refused call breaks one rule, for example a zero or too large size, a DXT1 size that is not
// a multiple of 4, or a managed render target.
TEST_F(StandInTest, CreationRefusesWhatThePlatformRefuses) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device_->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->CreateTexture(9000, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->CreateTexture(6, 6, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                     &texture, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);
    // The refusals above must not have left an object in the output pointer.
    EXPECT_EQ(texture, nullptr);
    IDirect3DSurface9* surface = nullptr;
    EXPECT_EQ(
        device_->CreateDepthStencilSurface(0, 0, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE, &surface, nullptr),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(
        device_->CreateRenderTarget(16, 0, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &surface, nullptr),
        D3DERR_INVALIDCALL);
    IDirect3DVertexBuffer9* buffer = nullptr;
    EXPECT_EQ(device_->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3DERR_INVALIDCALL);
    // A gigabyte is a valid request that is simply too big, so it gets an error different from
    // that of the zero size above.
    EXPECT_EQ(device_->CreateVertexBuffer(1u << 30, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), E_OUTOFMEMORY);

    // None of the 80 elements is an end marker, so the search for one must give up at a limit
    // before it runs off the array.
    std::vector<D3DVERTEXELEMENT9> endless(80, D3DVERTEXELEMENT9{0, 0, D3DDECLTYPE_FLOAT1, 0, 0, 0});
    IDirect3DVertexDeclaration9* declaration = nullptr;
    EXPECT_EQ(device_->CreateVertexDeclaration(endless.data(), &declaration), D3DERR_INVALIDCALL);
    // With the end marker at index 2 the same array becomes valid, and the reported count of 3
    // includes the marker.
    endless[2] = D3DDECL_END();
    ASSERT_EQ(device_->CreateVertexDeclaration(endless.data(), &declaration), D3D_OK);
    UINT count = 0;
    declaration->GetDeclaration(nullptr, &count);
    EXPECT_EQ(count, 3u);
    declaration->Release();

    // Lowered after the device was created, so shader creation has to consult the caps at the time
    // of the call. TearDown's adapter reset undoes the change.
    D3D9Adapter().caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
    const DWORD model3[] = {D3DVS_VERSION(3, 0), 0x0000FFFF};
    // The middle token is there to be recognised when the code is read back. Three tokens of 4
    // bytes give the size of 12 expected below.
    const DWORD model2[] = {D3DVS_VERSION(2, 0), 0x12345678, 0x0000FFFF};
    const DWORD pixelCode[] = {D3DPS_VERSION(2, 0), 0x0000FFFF};
    IDirect3DVertexShader9* shader = nullptr;
    EXPECT_EQ(device_->CreateVertexShader(model3, &shader), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->CreateVertexShader(pixelCode, &shader), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->CreateVertexShader(model2, &shader), D3D_OK);
    DWORD copy[3] = {};
    // Goes in as the room available in bytes and comes out as the bytes used.
    UINT size = sizeof copy;
    EXPECT_EQ(shader->GetFunction(copy, &size), D3D_OK);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(copy[1], 0x12345678u);
    shader->Release();
    EXPECT_EQ(device_->CreateQuery(D3DQUERYTYPE_OCCLUSION, nullptr), D3DERR_NOTAVAILABLE);
}

// The buffer holds six 16-bit indices in 12 bytes; lock offsets and sizes are in bytes.
TEST_F(StandInTest, BuffersLockByRange) {
    IDirect3DIndexBuffer9* buffer = nullptr;
    ASSERT_EQ(device_->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    void* data = nullptr;
    // Bytes 8 to 16 would pass the end at 12.
    EXPECT_EQ(buffer->Lock(8, 8, &data, 0), D3DERR_INVALIDCALL);
    // Offset 0 with size 0 locks the whole buffer.
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    static_cast<uint16_t*>(data)[5] = 77;
    EXPECT_EQ(buffer->Lock(0, 2, &data, 0), D3DERR_INVALIDCALL);
    buffer->Unlock();
    EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL);
    // Index 5 starts at byte 10, so this two-byte range shows just the value written through the
    // whole-buffer lock.
    ASSERT_EQ(buffer->Lock(10, 2, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(*static_cast<uint16_t*>(data), 77);
    buffer->Unlock();
    buffer->Release();
}

TEST_F(StandInTest, FrameRecordRollsOverAtPresentAndFailuresAreInjected) {
    device_->SetRenderState(D3DRS_FOGENABLE, 1);
    device_->Present(nullptr, nullptr, nullptr, nullptr);
    // The list is exact, so creating the device leaves no calls in the first frame's record. The
    // number 28 is D3DRS_FOGENABLE.
    EXPECT_EQ(device_->LastFrame().Texts(),
              (std::vector<std::string>{"SetRenderState(28,1)", "Present(0,0,64,32)"}));
    EXPECT_TRUE(device_->CurrentFrame().Texts().empty());
    // Switching recording off drops the calls themselves but not their counts.
    device_->SetCallRecording(false);
    device_->SetRenderState(D3DRS_FOGENABLE, 0);
    EXPECT_TRUE(device_->CurrentFrame().Calls().empty());
    EXPECT_EQ(device_->CurrentFrame().Count(D3D9Call::SetRenderState), 1u);
    device_->SetCallRecording(true);

    // Fails the next two calls with the given code; the third goes through with no need to clear
    // anything.
    device_->FailCall(D3D9Call::SetRenderState, 2, D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(device_->SetRenderState(D3DRS_FOGENABLE, 1), D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(device_->SetRenderState(D3DRS_FOGENABLE, 1), D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(device_->SetRenderState(D3DRS_FOGENABLE, 1), D3D_OK);
    // Unlike a counted failure this one lasts until ClearFailures, as the three attempts show.
    device_->FailCallAlways(D3D9Call::BeginScene);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL);
    device_->ClearFailures();
    EXPECT_EQ(device_->BeginScene(), D3D_OK);
    // A scene is already open, so a second BeginScene is refused, and so is a Present before
    // EndScene.
    EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    // Counts two calls that worked before the injected failures, the two that failed and the one
    // after them: a failed call still counts. The refused Present, though, leaves PresentCount at
    // 1.
    EXPECT_EQ(device_->TotalCount(D3D9Call::SetRenderState), 5u);
    EXPECT_EQ(device_->PresentCount(), 1u);
}

// With the window gone Present never comes; each new scene starts a new record instead of adding to it.
TEST_F(StandInTest, FramesWithoutPresentKeepABoundedRecord) {
    for (int frame = 0; frame < 200; ++frame) {
        device_->TestCooperativeLevel();
        device_->BeginScene();
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device_->EndScene();
    }
    // Only the last of the 200 scenes is in the current record. The long number is the bit pattern
    // of the depth 1.0f, 0x3F800000.
    EXPECT_EQ(device_->CurrentFrame().Texts(),
              (std::vector<std::string>{"BeginScene()", "Clear(1,0,1065353216,0)", "EndScene()"}));
    // The scene before the last one has moved here with its single Clear, while the total keeps
    // running across records.
    EXPECT_EQ(device_->LastFrame().Count(D3D9Call::Clear), 1u);
    EXPECT_EQ(device_->TotalCount(D3D9Call::Clear), 200u);
    // A frame that is presented still rolls over at Present, with everything it did.
    device_->BeginScene();
    device_->EndScene();
    device_->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(device_->LastFrame().Texts(),
              (std::vector<std::string>{"BeginScene()", "EndScene()", "Present(0,0,64,32)"}));
    // Even calls that never end a frame stop being kept at the bound; their counts go on.
    for (size_t i = 0; i < D3D9FrameRecord::MaxKeptCalls + 10; ++i)
        device_->SetRenderState(D3DRS_FOGENABLE, 0);
    // Present has just started an empty record, so the loop alone fills it: the last 10 calls are
    // not kept but still counted.
    EXPECT_EQ(device_->CurrentFrame().Calls().size(), D3D9FrameRecord::MaxKeptCalls);
    EXPECT_EQ(device_->CurrentFrame().Count(D3D9Call::SetRenderState), D3D9FrameRecord::MaxKeptCalls + 10);
}

// The shader name written into the token stream must come back from the created shader, with the
// tokens unchanged.
TEST_F(StandInTest, ShadersKeepTheImplementationTheirHeaderNames) {
    const std::vector<DWORD> code = D3D9MakeShaderCode(D3DVS_VERSION(3, 0), "raster_text");
    IDirect3DVertexShader9* shader = nullptr;
    ASSERT_EQ(device_->CreateVertexShader(code.data(), &shader), D3D_OK);
    EXPECT_EQ(shader->Implementation(), "raster_text");
    EXPECT_EQ(shader->Tokens(), code);
    shader->Release();
    const std::vector<DWORD> bad = D3D9MakeShaderCode(D3DVS_VERSION(3, 0), "no spaces");
    EXPECT_EQ(device_->CreateVertexShader(bad.data(), &shader), D3DERR_INVALIDCALL);
    // The variable still held the address of the shader released above, so null here shows that
    // the refused creation clears its output.
    EXPECT_EQ(shader, nullptr);
}

// Keeps a copy of each draw call and, at the same index, the address of its user vertices. It
// compares that address only and does not read the data.
class RecordingTarget : public D3D9DrawTarget {
public:
    std::vector<D3D9DrawCall> draws;
    std::vector<const void*> vertices;
    int presented = 0;
    bool Draw(const D3D9DrawCall& call, const D3D9DeviceState& state, const void* userVertices,
              const void*) override {
        draws.push_back(call);
        vertices.push_back(userVertices);
        // The device state passed along must agree with the bindings noted in the call at the
        // moment of the draw.
        EXPECT_EQ(state.streams[0].buffer, call.streams[0]);
        return true;
    }
    void Presented(const IDirect3DSurface9&) override { ++presented; }
};

TEST_F(StandInTest, DrawsAreRecordedWithTheirBindingsAndHandedToTheDrawTarget) {
    RecordingTarget target;
    device_->SetDrawTarget(&target);
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DTexture9* texture = nullptr;
    device_->CreateVertexBuffer(96, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr);
    device_->CreateTexture(4, 4, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &texture, nullptr);
    device_->SetStreamSource(0, vertices, 0, 32);
    device_->SetTexture(2, texture);
    // The device holds its own references to what is bound.
    vertices->Release();
    texture->Release();
    // The one reference left is the device's, taken by SetStreamSource.
    EXPECT_EQ(vertices->ReferenceCount(), 1u);
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    // Two strip triangles need 4 vertices; at 24 bytes each that is 96 bytes, exactly these 24
    // floats.
    const float strip[24] = {};
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, 24), D3D_OK);
    // No index buffer is bound, so this draw is refused. It must reach neither the target nor the
    // record, which both end up with two draws.
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    device_->Present(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(target.draws.size(), 2u);
    EXPECT_EQ(target.draws[0].streams[0], vertices);
    EXPECT_EQ(target.draws[0].textures[2], texture);
    EXPECT_EQ(target.draws[0].renderTarget, device_->ImplicitBackBuffer());
    EXPECT_EQ(target.draws[1].userStride, 24u);
    EXPECT_EQ(target.vertices[1], strip);
    EXPECT_EQ(device_->LastFrame().Draws().size(), 2u);
    EXPECT_EQ(target.presented, 1);
    // The target is a local that goes away before TearDown releases the device, so the device must
    // let go of its pointer first.
    device_->SetDrawTarget(nullptr);
}

// The texture outlives its device: its link to the device must turn null, so that the later
// Release does not reach for a device that is gone.
TEST_F(StandInTest, ObjectsOutlivingTheirDeviceCanStillBeReleased) {
    IDirect3DTexture9* texture = nullptr;
    device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    device_->Release();
    // Tells TearDown that the device is already released.
    device_ = nullptr;
    EXPECT_EQ(D3D9LastDevice(), nullptr);
    EXPECT_EQ(texture->Device(), nullptr);
    texture->Release();
}

// Writes a colour in each format and reads it back as A8R8G8B8. Channels a format lacks come back
// filled in: missing alpha as FF, missing colour in the float formats as FF, but colour in A8 as
// 0.
TEST(D3D9Pixels, ColourFormatsRoundTripTheirPrecision) {
    const struct {
        D3DFORMAT format;
        D3DCOLOR written;
        D3DCOLOR read;
    } rows[] = {
        {D3DFMT_A8R8G8B8, 0x80FF4020u, 0x80FF4020u},
        {D3DFMT_X8R8G8B8, 0x00FF4020u, 0xFFFF4020u},
        {D3DFMT_R5G6B5, 0xFFFF0000u, 0xFFFF0000u},
        {D3DFMT_R5G6B5, 0xFF00FF00u, 0xFF00FF00u},
        // Narrow channels widen by repeating their high bits.
        {D3DFMT_R5G6B5, 0x008A4C21u, 0xFF8C4D21u},
        {D3DFMT_A1R5G5B5, 0x80A0B0C0u, 0xFFA5B5C6u},
        {D3DFMT_A4R4G4B4, 0x5A3C96E1u, 0x553399EEu},
        {D3DFMT_L8, 0xFF405060u, 0xFF4D4D4Du},
        {D3DFMT_A1R5G5B5, 0x7F0000FFu, 0x000000FFu},
        {D3DFMT_X1R5G5B5, 0x00FFFFFFu, 0xFFFFFFFFu},
        {D3DFMT_A4R4G4B4, 0xF0F0F0F0u, 0xFFFFFFFFu},
        {D3DFMT_L8, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {D3DFMT_A8, 0x40123456u, 0x40000000u},
        {D3DFMT_A16B16G16R16F, 0x80FF4020u, 0x80FF4020u},
        {D3DFMT_A32B32G32R32F, 0x01FE7F00u, 0x01FE7F00u},
        {D3DFMT_G16R16F, 0x00112233u, 0xFF1122FFu},
        {D3DFMT_R32F, 0x12345678u, 0xFF34FFFFu},
    };
    // Traced for R5G6B5: red 8A keeps its top five bits, 17, and reads as 17 * 8 + 17 / 4 = 140,
    // or 8C. Green 4C keeps six bits, 19, and reads as 19 * 4 + 19 / 16 = 77, or 4D.
    for (const auto& row : rows) {
        // Sixteen bytes hold the widest format in the table, four 32-bit floats.
        uint8_t pixel[16] = {};
        d3d9pixels::WriteColor(row.format, pixel, row.written);
        EXPECT_EQ(d3d9pixels::ReadColor(row.format, pixel), row.read) << row.format;
    }
    // The multiplication puts the same byte into all four channels, so each of the 256 channel
    // values must survive being stored as a half float.
    for (uint32_t value = 0; value < 256; ++value) {
        uint8_t pixel[8] = {};
        d3d9pixels::WriteColor(D3DFMT_A16B16G16R16F, pixel, value * 0x01010101u);
        EXPECT_EQ(d3d9pixels::ReadColor(D3DFMT_A16B16G16R16F, pixel), value * 0x01010101u) << value;
    }
    uint8_t depth[4] = {};
    // The stencil has 8 bits, so of 0x1FF only 0xFF is kept.
    d3d9pixels::WriteDepthStencil(D3DFMT_D24S8, depth, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 1.0f, 0x1FF);
    EXPECT_EQ(d3d9pixels::ReadDepth(D3DFMT_D24S8, depth), 1.0f);
    EXPECT_EQ(d3d9pixels::ReadStencil(D3DFMT_D24S8, depth), 0xFFu);
    // Only the stencil flag is given, so the depth argument of 0 must be ignored and the stored
    // 1.0 kept.
    d3d9pixels::WriteDepthStencil(D3DFMT_D24S8, depth, D3DCLEAR_STENCIL, 0.0f, 3);
    EXPECT_EQ(d3d9pixels::ReadDepth(D3DFMT_D24S8, depth), 1.0f);
    // Compressed sizes round up to whole 4 x 4 blocks: width 10 takes 3 blocks of 8 bytes in DXT1,
    // and height 9 takes 3 rows of blocks.
    EXPECT_EQ(d3d9pixels::RowPitch(D3DFMT_DXT1, 10), 24u);
    EXPECT_EQ(d3d9pixels::RowPitch(D3DFMT_DXT5, 4), 16u);
    EXPECT_EQ(d3d9pixels::RowCount(D3DFMT_DXT3, 9), 3u);
}

} // namespace
