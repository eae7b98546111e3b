// Surface wrappers: shared ownership, registration, descriptions, targets, and release off the render thread.
#include "raster_fixture.h"

#include "raster/g_surface.h"

#include <thread>

namespace {

class GSurfaceTest : public test::RasterFixture {
protected:
    // The base class must be set up first; the tests then start with a windowed device.
    void SetUp() override {
        RasterFixture::SetUp();
        SetUpWindowed();
    }
};

TEST_F(GSurfaceTest, LastOfTwoPointersReleasesTheSurfaceOnceAndUnregisters) {
    // Measured after set-up, so the device's own objects cancel out of the comparisons.
    const size_t liveBefore = Device().LiveObjects();
    std::shared_ptr<GSurface> first = RasterCreateDepthStencilSurface(64, 32);
    ASSERT_TRUE(first);
    std::shared_ptr<GSurface> second = first;
    EXPECT_EQ(Device().LiveObjects(), liveBefore + 1);
    // The wrapper takes over the reference made at creation and adds none, so dropping the wrapper
    // is enough to free the surface.
    EXPECT_EQ(first->surface->ReferenceCount(), 1u);
    EXPECT_EQ(Raster().surfaces.count(first.get()), 1u);
    // One of two owners goes: the surface stays alive and registered until the second pointer is
    // reset below.
    first.reset();
    EXPECT_EQ(Device().LiveObjects(), liveBefore + 1);
    EXPECT_EQ(Raster().surfaces.size(), 1u);
    second.reset();
    EXPECT_EQ(Device().LiveObjects(), liveBefore);
    EXPECT_TRUE(Raster().surfaces.empty());
}

TEST_F(GSurfaceTest, WrapperKeepsTheDescriptionOfTheSurfaceWhenWrapped) {
    std::shared_ptr<GSurface> back = RasterGetBackBuffer();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->owner, &Raster());
    EXPECT_EQ(back->surface, Device().ImplicitBackBuffer());
    EXPECT_EQ(back->description.Width, 1280u);
    EXPECT_EQ(back->description.Height, 1024u);
    EXPECT_EQ(back->description.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(back->description.Usage, D3DUSAGE_RENDERTARGET);
    std::shared_ptr<GSurface> depth = RasterGetDepthStencilSurface();
    ASSERT_TRUE(depth);
    EXPECT_EQ(depth->description.Format, D3DFMT_D24S8);
    // The device's own reference and the wrapper's.
    EXPECT_EQ(Device().ImplicitBackBuffer()->ReferenceCount(), 3u);
    // The wrapper held one of the three references. The two that remain are the device's.
    back.reset();
    EXPECT_EQ(Device().ImplicitBackBuffer()->ReferenceCount(), 2u);
}

TEST_F(GSurfaceTest, TargetsAreSetAndTheirReferencesDropped) {
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(Device().CreateRenderTarget(256, 128, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target,
                                          nullptr),
              D3D_OK);
    std::shared_ptr<GSurface> back = RasterGetBackBuffer();
    // From here the wrapper answers for the target's reference, and the test does not release it
    // itself.
    std::shared_ptr<GSurface> wrapped = RasterWrapSurface(target);
    // Given the target's size, as Direct3D 9 needs a depth surface at least as large as the target
    // it is used with.
    std::shared_ptr<GSurface> depth = RasterCreateDepthStencilSurface(256, 128);
    RasterSetRenderTarget0(wrapped);
    RasterSetDepthStencilSurface(depth);
    // The setter keeps no shared pointer, so binding a surface does not prolong the life of its
    // wrapper.
    EXPECT_EQ(wrapped.use_count(), 1);
    EXPECT_EQ(Device().State().renderTargets[0], target);
    EXPECT_EQ(Device().State().depthStencil, depth->surface);
    // Direct3D 9 resets the viewport to the whole of a newly set first target, hence its width of
    // 256.
    EXPECT_EQ(Device().State().viewport.Width, 256u);
    // A depth surface is no render target.
    RasterSetRenderTarget0(depth);
    EXPECT_TRUE(test::LogHas("Raster Error SetRenderTarget Failed"));
    RasterSetRenderTarget0(back);
    EXPECT_EQ(Device().State().renderTargets[0], Device().ImplicitBackBuffer());
}

// The back buffer comes from the swap chain, whatever target is set when it is first asked for; a
// holder asking again keeps its wrapper, and one whose surface a reset took gets a new one.
TEST_F(GSurfaceTest, BackBufferIsTheSwapChainsWhateverTargetIsSet) {
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(
        Device().CreateRenderTarget(64, 64, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
        D3D_OK);
    // The wrapper is a temporary that is gone after this line, while the device's own reference
    // keeps the target bound. The back buffer is thus asked for while another target is set.
    RasterSetRenderTarget0(RasterWrapSurface(target));
    std::shared_ptr<GSurface> held;
    RasterRefreshBackBuffer(held);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->surface, Device().ImplicitBackBuffer());
    // A raw pointer, since a second shared one would add an owner.
    const GSurface* first = held.get();
    const uint32_t references = Device().ImplicitBackBuffer()->ReferenceCount();
    const uint64_t made = Raster().surfaceWrappersMade;
    RasterRefreshBackBuffer(held);
    EXPECT_EQ(held.get(), first);
    EXPECT_EQ(Device().ImplicitBackBuffer()->ReferenceCount(), references);
    // Comparing pointers alone would miss a wrapper that was made and thrown away again; the
    // counter shows that none was made.
    EXPECT_EQ(Raster().surfaceWrappersMade, made);
    // Takes the surface out of the wrapper that held still points to, so the next refresh has to
    // replace a wrapper that is not null.
    RasterReleaseSurfaces();
    RasterRefreshBackBuffer(held);
    EXPECT_NE(held.get(), first);
    EXPECT_EQ(held->surface, Device().ImplicitBackBuffer());
}

TEST_F(GSurfaceTest, SurfaceDroppedOnAnotherThreadIsReleasedByTheRenderThread) {
    const size_t liveBefore = Device().LiveObjects();
    std::shared_ptr<GSurface> surface = RasterCreateDepthStencilSurface(32, 32);
    // The pointer is moved into the thread, which makes the thread the last owner. The join
    // ensures that the drop has happened before the checks.
    std::thread([held = std::move(surface)]() mutable { held.reset(); }).join();
    // The drop has only queued the release: the surface is still alive and registered until the
    // render thread presents.
    EXPECT_EQ(Device().LiveObjects(), liveBefore + 1);
    EXPECT_EQ(Raster().surfaces.size(), 1u);
    EXPECT_EQ(Raster().pendingSurfaceReleases.size(), 1u);
    RasterPresent();
    EXPECT_EQ(Device().LiveObjects(), liveBefore);
    EXPECT_TRUE(Raster().surfaces.empty());
    EXPECT_TRUE(Raster().pendingSurfaceReleases.empty());
}

TEST_F(GSurfaceTest, PendingReleasesGoBeforeAResetAndAtTakeDown) {
    // The capture is evaluated here, so the surface is created on the render thread and only its
    // release happens on the other one.
    std::thread([held = RasterCreateDepthStencilSurface(32, 32)]() mutable { held.reset(); }).join();
    Device().LoseDevice();
    Device().MakeResettable();
    // A Direct3D 9 reset fails while surfaces of the default pool are still held, so the queue has
    // to be emptied before the reset.
    ASSERT_TRUE(CheckForRestore());
    EXPECT_TRUE(Raster().surfaces.empty());
    // Queued again with no frame in between, which leaves the release to the take-down.
    std::thread([held = RasterCreateDepthStencilSurface(16, 16)]() mutable { held.reset(); }).join();
    RasterTakeDown();
    EXPECT_TRUE(Raster().surfaces.empty());
    EXPECT_TRUE(Raster().pendingSurfaceReleases.empty());
}

// After take-down no frame comes to drain the queue: a later release happens at once.
TEST_F(GSurfaceTest, SurfaceDroppedOnAnotherThreadAfterTakeDownIsReleased) {
    std::shared_ptr<GSurface> kept = RasterCreateDepthStencilSurface(8, 8);
    IDirect3DSurface9* surface = kept->surface;
    // An extra reference keeps the surface alive past its wrapper, so that its count can still be
    // read at the end.
    surface->AddRef();
    RasterTakeDown();
    std::thread([held = std::move(kept)]() mutable { held.reset(); }).join();
    EXPECT_TRUE(Raster().pendingSurfaceReleases.empty());
    EXPECT_EQ(surface->Release(), 0u) << "the wrapper's reference is gone, only the test's was left";
}

} // namespace
