// ParseSpanMarkup: the small markup of GUI texts. A span tag with a colour attribute colours its
// content, one with a name attribute names it:  <span color='ff0000'>Fire</span>,
// <span name='help'>this</span>. Spans do not nest; anything that is no well-formed tag is shown as
// text, and a malformed tag drops the rest of the text.
#pragma once

#include "gui/gui_render_list.h"

#include <cstdint>
#include <map>
#include <string>

struct SpanRange {
    int32_t end = 0; // the position just after the span's last character
    std::string name;
};
// Start position -> the named span from there.
using GUISpanMap = std::map<int32_t, SpanRange>;

// Appends the source's display text to `display` and adds the colour changes and named spans, at
// code-point positions of the whole display text, so several sources may share one text and maps. An
// empty colour map first gets the default at 0.
void ParseSpanMarkup(const std::string& source, const GFontColor& defaultColour, std::string& display,
                     GUIColorMap& colours, GUISpanMap& spans);
