// Text span markup: texts that scripts give to GUI controls may colour and name parts of themselves
// with a span tag, <span color='RRGGBB' name='x'>...</span>. ParseSpanMarkup turns such a text into
// the text shown, its colour changes by position and its named ranges; GUIListEntry is one coloured
// line of a list.
//
// Positions count code points of the display text. The parse never rejects a text: at markup it
// cannot read it stops, keeping what it has made so far and dropping the rest of the source.
#pragma once

#include "gui/gui_render_list.h"
#include "script/collector.h"

#include <cstdint>
#include <map>
#include <string>

struct GUISpanRange {
    int32_t end = 0; // just after the span's last character
    std::string name;
};

// Start position -> the named range that begins there.
using GUINamedSpans = std::map<int32_t, GUISpanRange>;

// Appends the display text of `source` to `display` and adds to both maps; positions are positions in
// the whole display text, so several sources can be laid out one after the other into the same maps.
// An empty colour map first gets the default colour at 0.
void ParseSpanMarkup(const std::string& source, const GFontColor& defaultColour, std::string& display,
                     GUIColorMap& colours, GUINamedSpans& spans);
// The same for a caller that knows the display text's length in code points, so appending to a long
// text costs only the new part; returns the new length.
int32_t ParseSpanMarkup(const std::string& source, const GFontColor& defaultColour, std::string& display,
                        int32_t displayLength, GUIColorMap& colours, GUINamedSpans& spans);

// One line of a list or a drop box: its display text, the script value given with it (shared when the
// entry is copied) and its colour changes.
struct GUIListEntry {
    GUIListEntry(const GFontColor& baseColour, const std::string& markedUpText, CLuaObjectRef value);

    std::string text;
    CLuaObjectRef value;
    GUIColorMap colours;
};
