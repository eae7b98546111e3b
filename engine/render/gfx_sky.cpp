// The sky dome, the stars and the clouds.
#include "render/gfx_sky.h"

#include "map/g_sky_settings.h"
#include "raster/g_mesh.h"
#include "raster/g_shader.h"
#include "raster/g_texture.h"
#include "raster/g_vertex_buffer.h"
#include "raster/g_vertex_buffer_lock.h"
#include "raster/g_vertex_declaration.h"
#include "raster/raster_draw.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_state.h"
#include "raster/raster_state_cache.h"
#include "render/gfx_matrix.h"
#include "render/gfx_raster_objects.h"

#include <cmath>
#include <random>

namespace {

// Draws the sky in layers around the eye: an opaque dome first, then the stars when their colour
// has any alpha, then the cloud plane. SetUp loads the shaders and meshes and fills the star
// buffer, Draw uses them, and TakeDown releases them. One local constant array in Draw is refilled
// for each layer's vertex shader, so the order of fill, upload and draw matters. The stars and
// clouds also rely on the depth state set for the dome. The scroll offsets advance inside Draw, so
// cloud speed follows the number of draws, not elapsed time.
constexpr float DegreesToRadians = 0.0174533f;

// DrawMesh dereferences the mesh and its buffers unchecked, so this test must pass first.
bool Drawable(const GMesh* mesh) {
    return mesh && mesh->vertexBuffer && mesh->indexBuffer && mesh->triangleCount > 0;
}

void DrawMesh(GMesh* mesh) {
    RasterSetStreamSourceAndFreq(0, mesh->vertexBuffer.get(), 1);
    RasterSetIndices(mesh->indexBuffer.get());
    RasterDrawIndexedPrimitive(0, mesh->vertexCount, mesh->triangleCount);
}

// A uniform scale around the eye's ground point, raised by lift; mirrored below the water.
GFXMatrix34 AroundEye(float scale, const std::array<float, 3>& eye, float lift, bool reflected) {
    // Three rows of four, with the translation last in each. The height comes from lift alone, so
    // the sky does not rise or sink with the eye.
    return {scale, 0, 0, eye[0], 0, scale, 0, eye[1], 0, 0, reflected ? -scale : scale, lift};
}

void EnableSourceAlphaBlend() {
    // With source alpha 0.25 the result is a quarter of the source plus three quarters of what is
    // already there.
    RasterEnableAlphaBlend(D3DBLENDOP_ADD, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA);
    RasterEnableAlphaTest(0);
}

} // namespace

void GFXMakeStars(std::span<float, GFXSkyStarCount * 4> stars) {
    // The standard fixes this generator's output for a given seed, so the constant seed repeats
    // the same field of stars.
    std::mt19937 generator(2027u);
    const auto uniform = [&] { return static_cast<float>(static_cast<double>(generator()) / 4294967296.0); };
    for (uint32_t star = 0; star < GFXSkyStarCount; ++star) {
        float x, y, z, length;
        // Rejection sampling: points are drawn in a box and kept only inside the unit half ball,
        // about 52 in 100, so the directions do not crowd towards the box's corners. Refusing
        // length zero also protects the divisions below. As z is never negative, no star lies
        // below the horizon.
        do {
            x = 2.0f * uniform() - 1.0f;
            y = 2.0f * uniform() - 1.0f;
            z = uniform();
            length = std::sqrt(x * x + y * y + z * z);
        } while (!(length <= 1.0f && length > 0.0f));
        float* vertex = &stars[size_t{star} * 4];
        vertex[0] = x / length;
        vertex[1] = y / length;
        vertex[2] = z / length;
        vertex[3] = uniform();
    }
}

void GFXCloudScroll::Advance(float directionDegrees, float speed) {
    const float direction = directionDegrees * DegreesToRadians;
    // Corrects by one unit at most, which is enough only while a step stays below 1, that is, for
    // speeds under 10000 in magnitude.
    const auto wrap = [](float value) {
        return value >= 1.0f ? value - 1.0f : value < 0.0f ? value + 1.0f : value;
    };
    // At direction 0 and speed 50 the step is 0.005, so u goes from 0.998 to 1.003 and wraps to
    // about 0.003, while v stays put.
    u = wrap(u + std::cos(direction) * 0.0001f * speed);
    v = wrap(v + std::sin(direction) * 0.0001f * speed);
}

void GFXSky::SetUp() {
    GVertexDeclaration* meshDeclaration = Raster().builtIns.declStatic;
    colorVertex_ = RasterLoadVertexShader("sky_color", meshDeclaration);
    colorPixel_ = RasterLoadPixelShader("sky_color");
    cloudVertex_ = RasterLoadVertexShader("sky_cloud", meshDeclaration);
    // Sixteen bytes a star: the direction at offset 0 and the brightness at 12, matching the four
    // floats GFXMakeStars writes.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        D3DDECL_END(),
    };
    // Must come before the star shader, which is loaded against this declaration.
    starDeclaration_ = RasterCreateVertexDeclaration(elements);
    starVertex_ = RasterLoadVertexShader("sky_stars", starDeclaration_);
    dome_ = Raster().meshManager.Get("Resource/Gaia/SkyDome/SkyColorDome");
    cloudPlane_ = Raster().meshManager.Get("Resource/Gaia/SkyDome/CloudPlane");
    stars_ = new GVertexBuffer(starCount_, 4 * sizeof(float));
    GVertexBufferLock lock = stars_->Lock();
    if (auto* data = static_cast<float*>(lock.Data()))
        GFXMakeStars(std::span<float, GFXSkyStarCount * 4>(data, GFXSkyStarCount * 4));
}

void GFXSky::TakeDown() {
    ReleaseRasterObject(stars_);
    ReleaseRasterObject(dome_);
    ReleaseRasterObject(cloudPlane_);
    ReleaseRasterObject(colorVertex_);
    ReleaseRasterObject(colorPixel_);
    ReleaseRasterObject(cloudVertex_);
    ReleaseRasterObject(starVertex_);
    ReleaseRasterObject(starDeclaration_);
}

void GFXSky::Draw(const GSkySettings& sky, std::span<const float, 16> viewProjection,
                  const std::array<float, 3>& eye, const std::array<float, 3>& sunDirection, bool reflected) {
    // Leaving here also skips the stars, the clouds and both scroll steps.
    if (!Drawable(dome_)) return;
    const std::array<float, 16> dome =
        ProjectTransform(viewProjection, AroundEye(5000.0f, eye, 0.0f, reflected));
    // Mirroring z reverses the winding of the triangles, so the culled side has to change with it.
    const DWORD cull = reflected ? D3DCULL_CW : D3DCULL_CCW;
    // This offset and cloudScroll_ take the same step in the same calls, so they stay equal.
    // Drawing a main image and a reflection with one sky moves them twice.
    domeScroll_.Advance(sky.SkyCloudDirection, sky.SkyCloudSpeed);

    RasterDisableAlphaBlendAndTest();
    // The sky is depth tested but leaves the depth buffer as it was; the stars and clouds below
    // keep this state.
    RasterEnableZTestNoWrite();
    RasterSetRenderState(D3DRS_CULLMODE, cull);
    RasterSetPixelShader(colorPixel_);
    RasterSetSamplerAddress(0, D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP);
    RasterSetTexture(0, sky.SkyColorTexture.Get());
    // A time of 6 gives 0, 18 gives 0.5 and 0 gives -0.25. The other three floats of the register
    // are zero, and the matrix follows in registers 1 to 4.
    float vertex[6 * 4] = {(sky.SkyTimeofDay - 6.0f) / 24.0f};
    std::copy(dome.begin(), dome.end(), vertex + 4);
    RasterSetVertexShader(colorVertex_);
    RasterSetVertexShaderConstantF(0, vertex, 5);
    const auto& sun = sky.SkySunDrawColor;
    // Four registers: the sun's direction, its colour scaled by its own fourth component, the
    // cloud opacity, and the scroll with a quarter of the cloud stretch.
    const float pixel[4 * 4] = {sunDirection[0],
                                sunDirection[1],
                                sunDirection[2],
                                0.0f,
                                sun[0] * sun[3],
                                sun[1] * sun[3],
                                sun[2] * sun[3],
                                3000.0f,
                                sky.SkyCloudOpacity,
                                0.0f,
                                0.0f,
                                0.0f,
                                domeScroll_.u,
                                domeScroll_.v,
                                sky.SkyCloudStretch * 0.25f,
                                0.0f};
    RasterSetPixelShaderConstantF(0, pixel, 4);
    DrawMesh(dome_);

    // With no star alpha the blended draw would add nothing, so it is skipped.
    if (sky.SkyNightStarColor[3] > 0.0f) {
        vertex[0] = 2.0f;
        std::copy(sky.SkyNightStarColor.begin(), sky.SkyNightStarColor.end(), vertex + 4);
        // The colour now fills register 1, which pushes the same dome matrix to registers 2 to 5;
        // hence six registers here against five for the dome.
        std::copy(dome.begin(), dome.end(), vertex + 8);
        RasterSetVertexShaderConstantF(0, vertex, 6);
        EnableSourceAlphaBlend();
        RasterSetPixelShader(Raster().builtIns.pixelShaders[PixelNoTexture]);
        RasterSetVertexShader(starVertex_);
        RasterSetStreamSourceAndFreq(0, stars_, 1);
        RasterDrawPrimitive(D3DPT_POINTLIST, 0, starCount_);
    }

    // Stepped before the opacity test, so the clouds keep drifting while they are invisible.
    cloudScroll_.Advance(sky.SkyCloudDirection, sky.SkyCloudSpeed);
    // Written as a negated comparison so that an opacity that is not a number also skips the
    // clouds.
    if (!(sky.SkyCloudOpacity > 0.0f) || !Drawable(cloudPlane_)) return;
    const std::array<float, 16> clouds =
        ProjectTransform(viewProjection, AroundEye(200000.0f, eye, 750.0f, reflected));
    const float cloud[6 * 4] = {sky.SkyCloudOpacity, 0.0f, 0.0f, 0.0f, cloudScroll_.u, cloudScroll_.v,
                                sky.SkyCloudStretch, 0.0f};
    // Overwrites the star constants: two registers of cloud values, then the cloud plane's own
    // matrix.
    std::copy(cloud, cloud + 8, vertex);
    std::copy(clouds.begin(), clouds.end(), vertex + 8);
    RasterSetVertexShaderConstantF(0, vertex, 6);
    EnableSourceAlphaBlend();
    RasterSetRenderState(D3DRS_CULLMODE, cull);
    RasterSetPixelShader(Raster().builtIns.pixelShaders[PixelSimpleTexture]);
    RasterSetTexture(0, sky.SkyCloudTexture.Get());
    // Both directions wrap here, whereas the dome's texture is clamped in its second direction.
    RasterSetSamplerAddress(0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
    RasterSetVertexShader(cloudVertex_);
    DrawMesh(cloudPlane_);
}
