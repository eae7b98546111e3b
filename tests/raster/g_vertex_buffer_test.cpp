// Vertex and index buffers and declarations: ranges, the system copy and the device buffer made on
// the first bind, guards, creation failures and the render thread.
#include "raster/bad_thread.h"
#include "raster/g_index_buffer.h"
#include "raster/g_vertex_buffer.h"
#include "raster/g_vertex_declaration.h"
#include "raster/raster_resource_bindings.h"
#include "raster_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

namespace {

using test::LogHas;

class VertexBufferTest : public test::RasterFixture {
protected:
    void SetUp() override {
        RasterFixture::SetUp();
        SetUpWindowed();
    }
};

TEST_F(VertexBufferTest, LocksCoverOnlyRangesInsideTheBuffer) {
    // The allocation is count times stride plus a 4-byte guard, so a buffer of no vertices still
    // has 4 bytes, and an empty lock on it gives a pointer, not null.
    GVertexBuffer empty(0, 24);
    EXPECT_EQ(empty.allocatedSize, 4u) << "only the guard";
    EXPECT_NE(empty.Lock(0, 0).Data(), nullptr);

    GVertexBuffer buffer(12, 16);
    // A range is a first vertex and a count, and has to end at or before 12: 10 + 5 is past it, 7
    // + 5 just fits. 0xFFFFFFFF + 2 is 1 in 32-bit arithmetic, so a plain check of the sum would
    // let it through.
    EXPECT_EQ(buffer.Lock(10, 5).Data(), nullptr);
    EXPECT_EQ(buffer.Lock(0xFFFFFFFF, 2).Data(), nullptr) << "no wrap-around";
    EXPECT_EQ(buffer.LockReadOnly(13).Data(), nullptr);
    GVertexBufferLock lock = buffer.Lock(7, 5);
    ASSERT_NE(lock.Data(), nullptr);
    EXPECT_FALSE(lock.HoldsDeviceBuffer());
    EXPECT_EQ(static_cast<uint8_t*>(lock.Data()), buffer.systemCopy.get() + 7 * 16);
    EXPECT_EQ(buffer.GetStride(), 16u);
    GVertexBuffer next(1, 4);
    EXPECT_EQ(next.serialNumber, buffer.serialNumber + 1);
}

TEST_F(VertexBufferTest, FirstBindMakesAManagedDeviceCopyAndReadsStayOnTheSystemCopy) {
    GVertexBuffer buffer(4, 8);
    {
        GVertexBufferLock lock = buffer.Lock();
        for (uint8_t i = 0; i < 32; ++i)
            static_cast<uint8_t*>(lock.Data())[i] = i;
    }
    ForgetCalls();
    RasterSetStreamSourceAndFreq(0, &buffer, 1);
    ASSERT_NE(buffer.deviceBuffer, nullptr);
    // The creation's arguments are length, usage, FVF and pool. The length is 4 x 8 = 32 without
    // the 4 guard bytes, which stay in the system copy.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CreateVertexBuffer(32,0,0,1)", "SetStreamSource(0,1,0,8)",
                                                 "SetStreamSourceFreq(0,1)"}));
    EXPECT_EQ(buffer.deviceBuffer->Pool(), D3DPOOL_MANAGED);
    EXPECT_EQ(buffer.deviceBuffer->Bytes()[31], 31);
    {
        // Vertex 1 starts at byte 8. Once there is a device buffer, the lock object holds the
        // device's lock, and the end of the scope gives it back, so the object must not live
        // longer than the write.
        GVertexBufferLock lock = buffer.Lock(1, 1);
        ASSERT_TRUE(lock.HoldsDeviceBuffer());
        std::memset(lock.Data(), 0xAA, 8);
        EXPECT_TRUE(buffer.deviceBuffer->IsLocked());
    }
    EXPECT_FALSE(buffer.deviceBuffer->IsLocked()) << "the lock's end unlocks";
    EXPECT_EQ(buffer.deviceBuffer->Bytes()[8], 0xAA);
    // Writes after the first bind go to the device buffer and are not copied back, so a read-only
    // lock gives the data as it was uploaded.
    GVertexBufferLock read = buffer.LockReadOnly();
    EXPECT_FALSE(read.HoldsDeviceBuffer());
    EXPECT_EQ(static_cast<uint8_t*>(read.Data())[8], 8) << "what was written before the first bind";

    ForgetCalls();
    RasterSetStreamSource(0, &buffer);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetStreamSource(0,1,0,8)"})) << "no second creation";
}

TEST_F(VertexBufferTest, IndexBuffersUploadTheirIndicesOnce) {
    GIndexBuffer indices(756);
    {
        GVertexBufferLock lock = indices.Lock(756);
        ASSERT_NE(lock.Data(), nullptr);
        for (uint16_t i = 0; i < 756; ++i)
            static_cast<uint16_t*>(lock.Data())[i] = i;
    }
    // Two extra 16-bit elements behind the 756 indices hold the guard. They count in capacity but
    // cannot be locked, and the device buffer leaves them out: 756 x 2 = 1512 bytes, with the last
    // index at 1510.
    EXPECT_EQ(indices.Lock(757).Data(), nullptr);
    EXPECT_EQ(indices.capacity, 758u);
    RasterSetIndices(&indices);
    ASSERT_NE(indices.deviceBuffer, nullptr);
    EXPECT_EQ(indices.deviceBuffer->Length(), 1512u);
    EXPECT_EQ(indices.deviceBuffer->Format(), D3DFMT_INDEX16);
    EXPECT_EQ(Device().State().indices, indices.deviceBuffer);
    uint16_t last = 0;
    std::memcpy(&last, indices.deviceBuffer->Bytes().data() + 1510, 2);
    EXPECT_EQ(last, 755);
    GVertexBufferLock write = indices.Lock(3);
    EXPECT_TRUE(write.HoldsDeviceBuffer());
    write.Release();
    EXPECT_FALSE(indices.LockReadOnly(3).HoldsDeviceBuffer());
    RasterSetIndices(nullptr);
    EXPECT_EQ(Device().State().indices, nullptr);
}

TEST_F(VertexBufferTest, CreationFailuresAreLoggedAndRetried) {
    GVertexBuffer vertices(3, 12);
    GIndexBuffer indices(6);
    // One failure is set for each creation, so the first binds fail and the second ones succeed.
    // The system copy stays in between, which lets Lock go on working and gives the retry its
    // data.
    Device().FailCall(D3D9Call::CreateVertexBuffer, 1, E_OUTOFMEMORY);
    Device().FailCall(D3D9Call::CreateIndexBuffer);
    RasterSetStreamSource(0, &vertices);
    RasterSetIndices(&indices);
    EXPECT_TRUE(LogHas("Failed: CreateVertexBuffer(36) with E_OUTOFMEMORY"));
    EXPECT_TRUE(LogHas("Raster Error CreateIndexBuffer Failed"));
    EXPECT_EQ(vertices.deviceBuffer, nullptr);
    EXPECT_NE(vertices.Lock().Data(), nullptr) << "still usable in memory";
    RasterSetStreamSource(0, &vertices);
    RasterSetIndices(&indices);
    EXPECT_NE(vertices.deviceBuffer, nullptr);
    EXPECT_NE(indices.deviceBuffer, nullptr);
}

TEST_F(VertexBufferTest, DeviceBufferWorkOffTheRenderThreadThrows) {
    auto buffer = std::make_unique<GVertexBuffer>(4, 4);
    auto indices = std::make_unique<GIndexBuffer>(4);
    int thrown = 0;
    bool systemLockWorked = false;
    std::thread([&] {
        // Before the first bind everything stays in memory and works anywhere.
        systemLockWorked = buffer->Lock().Data() && indices->Lock(4).Data() && buffer->LockReadOnly().Data();
        // The plus turns each captureless lambda into a function pointer, since the list needs one
        // element type and each lambda has its own. Binding null throws as well: the thread check
        // does not depend on there being a buffer.
        for (auto call : {+[](GVertexBuffer& b) { b.GetDeviceBuffer(Raster().device); },
                          +[](GVertexBuffer&) { RasterSetStreamSource(0, nullptr); }})
            try {
                call(*buffer);
            } catch (const bad_thread&) {
                ++thrown;
            }
    }).join();
    EXPECT_TRUE(systemLockWorked);
    EXPECT_EQ(thrown, 2);
    // These binds create the device buffers, so the kind of lock that worked in memory above now
    // throws. The counter goes on from 2 to 4.
    RasterSetStreamSource(0, buffer.get());
    RasterSetIndices(indices.get());
    std::thread([&] {
        try {
            buffer->Lock(0, 1);
        } catch (const bad_thread&) {
            ++thrown;
        }
        try {
            indices->Lock(1);
        } catch (const bad_thread&) {
            ++thrown;
        }
    }).join();
    EXPECT_EQ(thrown, 4);
}

TEST_F(VertexBufferTest, AWriteBeyondTheLockedRangeEndsTheProcessAtUpload) {
    GVertexBuffer vertices(2, 4);
    // Two vertices of 4 bytes end at byte 8, the first guard byte. The check runs at the upload,
    // not at the lock's end, and the byte is put back before the buffer is destroyed.
    static_cast<uint8_t*>(vertices.Lock().Data())[8] = 0;
    EXPECT_THROW(RasterSetStreamSource(0, &vertices), test::ProcessExited);
    EXPECT_TRUE(LogHas("Raster Error damaged guard bytes behind a vertex buffer"));
    vertices.systemCopy[8] = 0xED;

    GIndexBuffer indices(3);
    // Three indices are followed by guard elements 3 and 4; writing the last one shows that the
    // check reaches beyond the start of the guard.
    static_cast<uint16_t*>(indices.Lock(3).Data())[4] = 0;
    EXPECT_THROW(RasterSetIndices(&indices), test::ProcessExited);
    EXPECT_TRUE(LogHas("Raster Error damaged guard bytes behind an index buffer"));
    indices.systemCopy[4] = 0xEDED;
}

TEST_F(VertexBufferTest, DeclarationsAreCreatedOrLogged) {
    // The end marker counts as an element, so the device declaration lists two for a single
    // position.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          D3DDECL_END()};
    std::unique_ptr<GVertexDeclaration> declaration(RasterCreateVertexDeclaration(elements));
    ASSERT_NE(declaration, nullptr);
    ASSERT_NE(declaration->declaration, nullptr);
    EXPECT_EQ(declaration->useCount, 0);
    EXPECT_EQ(declaration->declaration->Elements().size(), 2u);
    Device().FailCall(D3D9Call::CreateVertexDeclaration);
    EXPECT_EQ(RasterCreateVertexDeclaration(elements), nullptr);
    EXPECT_TRUE(LogHas("Raster Error CreateVertexDeclaration Failed"));
    bool thrown = false;
    std::thread([&] {
        try {
            RasterCreateVertexDeclaration(elements);
        } catch (const bad_thread&) {
            thrown = true;
        }
    }).join();
    EXPECT_TRUE(thrown);
}

} // namespace
