// The scroll bar's geometry, drawing and hit tests.
#include "gui/gui_scroll_bar.h"

#include "stx/number_cast.h"

#include <algorithm>

namespace {

// Works out where a scroll bar's thumb lies, queues the bar's quads and turns mouse events into
// pressed, dragging and hover flags. Drawing, clicking and hovering all take the thumb from
// GUIScrollThumbGeometry, so what is drawn and what can be hit agree as long as the owner passes
// the same height and fractions. Draw only reads the flags that Click and MouseOver set.
constexpr int32_t ArrowHeight = 17;

// Art columns of the scroll-bar texture.
constexpr float NormalColumn = 0.0f;
constexpr float HoverColumn = 16.0f;
constexpr float PressedColumn = 32.0f;
constexpr float TrackColumn = 48.0f;

float StateColumn(bool pressed, bool hover) {
    return pressed ? PressedColumn : hover ? HoverColumn : NormalColumn;
}

// A double-click event counts as a release, so it also triggers an arrow and ends a press or drag.
bool IsLeftUp(int32_t type) {
    return type == GUILeftUp || type == GUILeftDouble;
}

} // namespace

GUIScrollThumb GUIScrollThumbGeometry(int32_t top, int32_t bottom, float visible, float scroll, float last) {
    GUIScrollThumb thumb;
    thumb.track = bottom - top - 2 * ArrowHeight;
    if (thumb.track <= 0) return thumb;
    const auto track = static_cast<float>(thumb.track);
    thumb.length = std::max(stx::saturate_cast<int32_t>(track * visible), 6);
    const int32_t lowest = bottom - thumb.length - ArrowHeight;
    // The minimum length of 6 can exceed the thumb's proportional share, so the top is capped to
    // keep the thumb off the lower arrow.
    thumb.top = scroll >= last
                    ? lowest
                    : std::min(lowest, stx::saturate_cast<int32_t>(track * scroll) + top + ArrowHeight);
    return thumb;
}

void GUIScrollBar::Draw(GUIRenderList& list, int32_t depth, int32_t height, float visible, float scroll,
                        float last, int32_t x, int32_t top) const {
    GTexture* art = list.DefaultTexture(GUIScrollBarTexture);
    if (!art) return;
    const int32_t bottom = top + height;
    const auto l = static_cast<float>(x), r = static_cast<float>(x + GUIScrollBarWidth);
    auto quad = [&](float t, float b, int32_t d, float column, float sourceTop, float sourceBottom) {
        list.AddTexturedQuad(art, l, t, r, b, d, column, sourceTop, column + 16.0f, sourceBottom, tint,
                             false);
    };
    const GUIScrollThumb thumb = GUIScrollThumbGeometry(top, bottom, visible, scroll, last);
    if (thumb.track > 0)
        quad(static_cast<float>(top + 16), static_cast<float>(bottom - 16), depth, TrackColumn, 0.0f,
             static_cast<float>(thumb.track));
    quad(static_cast<float>(top), static_cast<float>(top + ArrowHeight), depth + 1,
         StateColumn(upPressed, upHover), 0.0f, 17.0f);
    quad(static_cast<float>(bottom - ArrowHeight), static_cast<float>(bottom), depth + 1,
         StateColumn(downPressed, downHover), 47.0f, 64.0f);
    if (thumb.track <= 0) return;
    const float column = StateColumn(dragging, thumbHover);
    const int32_t t = thumb.top, len = thumb.length;
    // The thumb is two 3-pixel caps, a stretched body and an 8-pixel grip. One of 25 pixels at 42
    // has caps at 42 to 45 and 64 to 67, and its grip at 50 to 58.
    quad(static_cast<float>(t), static_cast<float>(t + 3), depth + 1, column, 17.0f, 20.0f);
    quad(static_cast<float>(t + len - 3), static_cast<float>(t + len), depth + 1, column, 44.0f, 47.0f);
    if (len > 6)
        quad(static_cast<float>(t + 3), static_cast<float>(t + len - 3), depth + 1, column, 20.0f, 33.0f);
    if (len >= 12) {
        const int32_t c = t + len / 2;
        quad(static_cast<float>(c - 4), static_cast<float>(c + 4), depth + 1, column, 33.0f, 41.0f);
    }
}

GUIScrollClick GUIScrollBar::Click(const GUIMouseEvent& event, int32_t height, float visible, float scroll,
                                   float last) {
    GUIScrollClick result;
    const int32_t x = event.CurX, y = event.CurY;
    const bool inColumn = x >= 0 && x < GUIScrollBarWidth;
    const bool down = event.Type == GUILeftDown, up = IsLeftUp(event.Type);
    if (inColumn && y >= 0 && y < ArrowHeight) {
        result.handled = true;
        if (down) upPressed = true;
        if (up) result.upClicked = true;
    }
    if (inColumn && y >= height - ArrowHeight && y < height) {
        result.handled = true;
        if (down) downPressed = true;
        if (up) result.downClicked = true;
    }
    const GUIScrollThumb thumb = GUIScrollThumbGeometry(0, height, visible, scroll, last);
    if (thumb.track > 0 && inColumn && y >= thumb.top && y < thumb.top + thumb.length) {
        result.handled = true;
        if (down) {
            dragging = true;
            // The thumb's offset within the track: 25 for a thumb at 42.
            dragStart = thumb.top - ArrowHeight;
            dragAccumulated = 0;
        }
    }
    // Runs wherever the release happened, so letting go beside the bar still ends a drag.
    if (up) upPressed = downPressed = dragging = false;
    return result;
}

// Here last comes second, unlike in Draw and Click; numbers convert silently, so a call in their
// order would still compile.
bool GUIScrollBar::MouseOver(int32_t height, float last, int32_t x, int32_t y, float visible, float scroll) {
    ClearHover();
    if (x < 0 || x >= GUIScrollBarWidth || y < 0 || y >= height) return false;
    upHover = y < ArrowHeight;
    downHover = y >= height - ArrowHeight;
    const GUIScrollThumb thumb = GUIScrollThumbGeometry(0, height, visible, scroll, last);
    if (thumb.track > 0) thumbHover = y >= thumb.top && y < thumb.top + thumb.length;
    return true;
}
