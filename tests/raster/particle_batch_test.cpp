// The particle batch: its random vertex data for the fixed seed, its indices, and each emitter's
// constants and draw.
#include "raster/g_index_buffer.h"
#include "raster/g_shader.h"
#include "raster/g_vertex_buffer.h"
#include "raster/raster_modules.h"
#include "raster/raster_particle_batch.h"
#include "raster_fixture.h"
#include "shader_files.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Holds the particle batch to exact data: the vertex and index buffers are copied out and compared
// with values worked out here, then draws are read back from the device as 18 constant registers
// and recorded calls. The struct is the tests' own view of a vertex, 12 floats or 48 bytes, laid
// over the raw buffer memory, so its field order and size must stay in step with the batch. The
// fixture builds the batch before each test. Tests that look at recorded draws call ForgetCalls
// first, and tests that release the batch create it again.
struct Vertex {
    float ball[3];
    float cube[3];
    float direction[2];
    float depth0;
    float depth1;
    float corner[2];
};

// Puts the shader file on disk before the modules and the windowed device come up, because a batch
// created without the file has a null shader.
class ParticleBatchTest : public test::RasterFixture {
protected:
    void SetUp() override {
        RasterFixture::SetUp();
        test::WriteVertexShaderFiles("raster_robustparticle");
        RasterInstallModules();
        SetUpWindowed();
    }

    // Returns a copy, so the result outlives both the lock and the buffer, which the rebuild test
    // needs when it releases the batch.
    std::vector<Vertex> Vertices() {
        GVertexBuffer& buffer = *Raster().particleBatch.vertices;
        GVertexBufferLock lock = buffer.LockReadOnly();
        std::vector<Vertex> vertices(buffer.vertexCount);
        // The byte count comes from the struct, not from the buffer's own vertex size: 16384
        // vertices * 48 bytes = 786432. A different stride would shift the fields from the second
        // vertex on.
        std::memcpy(vertices.data(), lock.Data(), vertices.size() * sizeof(Vertex));
        return vertices;
    }

    // Draws with the identity for M and the emitter, white light, and returns the 18 registers.
    std::array<std::array<float, 4>, 18> Draw(const ParticleBatchParams& params, double time = 0.0,
                                              float t = 0.0f, const float* tint = nullptr) {
        // Not symmetric on purpose of the check: the four rows must arrive unchanged in c0 to c3,
        // and a transposed upload would put the 3 in c2.y instead of c1.z.
        const float m[16] = {2, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // Three rows of four with the offsets 5, 6 and 7 in the last column; they land in c4 to
        // c6.
        const float emitter[12] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7};
        const float white[3] = {1, 1, 1};
        RasterDrawParticleBatch(params, m, emitter, tint ? tint : white, time, t);
        std::array<std::array<float, 4>, 18> registers;
        // Reads the registers after the draw, so they are what the device held when the draw was
        // issued, c0 to c17.
        std::copy_n(Device().State().vertexConstants.begin(), 18, registers.begin());
        return registers;
    }
};

// 16384 vertices are 4096 particles with four corners each.
TEST_F(ParticleBatchTest, VerticesHoldTheSeededRandomNumbers) {
    const std::vector<Vertex> vertices = Vertices();
    ASSERT_EQ(vertices.size(), 16384u);
    // The first particle from the first draws of the seeded generator.
    std::mt19937 generator(2777);
    // Scales a 32-bit number by 2^-32 and maps it to -1 to 1: 0x40000000 gives 0.25 and then -0.5.
    // The largest numbers round up to 2^32 as floats, so 1 itself can occur.
    auto draw = [&] { return 2.0f * (static_cast<float>(generator()) * 0x1p-32f) - 1.0f; };
    // Declarators are evaluated from left to right, so r1 is surely the first draw. The first
    // number belongs to z and the third to x.
    const float r1 = draw(), r2 = draw(), r3 = draw();
    EXPECT_EQ(vertices[0].cube[0], r3);
    EXPECT_EQ(vertices[0].cube[1], r2);
    EXPECT_EQ(vertices[0].cube[2], r1);

    // Upper left, upper right, lower left, lower right: the order that the index pattern of two
    // triangles relies on.
    const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (size_t q = 0; q < 4096; ++q) {
        const Vertex& v = vertices[4 * q];
        const float ballLength =
            std::sqrt(v.ball[0] * v.ball[0] + v.ball[1] * v.ball[1] + v.ball[2] * v.ball[2]);
        ASSERT_LE(ballLength, 1.0f) << q;
        const float cubeLength =
            std::sqrt(v.cube[0] * v.cube[0] + v.cube[1] * v.cube[1] + v.cube[2] * v.cube[2]);
        // A cube point (0.5, 0.5, 0.5) has length 0.87 and must be copied exactly; (1, 1, -1) has
        // length 1.73, so just the signs +, +, - must survive in the ball point.
        for (int i = 0; i < 3; ++i) {
            ASSERT_LE(std::fabs(v.cube[i]), 1.0f) << q;
            // Within the ball the two points agree; outside it the ball point keeps the cube's octant.
            if (cubeLength <= 1.0f)
                ASSERT_EQ(v.ball[i], v.cube[i]) << q;
            else
                ASSERT_EQ(std::signbit(v.ball[i]), std::signbit(v.cube[i])) << q;
        }
        ASSERT_NEAR(v.direction[0] * v.direction[0] + v.direction[1] * v.direction[1], 1.0f, 1e-5f) << q;
        ASSERT_TRUE(v.depth0 >= 0.0f && v.depth0 <= 1.0f && v.depth1 >= 0.0f && v.depth1 <= 1.0f) << q;
        for (size_t corner = 0; corner < 4; ++corner) {
            const Vertex& c = vertices[4 * q + corner];
            // The ten floats before the corner, 40 bytes, must be the same bits in all four
            // vertices; otherwise the corners of one particle would move apart.
            ASSERT_EQ(std::memcmp(&c, &v, offsetof(Vertex, corner)), 0) << q;
            ASSERT_EQ(c.corner[0], corners[corner][0]);
            ASSERT_EQ(c.corner[1], corners[corner][1]);
        }
    }
}

// Pins the random data bit for bit, then shows that a rebuild starts again from the seed instead
// of continuing the number sequence.
TEST_F(ParticleBatchTest, VertexDataIsBitExactForTheSeedAndRebuildsIdentically) {
    const std::vector<Vertex> first = Vertices();
    uint64_t hash = 1469598103934665603ull;
    // Bytes are taken as unsigned char, since a signed char of 0x80 or more would be sign-extended
    // before the XOR. The product wraps modulo 2^64, and the expected hash holds only for this
    // start value and multiplier.
    for (unsigned char byte :
         std::string(reinterpret_cast<const char*>(first.data()), first.size() * sizeof(Vertex)))
        hash = (hash ^ byte) * 1099511628211ull;
    // FNV-1a of the whole buffer as first built.
    EXPECT_EQ(hash, 0x0f9e3a903bf25cc3ull);
    RasterReleaseParticleBatch();
    RasterCreateParticleBatch();
    const std::vector<Vertex> second = Vertices();
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(Vertex)), 0);
}

// 4096 particles * 6 indices = 24576. The highest index is 4 * 4095 + 3 = 16383, which fits 16
// bits.
TEST_F(ParticleBatchTest, IndicesMakeTwoTrianglesPerParticle) {
    GIndexBuffer& indices = *Raster().particleBatch.indices;
    ASSERT_EQ(indices.indexCount, 24576u);
    GVertexBufferLock lock = indices.LockReadOnly(24576);
    const auto* index = static_cast<const uint16_t*>(lock.Data());
    // The first, second and last particle stand for the rest. Particle 1 gives 4, 5, 6 and 5, 7,
    // 6, two triangles that turn the same way.
    for (uint32_t q : {0u, 1u, 4095u}) {
        const uint16_t expected[6] = {uint16_t(4 * q),     uint16_t(4 * q + 1), uint16_t(4 * q + 2),
                                      uint16_t(4 * q + 1), uint16_t(4 * q + 3), uint16_t(4 * q + 2)};
        EXPECT_EQ(std::memcmp(index + 6 * q, expected, sizeof(expected)), 0) << q;
    }
}

// With t = 0.25 the pairs are blended in c13: 1 + 0.25 * (3 - 1) = 1.5 and 10 + 0.25 * (20 - 10) =
// 12.5. Color1 goes to c14, and c15 holds Color2 minus Color1, here 0.5, 0.75 and -1.
TEST_F(ParticleBatchTest, DrawingBindsTheBatchAndUploadsTheConstants) {
    ParticleBatchParams p;
    p.ParticleCount = 10;
    p.Gravity = 4;
    p.Frequency = 2;
    p.WaveIntensity = 0.5f;
    p.ConeAngleMax = 0.75f;
    p.ConeAngleMin = 0.25f;
    p.ColapseRate = 3;
    p.EmiterScale[0] = 1, p.EmiterScale[1] = 2, p.EmiterScale[2] = 3;
    p.Color1[0] = 0.5f, p.Color1[1] = 0.25f, p.Color1[2] = 1;
    p.Color2[0] = 1, p.Color2[1] = 1, p.Color2[2] = 0;
    p.Opacity_Initial = 0.5f, p.Opacity_Change1 = 0.5f, p.Opacity_EndChange1 = 0.25f;
    p.Opacity_Change2 = -1, p.Opacity_BeginChange2 = 0.5f;
    p.Size_Initial = 1, p.Size_Change1 = 2, p.Size_EndChange1 = 0, p.Size_Change2 = 3,
    p.Size_BeginChange2 = 1;
    p.Speed = -5, p.LifeSpan = 2;
    p.IsCubic = 1;
    p.Pair1 = {1, 3}, p.Pair2 = {10, 20}, p.Time = {4, 8};
    ForgetCalls();
    const auto c = Draw(p, 0.0, 0.25f);

    const std::array<std::array<float, 4>, 18> expected = {{
        {2, 0, 0, 0},
        {0, 0, 3, 0},
        {0, 0, 1, 0},
        {0, 0, 0, 1},
        {1, 0, 0, 5},
        {0, 1, 0, 6},
        {0, 0, 1, 7},
        {2, 0.5f, 0.25f, 5},
        {0.25f, 0.5f, 3, -8},
        {1, 2, 3, 10},
        // Size rise 2 / 0 and size fall 3 / (1 - 1) are ratios over zero: 0.
        {0, 2, 1, 0.5f},
        {0, -2, 0, 0.25f},
        {1, 0.5f, 1, 0},
        {1.5f, 12.5f, 0, -0.0f},
        {0.5f, 0.25f, 1, 0},
        {0.5f, 0.75f, -1, 0},
        {0.25f, 0, 0, 0},
        {0, 0, 0.25f, 0},
    }};
    for (size_t r = 0; r < 18; ++r)
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(c[r][i], expected[r][i]) << "c" << r << "." << i;

    const auto& draws = Device().CurrentFrame().Draws();
    ASSERT_EQ(draws.size(), 1u);
    // Ten particles take 10 * 4 vertices and 10 * 2 triangles.
    EXPECT_EQ(draws[0].vertexCount, 40u);
    EXPECT_EQ(draws[0].primitiveCount, 20u);
    EXPECT_EQ(draws[0].streams[0], Raster().particleBatch.vertices->DeviceBuffer());
    EXPECT_EQ(draws[0].streams[1], nullptr);
    EXPECT_EQ(draws[0].indices, Raster().particleBatch.indices->DeviceBuffer());
    EXPECT_EQ(draws[0].vertexShader, Raster().particleBatch.shader->shader);
    for (int stage = 0; stage < 4; ++stage)
        EXPECT_EQ(draws[0].textures[stage], nullptr);
}

// A count of 10000 is cut to the 4096 particles in the buffer: 16384 vertices and 8192 triangles.
// A count of zero still reaches the device, as a triangle list call (type 4) with zero counts.
TEST_F(ParticleBatchTest, EmittersShowAtMost4096ParticlesAndZeroIssuesAnEmptyDraw) {
    ParticleBatchParams p;
    p.ParticleCount = 10000;
    ForgetCalls();
    Draw(p);
    ASSERT_EQ(Device().CurrentFrame().Draws().size(), 1u);
    EXPECT_EQ(Device().CurrentFrame().Draws()[0].vertexCount, 16384u);
    EXPECT_EQ(Device().CurrentFrame().Draws()[0].primitiveCount, 8192u);
    p.ParticleCount = 0;
    ForgetCalls();
    Draw(p);
    EXPECT_EQ(Device().CurrentFrame().Texts(D3D9Call::DrawIndexedPrimitive),
              (std::vector<std::string>{"DrawIndexedPrimitive(4,0,0,0)"}));
}

// The phase is -2 pi times the fraction of speed * time / 360. 90 * 5 / 360 = 1.25 leaves 0.25;
// -1.25 leaves -0.25, so the fraction keeps its sign instead of rounding down; 360 * 3 / 360 = 3
// leaves 0.
TEST_F(ParticleBatchTest, RotationPhaseFollowsSpeedAndTime) {
    ParticleBatchParams p;
    p.RotationSpeed = 90;
    EXPECT_FLOAT_EQ(Draw(p, 5.0)[13][3], -2.0f * 3.14159265f * 0.25f);
    p.RotationSpeed = -90;
    EXPECT_FLOAT_EQ(Draw(p, 5.0)[13][3], 2.0f * 3.14159265f * 0.25f);
    p.RotationSpeed = 360;
    EXPECT_FLOAT_EQ(Draw(p, 3.0)[13][3], 0.0f);
}

// Effect 0 leaves Color1 as it is and effect 1 multiplies it by the tint: 1 * 0.5, 0.5 * 0.25 and
// 0.25 * 0.
TEST_F(ParticleBatchTest, LightingEffectScalesTheTint) {
    ParticleBatchParams p;
    p.Color1[0] = 1, p.Color1[1] = 0.5f, p.Color1[2] = 0.25f;
    p.Color2[0] = 0, p.Color2[1] = 0, p.Color2[2] = 0;
    const float tint[3] = {0.5f, 0.25f, 0};
    auto c14 = [&](float effect) {
        p.LightingEffect = effect;
        return Draw(p, 0, 0, tint)[14];
    };
    EXPECT_EQ(c14(0), (std::array<float, 4>{1, 0.5f, 0.25f, 0}));
    EXPECT_EQ(c14(1), (std::array<float, 4>{0.5f, 0.125f, 0, 0}));
    // Runs with the effect of 1 that the last c14 call left in p, so the order of these checks
    // matters. Black minus the tinted Color1 gives the negative values.
    EXPECT_EQ(Draw(p, 0, 0, tint)[15], (std::array<float, 4>{-0.5f, -0.125f, 0, 0}));
}

TEST_F(ParticleBatchTest, ReleasingFreesEverything) {
    RasterReleaseParticleBatch();
    const RasterParticleBatch& batch = Raster().particleBatch;
    EXPECT_TRUE(!batch.declaration && !batch.shader && !batch.vertices && !batch.indices);
    // Leaves a complete batch behind, as the other tests do.
    RasterCreateParticleBatch();
}

// The batch already loaded its shader during set-up, so it has to be released and created again
// after the folder is gone. The draw is still issued, with a null vertex shader.
TEST_F(ParticleBatchTest, AMissingShaderDrawsWithoutOne) {
    RasterReleaseParticleBatch();
    std::filesystem::remove_all("Resource/Shader");
    RasterCreateParticleBatch();
    EXPECT_EQ(Raster().particleBatch.shader, nullptr);
    ParticleBatchParams p;
    p.ParticleCount = 1;
    ForgetCalls();
    Draw(p);
    ASSERT_EQ(Device().CurrentFrame().Draws().size(), 1u);
    EXPECT_EQ(Device().CurrentFrame().Draws()[0].vertexShader, nullptr);
}

} // namespace
