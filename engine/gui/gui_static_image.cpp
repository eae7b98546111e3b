// The static image: drawing, turned hit tests, clicks, texel reads, script members and its creating
// window method.
#include "gui/gui_static_image.h"

#include "bindings/script_binding_helpers.h"
#include "gui/gui_coordinates.h"
#include "gui/gui_manager.h"
#include "gui/gui_script_call.h"
#include "gui/gui_script_types.h"
#include "raster/g_texture.h"
#include "script/state.h"

#include <cmath>

namespace {

// Draws a picture or a plain rectangle, turns mouse points back into the picture's own frame and
// offers the image to scripts. For a turning image, HitTest rewrites the event's points into
// picture coordinates, and OnMouseClick expects them in that form when it tests the bounds and
// builds the click table. Render and HitTest must use the same angle and the same centre, or
// clicks would miss what is drawn.
constexpr float RadiansPerDegree = 3.14159265358979f / 180.0f;

// Inside a picture of that size: negative positions compare as large unsigned values.
bool InsidePicture(int32_t x, int32_t y, int32_t width, int32_t height) {
    return static_cast<uint32_t>(x) < static_cast<uint32_t>(width) &&
           static_cast<uint32_t>(y) < static_cast<uint32_t>(height);
}

// The tag is checked before the ID is looked up. A missing control and one of another class both
// end as a null cast and raise the same error, which must not return because the image is
// dereferenced below. The count is one higher on the stack because the image itself is value 1.
GUIStaticImage& ImageSelf(LuaState& state, int count) {
    if (state.Type(1) != gui_class_tags.staticImage) state.SelfTypeError("GUIStaticImage");
    auto* image = dynamic_cast<GUIStaticImage*>(GUIFindControl(GUIValueId(state, 1)));
    if (!image) state.RaiseError("Attempt to access already destroyed GUIStaticImage");
    state.CheckArgCount(count + 1, count);
    return *image;
}

// image:GetPixel(x, y): four numbers from 0 to 1, or nothing where the texel cannot be read.
int GetPixel(LuaState* state) {
    GUIStaticImage& image = ImageSelf(*state, 2);
    const int32_t x = LuaCheckInteger(*state, 1, 1), y = LuaCheckInteger(*state, 2, 2);
    GTexture* texture = image.texture.Texture();
    if (!texture || !texture->base) return 0;
    // Negative positions become large unsigned ones, which lie outside every image.
    const GTexelColor texel = texture->GetPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    // Written as a negated test so that a channel that is not a number is refused along with
    // negative ones.
    if (!(texel.red >= 0.0f && texel.green >= 0.0f && texel.blue >= 0.0f && texel.alpha >= 0.0f)) return 0;
    for (const float channel : {texel.red, texel.green, texel.blue, texel.alpha})
        state->PushNumber(channel);
    return 4;
}

} // namespace

// A nonzero angle makes the image turn even when the flag is false. With false and 0 it stays on
// the unturned path for good, whatever Spin is set to later.
GUIStaticImage::GUIStaticImage(GUIWindow& window, const GUIPlacement& p, const TextureInfo& picture,
                               const GUIColor& tint, bool spins, float angle)
    : GUIControl(window, p.horizontalAlign, p.verticalAlign, p.depthPos, p.width, p.height, p.x, p.y),
      texture(picture), colour(tint), spinning(spins || angle != 0.0f), spin(angle) {}

bool GUIStaticImage::HitTest(int32_t controlX, int32_t controlY, int32_t pointX, int32_t pointY,
                             GUIMouseEvent& event, const GUIRect& clip) {
    if (!spinning) return GUIControl::HitTest(controlX, controlY, pointX, pointY, event, clip);
    // Turning by the negative angle undoes the drawing's rotation. For a 100 by 40 picture at
    // (200, 200) turned 90 degrees, the point (200, 230) is 30 below the centre and becomes (30 +
    // 50, 0 + 20) = (80, 20).
    const float a = -spin * RadiansPerDegree;
    const float c = std::cos(a), s = std::sin(a);
    const int32_t hw = width / 2, hh = height / 2;
    // Truncated before the half size is added, then held to the coordinate limit, so no mouse
    // position, however far away, overflows.
    auto unturn = [&](int32_t& x, int32_t& y) {
        const float dx = static_cast<float>(x) - static_cast<float>(controlX);
        const float dy = static_cast<float>(y) - static_cast<float>(controlY);
        x = GUIClampCoordinate(std::trunc(static_cast<double>(dx * c - dy * s)) + hw);
        y = GUIClampCoordinate(std::trunc(static_cast<double>(dy * c + dx * s)) + hh);
    };
    unturn(event.CurX, event.CurY);
    unturn(event.LeftDownX, event.LeftDownY);
    unturn(event.RightDownX, event.RightDownY);
    unturn(event.MiddleDownX, event.MiddleDownY);
    // The clip is tested with the point as passed in, since the event now holds picture
    // coordinates. The event stays rewritten even when the answer is false.
    return InsidePicture(event.CurX, event.CurY, width, height) && clip.Holds(pointX, pointY) &&
           !onClick.IsEmpty();
}

void GUIStaticImage::Render(GUIRenderList& list, int32_t left, int32_t top, int32_t depth, bool) {
    const float l = static_cast<float>(left), t = static_cast<float>(top);
    if (!spinning) {
        const float r = static_cast<float>(left + width), b = static_cast<float>(top + height);
        if (texture.Texture())
            list.AddTextureInfoQuad(texture, l, t, r, b, depth, colour);
        else
            list.AddColoredQuad(l, t, r, b, depth, colour);
        return;
    }
    // Unlike an unturned image, a turning one without a texture draws nothing.
    if (!texture.Texture()) return;
    // An angle that is no number draws the picture unturned rather than at undefined corners.
    const float a = std::isfinite(spin) ? spin * RadiansPerDegree : 0.0f;
    const float c = std::cos(a), s = std::sin(a);
    const float hw = static_cast<float>(width) * 0.5f, hh = static_cast<float>(height) * 0.5f;
    const std::array<RasterPoint2, 4> unturned{{{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}}};
    std::array<RasterPoint2, 4> corners;
    // The placement point is the centre here, not the top left corner. With the 100 by 40 picture
    // at (200, 200) and 90 degrees, the top left corner (-50, -20) lands at (220, 150).
    for (size_t i = 0; i < 4; ++i) {
        const float x = unturned[i].x, y = unturned[i].y;
        corners[i] = {l + x * c - y * s, t + x * s + y * c};
    }
    list.AddTextureInfoQuadCorners(texture, depth, colour, corners);
}

void GUIStaticImage::OnMouseClick(LuaState& state, const GUIMouseEvent& event) {
    if (!InsidePicture(event.CurX, event.CurY, width, height) || onClick.IsEmpty()) return;
    GUICallHandler(state, onClick, "OnClick", [&] {
        PushToScript(state);
        GUIPushClickTable(state, event);
        return 2;
    });
}

void GUIStaticImage::PushToScript(LuaState& state) {
    state.Push(LuaValue{gui_class_tags.staticImage, Id()});
}

// Without a texture both sizes read as 1. An unknown key answers false and pushes nothing, so the
// caller can try other members.
bool GUIStaticImage::GetOwnMember(LuaState& state, const char* key) {
    GTexture* picture = texture.Texture();
    if (GUIKeyIs(key, "TextureWidth"))
        return state.PushNumber(picture ? static_cast<float>(picture->GetWidth()) : 1.0f), true;
    if (GUIKeyIs(key, "TextureHeight"))
        return state.PushNumber(picture ? static_cast<float>(picture->GetHeight()) : 1.0f), true;
    if (GUIKeyIs(key, "Spin")) return state.PushNumber(spin), true;
    if (GUIKeyIs(key, "OnClick")) return state.PushObject(onClick), true;
    if (GUIKeyIs(key, "GetPixel")) return state.PushCFunction(&GetPixel), true;
    return false;
}

bool GUIStaticImage::SetOwnMember(LuaState& state, const char* key) {
    if (GUIKeyIs(key, "Texture")) {
        ReadTextureInfo(state, 3, texture);
    } else if (GUIKeyIs(key, "Spin")) {
        // Anything but a number resets the angle to 0.
        spin = state.IsNumber(3) ? state.ToNumber(3) : 0.0f;
    } else if (GUIKeyIs(key, "OnClick")) {
        // Nil empties the reference, which stops clicks and makes a turning image impossible to
        // hit.
        onClick = state.IsNil(3) ? CLuaObjectRef() : state.MakeRef(3);
    } else {
        return false;
    }
    return true;
}

int LuaGUIWindowCreateStaticImage(LuaState* state) {
    GUIWindow& window = GUICheckWindowArg(*state, 14);
    const GUIPlacement placement = GUICheckPlacement(*state, 7);
    // The window is stack value 1, so the texture, argument 8, sits at index 9; the error names
    // the argument as the script counts it.
    if (!state->IsTable(9)) state->ArgTypeError(8, 8, "Table");
    const GUIColor colour = GUICheckColour(*state, 9);
    const bool spinning = LuaCheckBoolean(*state, 13, 13);
    const float spin = LuaCheckNumber(*state, 14, 14);
    TextureInfo picture;
    ReadTextureInfo(*state, 9, picture);
    return GUIAddControlAndPush(
        *state, window, std::make_unique<GUIStaticImage>(window, placement, picture, colour, spinning, spin));
}
