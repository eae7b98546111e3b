// Portraits in the GUI pass: a mesh drawn as a small 3D view inside its pixel rectangle, with the
// mesh's own portrait camera, lit by the player's colour and the portrait light colours.
#include "gui/gui_render_list.h"

#include "raster/g_animation.h"
#include "raster/g_index_buffer.h"
#include "raster/g_mesh.h"
#include "raster/g_vertex_buffer.h"
#include "raster/raster_built_ins.h"
#include "raster/raster_draw.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_state.h"
#include "raster/raster_state_cache.h"
#include "stx/math_vector.h"
#include "stx/number_cast.h"

#include <algorithm>
#include <cmath>

namespace {

// Near plane 8, far plane 1000: the depth row's scale is 1000 / 992.
constexpr float DepthScale = 1.0080645f;
// Taken off the distance before scaling: a point 8 ahead gets depth 0, and one 1000 ahead gets 992
// x 1.0080645 = 1000, which is 1 after the divide by its distance.
constexpr float NearPlane = 8.0f;

// Adds one shader register of four floats. The offset is scaled along with the axis, so callers
// pass it as a plain distance in model units.
void AppendRow(std::vector<float>& rows, float scale, const Vector3& axis, float offset) {
    rows.insert(rows.end(), {scale * axis.x, scale * axis.y, scale * axis.z, scale * offset});
}

} // namespace

// Draws in a fixed order: viewport and depth clear, camera rows, render states and textures, light
// constants, bones, then the mesh. A portrait without a usable mesh skips the middle but still has
// its depth written and the full viewport restored.
void GUIRenderList::DrawPortrait(const GUIRenderCommand& command,
                                 const std::vector<std::array<float, 3>>& playerColours,
                                 const std::array<float, 3>& ambient, const std::array<float, 3>& sun,
                                 float time) {
    const auto [left, top, right, bottom] = command.pixelRect;
    const int32_t width = right - left, height = bottom - top;
    // Leaves before any state is touched, so there is nothing to restore. A negative corner would
    // turn into a huge value in the unsigned viewport fields, so a portrait that starts left of or
    // above the screen is not drawn at all.
    if (width <= 0 || height <= 0 || left < 0 || top < 0) return;
    RasterSetViewport(static_cast<DWORD>(left), static_cast<DWORD>(top), static_cast<DWORD>(width),
                      static_cast<DWORD>(height));
    // Resets depth to the far end so that GUI depth already in the rectangle cannot hide parts of
    // the model.
    RasterClearDepthStencil(0, 1.0f);
    GMesh* mesh = command.mesh;
    if (mesh && mesh->indexBuffer && mesh->vertexBuffer) {
        const MeshPortRecord& camera = mesh->port;
        const float half = camera.fieldOfView * 0.017453292f * 0.5f;
        // The cotangent of half the angle: a field of view of 60 degrees gives 1.732, and so a
        // vertical scale of 3.464.
        const float c = std::cos(half) / std::sin(half);
        const Vector3 r = stx::math::normalize(stx::math::cross(camera.up, camera.forward));
        const Vector3& u = camera.up;
        const Vector3& f = camera.forward;
        const Vector3& p = camera.eye;
        // The vector is reused between portraits. Rows left from the last one would push the
        // camera out of the first four registers.
        portraitConstants_.clear();
        // Height over width keeps the model's proportions: in a box 100 wide and 200 high the
        // horizontal scale doubles, which makes up for the narrower viewport. The vertical extent
        // shown depends on the field of view alone.
        AppendRow(portraitConstants_, 2.0f * c * static_cast<float>(height) / static_cast<float>(width), r,
                  -stx::math::dot(r, p));
        AppendRow(portraitConstants_, 2.0f * c, u, -stx::math::dot(u, p));
        AppendRow(portraitConstants_, DepthScale, f, -NearPlane - stx::math::dot(f, p));
        // The fourth row gives the distance along the view direction, by which the hardware
        // divides the other three.
        AppendRow(portraitConstants_, 1.0f, f, -stx::math::dot(f, p));

        RasterEnableZBuffer();
        RasterSetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        RasterSetSamplerAddress(0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
        RasterSetSamplerAddress(1, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
        RasterDisableAlphaBlend();
        // A level of 1 gives a reference of 127 and 2 gives 254; 3 would give 381 and is held to
        // 255.
        RasterEnableAlphaTest(static_cast<DWORD>(
            std::clamp(stx::saturate_cast<int32_t>(command.alphaTestLevel * 127.0f), 0, 255)));
        const RasterBuiltIns& builtIns = Raster().builtIns;
        const auto& textures = command.portraitTextures;
        RasterSetTexture(0, textures[0]);
        // A missing player mask is replaced by black and a missing overlay by transparent, so a
        // texture from an earlier draw does not stay bound in those slots.
        RasterSetTexture(1, textures[1] ? textures[1] : builtIns.colorTextures[ColorBlack]);
        RasterSetTexture(2, textures[2] ? textures[2] : builtIns.colorTextures[ColorTransparent]);

        RasterSetPixelShader(portraitPixelShader_);
        const size_t player = static_cast<size_t>(command.playerIndex);
        // The sign is tested as well because a negative index becomes a huge size_t. With three
        // colours, index 3 or -1 gives white.
        const std::array<float, 3> colour = command.playerIndex >= 0 && player < playerColours.size()
                                                ? playerColours[player]
                                                : std::array{1.f, 1.f, 1.f};
        const Vector3 forward = stx::math::normalize(f);
        const float lights[4][4] = {{colour[0], colour[1], colour[2], 1.0f},
                                    {ambient[0], ambient[1], ambient[2], 1.0f},
                                    {sun[0], sun[1], sun[2], 1.0f},
                                    {forward.x, forward.y, forward.z, 0.0f}};
        RasterSetPixelShaderConstantF(0, &lights[0][0], 4);

        GAnimation* animation = command.animation;
        if (animation && animation->boneCount > 0) {
            // GetBoneMatrices writes through a bare pointer, so the vector must have its full size
            // first.
            portraitBones_.resize(animation->boneCount);
            animation->GetBoneMatrices(true, portraitBones_.data(), command.animationSpeed * time);
            // Bones follow the four camera rows at three registers each, so bone n starts at
            // register 4 + 3n; ten bones make 34 registers in all.
            for (const Matrix3x4& bone : portraitBones_)
                for (const auto& row : bone.m)
                    portraitConstants_.insert(portraitConstants_.end(), row, row + 4);
            RasterSetVertexShader(portraitAnimatedShader_);
        } else {
            RasterSetVertexShader(portraitStaticShader_);
        }
        // One upload sends camera and bones together, so every row must be appended before it. The
        // count is in registers of four floats: 4 for a static mesh.
        RasterSetVertexShaderConstantF(0, portraitConstants_.data(),
                                       static_cast<UINT>(portraitConstants_.size() / 4));
        RasterSetIndices(mesh->indexBuffer.get());
        RasterSetStreamSourceAndFreq(0, mesh->vertexBuffer.get(), 1);
        RasterDrawIndexedPrimitive(0, mesh->vertexCount, mesh->triangleCount);
    }
    // Later commands over the portrait are tested against its own depth, not the model's.
    RasterClearDepthStencil(0, command.z);
    // Comes after the depth clear, which needs the portrait's viewport to stay within its
    // rectangle.
    RasterSetFullViewport();
}
