// GUIStaticText: a label: text with span markup in one font and colour, on one line or wrapped to the
// control's width, with an optional drop shadow. It takes no input.
#pragma once

#include "gui/gui_control.h"
#include "gui/gui_render_list.h"
#include "gui/gui_span_markup.h"

#include <string>
#include <utility>
#include <vector>

class GFont;

class GUIStaticText : public GUIControl {
public:
    // The height starts at 0; the text is laid out at once.
    GUIStaticText(GUIWindow& window, int32_t horizontalAlign, int32_t verticalAlign, int32_t depthPos,
                  int32_t width, int32_t x, int32_t y, const std::string& text, const GUIColor& colour,
                  GFont& font);

    void Render(GUIRenderList& list, int32_t screenX, int32_t screenY, int32_t depth, bool focused) override;
    void PushToScript(LuaState& state) override;
    bool GetOwnMember(LuaState& state, const char* key) override;
    bool SetOwnMember(LuaState& state, const char* key) override;

    // Lays the marked-up text out anew with the colour's r, g, b as its base colour; while Wrap is set
    // the lines and the height follow the width.
    void SetText(const std::string& markedUp);
    const std::string& DisplayText() const { return display_; }
    const std::vector<std::pair<int32_t, int32_t>>& Lines() const { return lines_; }

    GUIColor colour;
    bool wrap = true;

private:
    // White behind dark text, black behind light text, in the colour's alpha.
    GUIColor ShadowColour() const;

    GFont& font_;
    std::string display_;
    GUIColorMap colours_;
    GUINamedSpans spans_;
    // Code-point (start, end) of each wrapped line; filled only while Wrap is set.
    std::vector<std::pair<int32_t, int32_t>> lines_;
    // The one-colour map of the wrapped shadow, kept so drawing builds none per frame.
    GUIColorMap shadowColours_;
};

// window:CreateStaticText(x, y, horizontal, vertical, depth, width, text, r, g, b, a, font).
int LuaGUIWindowCreateStaticText(LuaState* state);
