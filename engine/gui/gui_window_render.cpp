// GUIWindow::Render: the interior (a colour, a tiled or a stretched picture), the eight-piece frame and
// the visible controls, as draw commands at the window's depths.
#include "gui/gui_control.h"
#include "gui/gui_manager.h"
#include "gui/gui_window.h"

#include <algorithm>

namespace {

GUIColor Faded(const GUIColor& colour, float factor) {
    return {colour.r, colour.g, colour.b, colour.a * factor};
}

// The tiles of `step` pixels laid from `from` toward `to` that reach into the screen's 0 .. `screen`:
// the first one's start, and the end before which the last one starts. Tiles wholly off screen are
// left out, so a window far larger than the screen queues no more tiles than the screen holds.
struct TileRun {
    int32_t start;
    int32_t end;
};
TileRun OnScreenTiles(int32_t from, int32_t to, int32_t step, int32_t screen) {
    const int32_t skipped = from < 0 ? -from / step : 0;
    return {from + skipped * step, std::min(to, screen)};
}

// Tiles a piece over the rectangle from its top-left corner, the last row and column cut to the
// rectangle and showing only the matching part of the picture. A piece of no width or height is
// skipped: it would never cover anything.
void Tile(GUIRenderList& list, const TextureInfo& piece, const GUIRect& rect, int32_t depth,
          const GUIColor& colour) {
    const GUISize size = piece.GetSize();
    if (size.width <= 0 || size.height <= 0) return;
    const GUIPoint origin = piece.corners[0];
    const TileRun rows = OnScreenTiles(rect.top, rect.bottom, size.height, list.ScreenHeight());
    const TileRun columns = OnScreenTiles(rect.left, rect.right, size.width, list.ScreenWidth());
    for (int32_t top = rows.start; top < rows.end; top += size.height) {
        const int32_t h = std::min(size.height, rect.bottom - top);
        for (int32_t left = columns.start; left < columns.end; left += size.width) {
            const int32_t w = std::min(size.width, rect.right - left);
            list.AddTexturedQuad(piece.Texture(), static_cast<float>(left), static_cast<float>(top),
                                 static_cast<float>(left + w), static_cast<float>(top + h), depth,
                                 static_cast<float>(origin.x), static_cast<float>(origin.y),
                                 static_cast<float>(origin.x + w), static_cast<float>(origin.y + h), colour,
                                 false);
        }
    }
}

// A vertical edge: tiles of the piece's height down the column, each showing the piece's full width.
void VerticalEdge(GUIRenderList& list, const TextureInfo& piece, int32_t left, int32_t top, int32_t bottom,
                  int32_t depth, const GUIColor& colour) {
    const GUISize size = piece.GetSize();
    if (!piece.Texture() || size.width <= 0 || size.height <= 0) return;
    const GUIPoint first = piece.corners[0], third = piece.corners[2];
    const TileRun run = OnScreenTiles(top, bottom, size.height, list.ScreenHeight());
    for (int32_t y = run.start; y < run.end; y += size.height) {
        const int32_t h = std::min(size.height, bottom - y);
        list.AddTexturedQuad(piece.Texture(), static_cast<float>(left), static_cast<float>(y),
                             static_cast<float>(left + size.width), static_cast<float>(y + h), depth,
                             static_cast<float>(first.x), static_cast<float>(first.y),
                             static_cast<float>(third.x), static_cast<float>(first.y + h), colour, false);
    }
}

// A horizontal edge: tiles of the piece's width along the row, each showing the piece's full height.
void HorizontalEdge(GUIRenderList& list, const TextureInfo& piece, int32_t top, int32_t left, int32_t right,
                    int32_t depth, const GUIColor& colour) {
    const GUISize size = piece.GetSize();
    if (!piece.Texture() || size.width <= 0 || size.height <= 0) return;
    const GUIPoint first = piece.corners[0], third = piece.corners[2];
    const TileRun run = OnScreenTiles(left, right, size.width, list.ScreenWidth());
    for (int32_t x = run.start; x < run.end; x += size.width) {
        const int32_t w = std::min(size.width, right - x);
        list.AddTexturedQuad(piece.Texture(), static_cast<float>(x), static_cast<float>(top),
                             static_cast<float>(x + w), static_cast<float>(top + size.height), depth,
                             static_cast<float>(first.x), static_cast<float>(first.y),
                             static_cast<float>(first.x + w), static_cast<float>(third.y), colour, false);
    }
}

void Corner(GUIRenderList& list, const TextureInfo& piece, int32_t left, int32_t top, int32_t depth,
            const GUIColor& colour) {
    const GUISize size = piece.GetSize();
    list.AddTextureInfoQuad(piece, static_cast<float>(left), static_cast<float>(top),
                            static_cast<float>(left + size.width), static_cast<float>(top + size.height),
                            depth, colour);
}

} // namespace

void GUIWindow::DrawFrame(GUIRenderList& list, const GUIRect& rect, float alpha) const {
    const GUIColor colour = Faded(borderColor, alpha);
    const GUISize left = frame[GUILeftEdge].GetSize(), top = frame[GUITopEdge].GetSize();
    const GUISize right = frame[GUIRightEdge].GetSize(), bottom = frame[GUIBottomEdge].GetSize();
    VerticalEdge(list, frame[GUILeftEdge], rect.left - left.width, rect.top, rect.bottom, depth + 1, colour);
    VerticalEdge(list, frame[GUIRightEdge], rect.right, rect.top, rect.bottom, depth + 1, colour);
    HorizontalEdge(list, frame[GUITopEdge], rect.top - top.height, rect.left, rect.right, depth + 1, colour);
    HorizontalEdge(list, frame[GUIBottomEdge], rect.bottom, rect.left, rect.right, depth + 1, colour);
    const GUISize tr = frame[GUITopRightCorner].GetSize();
    const GUISize bl = frame[GUIBottomLeftCorner].GetSize(), br = frame[GUIBottomRightCorner].GetSize();
    Corner(list, frame[GUITopLeftCorner], rect.left - left.width, rect.top - top.height, depth + 2, colour);
    Corner(list, frame[GUITopRightCorner], rect.right + right.width - tr.width, rect.top - top.height,
           depth + 2, colour);
    Corner(list, frame[GUIBottomLeftCorner], rect.left - left.width, rect.bottom + bottom.height - bl.height,
           depth + 2, colour);
    Corner(list, frame[GUIBottomRightCorner], rect.right + right.width - br.width,
           rect.bottom + bottom.height - br.height, depth + 2, colour);
}

void GUIWindow::Render(GUIRenderList& list) const {
    if (!visible || !OnScreen()) return;
    const GUIRect rect = ScreenRect();
    const float alpha = AlphaFactor();
    if (interiorColor.a > 0.0f) {
        const GUIColor colour = Faded(interiorColor, alpha);
        if (!interior.Texture())
            list.AddColoredQuad(static_cast<float>(rect.left), static_cast<float>(rect.top),
                                static_cast<float>(rect.right), static_cast<float>(rect.bottom), depth,
                                colour);
        else if (!stretchInterior)
            Tile(list, interior, rect, depth, colour);
        else
            list.AddTextureInfoQuad(interior, static_cast<float>(rect.left), static_cast<float>(rect.top),
                                    static_cast<float>(rect.right), static_cast<float>(rect.bottom), depth,
                                    colour);
    }
    if (borderColor.a > 0.0f) DrawFrame(list, rect, alpha);
    for (const Entry& entry : controls_) {
        GUIControl& control = *entry.control;
        if (!control.visible) continue;
        const auto [ox, oy] = ControlOrigin(control);
        control.Render(list, ox, oy, control.depth + 1 + depth, control.focused && focused);
    }
}
