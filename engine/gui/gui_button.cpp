// The push button: clicks, drawing and the values tied to units.
#include "gui/gui_button.h"

#include "gui/gui_control_script.h"
#include "gui/gui_manager.h"
#include "gui/gui_script_call.h"
#include "gui/gui_span_markup.h"
#include "gui/gui_synchronisers.h"
#include "raster/g_font.h"
#include "raster/g_texture.h"
#include "script/state.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// The 1 Hz flash: lit in the first half of every wall-clock second.
bool FlashLit() {
    // The clock is shared rather than kept per button, so flashing buttons blink in step: 1200 ms
    // leaves 200 and is lit, 1700 ms leaves 700 and is dark.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return ms % 1000 < 500;
}

// The lowest `fraction` of the rectangle, showing the same share of the picture's lower part.
void FractionQuad(GUIRenderList& list, const TextureInfo& piece, const GUIRect& rect, float fraction,
                  int32_t depth, const GUIColor& colour, bool grey) {
    const float f = std::min(fraction, 1.0f);
    const auto l = static_cast<float>(rect.left), t = static_cast<float>(rect.top);
    const auto r = static_cast<float>(rect.right), b = static_cast<float>(rect.bottom);
    const auto& c = piece.corners;
    // Corner 0 is the picture's top left and corner 2 its bottom right. With rows 0 to 64 and f =
    // 0.25, sourceTop is 64 - 64 * 0.25 = 48, so quad and picture both start three quarters of the
    // way down.
    const auto sourceTop = static_cast<float>(c[2].y) - static_cast<float>(c[2].y - c[0].y) * f;
    list.AddTexturedQuad(piece.Texture(), l, b - (b - t) * f, r, b, depth, static_cast<float>(c[0].x),
                         sourceTop, static_cast<float>(c[2].x), static_cast<float>(c[2].y), colour, grey);
}

void WholeQuad(GUIRenderList& list, const TextureInfo& piece, const GUIRect& rect, int32_t depth,
               const GUIColor& colour) {
    list.AddTextureInfoQuad(piece, static_cast<float>(rect.left), static_cast<float>(rect.top),
                            static_cast<float>(rect.right), static_cast<float>(rect.bottom), depth, colour);
}

} // namespace

GUIButton::GUIButton(GUIWindow& window, int32_t horizontal, int32_t vertical, int32_t depthPos, int32_t w,
                     int32_t h, int32_t px, int32_t py, GUIButtonLook look)
    : GUIControl(window, horizontal, vertical, depthPos, w, h, px, py), onPush(std::move(look.onPush)),
      upTexture(look.up), downTexture(look.down), overTexture(look.over), disabledTexture(look.disabled),
      interiorColor(look.interiorColor), textColor(look.textColor), textAlignment(look.textAlignment),
      font(look.font), enabled(look.enabled) {
    backGroundTexture.corners = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    // Needs textColor already set, because the markup is parsed with it. Only look.onPush was
    // moved out above, so look.caption is still whole.
    SetCaption(look.caption);
}

void GUIButton::SetCaption(const std::string& markedUp) {
    caption_.clear();
    captionColours_.clear();
    // Named spans are parsed but dropped; a button keeps the plain text and its colours. The
    // colours are fixed here, so a later change of textColor reaches only the caption's opacity
    // and shadow until SetCaption runs again.
    GUINamedSpans names;
    ParseSpanMarkup(markedUp, GUIFontColour(textColor), caption_, captionColours_, names);
}

void GUIButton::PushToScript(LuaState& state) {
    // The value carries the class tag and the control's ID, not a pointer to the button.
    state.Push(LuaValue{gui_class_tags.button, Id()});
}

void GUIButton::OnMouseOver(LuaState& state, int32_t px, int32_t py) {
    if (enabled) GUIControl::OnMouseOver(state, px, py);
}

void GUIButton::OnMouseNotOver(LuaState& state) {
    if (enabled) GUIControl::OnMouseNotOver(state);
}

// A push takes two events inside the button: a down code sets pressed_, and a later code that is
// not a down one runs OnPush, toggles stuckDown if the button sticks, and clears pressed_.
void GUIButton::OnMouseClick(LuaState& state, const GUIMouseEvent& event) {
    // Any greying above zero blocks clicks, not only a full one.
    if (!enabled || greyed > 0.0f) return;
    // The unsigned casts reject negative positions with the same test: -1 becomes 4294967295,
    // which is not below any width. An event outside also cancels a press begun inside.
    if (static_cast<uint32_t>(event.CurX) >= static_cast<uint32_t>(width) ||
        static_cast<uint32_t>(event.CurY) >= static_cast<uint32_t>(height)) {
        pressed_ = false;
        return;
    }
    if (GUIIsDownCode(event.Type)) {
        pressed_ = true;
        return;
    }
    // A release whose press did not begin on this button is ignored.
    if (!pressed_) return;
    if (!onPush.IsEmpty()) {
        // The handler may close this button, or its window: both only mark it, and the sweep after the
        // routing call destroys it. Looked up again anyway, so the push never finishes on a freed one.
        GUIManager& manager = Manager();
        const uint32_t id = Id();
        // Held as a copy because the script may assign a new OnPush to this button while the old
        // one is running.
        const CLuaObjectRef handler = onPush;
        GUICallHandler(state, handler, "OnPush", [&] {
            PushToScript(state);
            GUIPushClickTable(state, event);
            return 2;
        });
        if (manager.FindControl(id) != this) return;
    }
    // Flipped after the handler, so a script that reads StuckDown inside OnPush sees the state
    // from before this push.
    if (sticksDown) stuckDown = !stuckDown;
    pressed_ = false;
}

void GUIButton::SimulateClick(LuaState& state, int32_t type, bool outside, bool shift, bool control) {
    if (!enabled) return;
    GUIMouseEvent event;
    // One call makes one event, so a full push needs a down call and then an up call. A 101-wide
    // button is hit at x = 50.
    event.LeftDownX = event.RightDownX = event.MiddleDownX = event.CurX = width / 2;
    event.LeftDownY = event.RightDownY = event.MiddleDownY = event.CurY = height / 2;
    // Position -1 fails the bounds test in OnMouseClick, so an outside event only cancels a press.
    if (outside) event.CurX = event.CurY = -1;
    event.Type = type;
    event.ShiftDown = shift;
    event.ControlDown = control;
    OnMouseClick(state, event);
}

void GUIButton::RefreshLinks(GUIGeneric_Syncronizer& generic, GUIPortrait_Syncronizer&) {
    // An untied value stays as scripts set it; a tied one is overwritten at each refresh.
    if (!greyedPropertyTiedTo.empty()) greyed = generic.Synchronize(unitLinkedTo, greyedPropertyTiedTo);
    if (!greenedPropertyTiedTo.empty()) greened = generic.Synchronize(unitLinkedTo, greenedPropertyTiedTo);
}

// The first matching state wins: disabled, then held or stuck down, then hovered, then up. A
// greyed button shows no hover picture.
const TextureInfo& GUIButton::Face() const {
    if (!enabled) return disabledTexture;
    if (pressed_ || stuckDown) return downTexture;
    if (mouseOver && greyed <= 0.0f) return overTexture;
    return upTexture;
}

void GUIButton::DrawBackground(GUIRenderList& list, const GUIRect& button, int32_t depth) const {
    GTexture* texture = backGroundTexture.Texture();
    if (!texture) return;
    // A negative size, the default, means the texture's own size; zero is kept as given.
    const int32_t w = backGroundWidth >= 0 ? backGroundWidth : static_cast<int32_t>(texture->GetWidth());
    const int32_t h = backGroundHeight >= 0 ? backGroundHeight : static_cast<int32_t>(texture->GetHeight());
    const int32_t left = (button.left + button.right) / 2 - w / 2;
    const int32_t top = (button.top + button.bottom) / 2 - h / 2;
    // Clips the centred picture to the button: a 96-wide picture on a button from 100 to 164 would
    // span 84 to 180 and is cut to 100 to 164. The source corners do not change, so the picture is
    // squeezed rather than cropped.
    const GUIRect picture{std::max(left, button.left), std::max(top, button.top),
                          std::min(left + w, button.right), std::min(top + h, button.bottom)};
    if (greyed > 0.0f) FractionQuad(list, backGroundTexture, picture, greyed, depth + 1, interiorColor, true);
    if (greened > 0.0f) {
        // The greened part is drawn at a quarter of the brightness with alpha kept, so a red of
        // 0.8 becomes 0.2.
        const GUIColor dark{interiorColor.r * 0.25f, interiorColor.g * 0.25f, interiorColor.b * 0.25f,
                            interiorColor.a};
        FractionQuad(list, backGroundTexture, picture, greened, depth + 1, dark, false);
    }
    // The fills lie one depth step from this quad, which is left out only when both fractions are
    // full.
    if (greyed < 1.0f || greened < 1.0f) WholeQuad(list, backGroundTexture, picture, depth, interiorColor);
}

void GUIButton::DrawFace(GUIRenderList& list, const GUIRect& button, int32_t depth) const {
    const TextureInfo& face = Face();
    // Without a picture the face is a plain rectangle, with no flash and no fills.
    if (!face.Texture()) {
        list.AddColoredQuad(static_cast<float>(button.left), static_cast<float>(button.top),
                            static_cast<float>(button.right), static_cast<float>(button.bottom), depth + 2,
                            interiorColor);
        return;
    }
    GUIColor colour = interiorColor;
    // The lit half-second doubles the whole tint, alpha included: 0.4 becomes 0.8.
    if (doFlash && FlashLit()) colour = {colour.r * 2, colour.g * 2, colour.b * 2, colour.a * 2};
    if (greyed > 0.0f) FractionQuad(list, face, button, greyed, depth + 2, colour, true);
    if (greened > 0.0f) FractionQuad(list, face, button, greened, depth + 2, colour, true);
    if (greyed < 1.0f || greened < 1.0f) WholeQuad(list, face, button, depth + 2, colour);
}

void GUIButton::DrawCaption(GUIRenderList& list, const GUIRect& button, int32_t depth) const {
    if (caption_.empty() || textColor.a <= 0.0f || !font) return;
    const int32_t textHeight = font->GetTextHeight(caption_);
    const int32_t y = (button.top + button.bottom - textHeight) / 2;
    int32_t x = button.right;
    if (textAlignment == 0) x = button.left;
    // A 40-wide caption on a button from 100 to 200 starts at (100 + 200 - 40) / 2 = 130.
    if (textAlignment == 2) x = (button.left + button.right - font->GetTextWidth(caption_)) / 2;
    if (shadowText) {
        // Only blue is divided by three: a dark text gets a white shadow, a light one a black shadow.
        const float shade = textColor.r + textColor.g + textColor.b / 3.0f < 0.5f ? 1.0f : 0.0f;
        // The shadow sits one pixel right and down, one depth step before the caption itself, and
        // fades with the same alpha.
        list.AddText(font, caption_, static_cast<float>(x + 1), static_cast<float>(y + 1), depth + 3,
                     {shade, shade, shade, textColor.a});
    }
    list.AddColouredText(font, caption_, static_cast<float>(x), static_cast<float>(y), depth + 4,
                         captionColours_, textColor.a);
}

void GUIButton::Render(GUIRenderList& list, int32_t left, int32_t top, int32_t depth, bool) {
    const GUIRect button{left, top, left + width, top + height};
    // A zero interior alpha hides background and face, but the caption is still drawn. The layers
    // take depth to depth + 4: background, its fills, face, shadow, caption.
    if (interiorColor.a > 0.0f) {
        DrawBackground(list, button, depth);
        DrawFace(list, button, depth);
    }
    DrawCaption(list, button, depth);
}
