// The static text: layout, drawing, script members and its creating window method.
#include "gui/gui_static_text.h"

#include "bindings/script_binding_helpers.h"
#include "gui/gui_control_creation.h"
#include "gui/gui_script_types.h"
#include "raster/g_font.h"
#include "script/state.h"
#include "stx/utf8.h"

// Lays out marked-up text and draws it, wrapped or as one run, with an optional shadow. SetText
// does the work once per text: it parses the markup into display text and colours, then stores
// line ranges and the height, which Render only reads. The constructor passes a height of 0 to the
// base and calls SetText last, because the layout needs the width, colour and font already in
// place.
GUIStaticText::GUIStaticText(GUIWindow& window, int32_t horizontal, int32_t vertical, int32_t depthPos,
                             int32_t w, int32_t px, int32_t py, const std::string& text,
                             const GUIColor& textColour, GFont& font)
    : GUIControl(window, horizontal, vertical, depthPos, w, 0, px, py), colour(textColour), font_(font) {
    SetText(text);
}

void GUIStaticText::SetText(const std::string& markedUp) {
    // The parser appends to what it is given, and sets the default colour only in an empty map, so
    // the old text's results must go first.
    lines_.clear();
    display_.clear();
    colours_.clear();
    spans_.clear();
    ParseSpanMarkup(markedUp, {colour.r, colour.g, colour.b}, display_, colours_, spans_);
    // Unwrapped text has no line ranges and leaves the height as it was.
    if (!wrap) return;
    const int32_t lineStep = font_.lineHeight + 1;
    // The height grows with each line: with a line height of 12, three lines give 3 * 13 = 39, and
    // an empty text still takes 13.
    height = lineStep;
    const stx::utf8_iterator begin(display_);
    stx::utf8_iterator start = begin;
    for (;;) {
        stx::utf8_iterator end = start;
        font_.FindWrapPoint(display_, width, start, end);
        // Kept as start and end offsets into the display text; Render converts them to a start and
        // a count.
        lines_.emplace_back(start - begin, end - begin);
        if (end.at_end()) return;
        height += lineStep;
        // A line that ends at a line feed ends before it; one that broke at a space keeps the space
        // at the start of the next line. Either way the next line starts past this one's start.
        if (*end == '\n') ++end;
        start = end;
    }
}

// Dark text gets a white shadow, other text a black one, both with the text's alpha. Pure blue
// sums to 0.33 and counts as dark, while a red of 0.5 alone does not.
GUIColor GUIStaticText::ShadowColour() const {
    // Only blue is divided by 3: the shadow rule as the interface art was made for.
    const bool dark = colour.r + colour.g + colour.b / 3.0f < 0.5f;
    const float v = dark ? 1.0f : 0.0f;
    return {v, v, v, colour.a};
}

void GUIStaticText::Render(GUIRenderList& list, int32_t left, int32_t top, int32_t depth, bool) {
    if (display_.empty()) return;
    const float x = static_cast<float>(left), y = static_cast<float>(top);
    const float lineStep = static_cast<float>(font_.lineHeight + 1);
    if (shadowText) {
        const GUIColor shadow = ShadowColour();
        if (wrap) {
            // One entry at 0 colours the whole text, so the shadow ignores the colours of spans.
            shadowColours_[0] = {shadow.r, shadow.g, shadow.b};
            for (size_t i = 0; i < lines_.size(); ++i)
                list.AddTextRange(&font_, display_, lines_[i].first, lines_[i].second - lines_[i].first,
                                  x + 1, y + 1 + static_cast<float>(i) * lineStep, depth, shadowColours_,
                                  shadow.a);
        } else {
            list.AddText(&font_, display_, x + 1, y + 1, depth, shadow);
        }
    }
    if (!wrap) return list.AddColouredText(&font_, display_, x, y, depth + 1, colours_, colour.a);
    for (size_t i = 0; i < lines_.size(); ++i)
        list.AddTextRange(&font_, display_, lines_[i].first, lines_[i].second - lines_[i].first, x,
                          y + static_cast<float>(i) * lineStep, depth + 1, colours_, colour.a);
}

void GUIStaticText::PushToScript(LuaState& state) {
    state.Push(LuaValue{gui_class_tags.staticText, Id()});
}

bool GUIStaticText::GetOwnMember(LuaState& state, const char* key) {
    // Gives the text without its markup, so assigning it back loses the span colours and names.
    if (GUIKeyIs(key, "Text")) return state.PushStdString(display_), true;
    if (GUIKeyIs(key, "Wrap")) return state.PushBoolean(wrap), true;
    return false;
}

bool GUIStaticText::SetOwnMember(LuaState& state, const char* key) {
    if (GUIKeyIs(key, "Text")) {
        // A value that is neither string nor number clears the text.
        SetText(state.IsString(3) || state.IsNumber(3) ? state.ToString(3) : "");
    } else if (GUIKeyIs(key, "Wrap")) {
        wrap = state.ToBoolean(3);
    } else if (GUIKeyIs(key, "Color")) {
        // Wrap and Color are only stored here. Line ranges and the colour map are rebuilt when
        // Text is next set, while the alpha and the shadow follow at the next Render.
        state.GetFourNumbers(colour.r, colour.g, colour.b, colour.a);
    } else {
        return false;
    }
    return true;
}

int LuaGUIWindowCreateStaticText(LuaState* state) {
    GUIWindow& window = GUICheckWindowArg(*state, 12);
    // Six placement values, not seven: there is no height argument, as the layout determines it.
    const GUIPlacement placement = GUICheckPlacement(*state, 6);
    const std::string text = LuaCheckStdString(*state, 7, 7);
    const GUIColor colour = GUICheckColour(*state, 8);
    // The font is argument 12 at stack index 13. A null result must raise, since the font is
    // dereferenced below.
    auto* font = static_cast<GFont*>(const_cast<void*>(LuaToEngineValue(*state, 13, gui_class_tags.font)));
    if (!font) state->ArgTypeError(12, 12, "GUIFont");
    return GUIAddControlAndPush(*state, window,
                                std::make_unique<GUIStaticText>(window, placement.horizontalAlign,
                                                                placement.verticalAlign, placement.depthPos,
                                                                placement.width, placement.x, placement.y,
                                                                text, colour, *font));
}
