// GUIScrollBar: the vertical scroll bar that lists and multi-line edits embed. It holds only its visual
// state; the owner passes the geometry and three fractions of its content on every call (visible =
// visible lines / total, scroll = first visible line / total, last = (total - visible) / total), turns
// the results into scrolling and handles the thumb drag itself.
#pragma once

#include "gui/gui_mouse_event.h"
#include "gui/gui_render_list.h"

#include <cstdint>

// The bar's width in pixels.
constexpr int32_t GUIScrollBarWidth = 16;

// The thumb of a bar from top to bottom: no track (and no thumb) when the track length is 0 or less.
struct GUIScrollThumb {
    int32_t track = 0;
    int32_t top = 0;
    int32_t length = 0;
};
GUIScrollThumb GUIScrollThumbGeometry(int32_t top, int32_t bottom, float visible, float scroll, float last);

struct GUIScrollClick {
    bool handled = false;
    bool upClicked = false;
    bool downClicked = false;
};

struct GUIScrollBar {
    // Queues the bar from (x, top) to (x + 16, top + height); nothing without the scroll-bar art.
    void Draw(GUIRenderList& list, int32_t depth, int32_t height, float visible, float scroll, float last,
              int32_t x, int32_t top) const;
    // The event in the bar's coordinates; only the left button counts.
    GUIScrollClick Click(const GUIMouseEvent& event, int32_t height, float visible, float scroll, float last);
    // Refreshes the hover flags; true when (x, y), in the bar's coordinates, lies on the bar.
    bool MouseOver(int32_t height, float last, int32_t x, int32_t y, float visible, float scroll);
    void ClearHover() { upHover = downHover = thumbHover = false; }

    bool upHover = false;
    bool downHover = false;
    bool thumbHover = false;
    bool upPressed = false;
    bool downPressed = false;
    bool dragging = false;
    int32_t dragStart = 0;       // thumb top - 17 when the drag began
    int32_t dragAccumulated = 0; // vertical movement since, summed by the owner
    GUIColor tint;
};
