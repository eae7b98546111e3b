// The progress bar: drawing, its per-step refresh, script members and its creating window method.
#include "gui/gui_progress_bar.h"

#include "bindings/script_binding_helpers.h"
#include "gui/gui_coordinates.h"
#include "gui/gui_script_types.h"
#include "gui/gui_synchronisers.h"
#include "script/state.h"

#include <algorithm>
#include <cmath>

namespace {

// The split's offset into the bar: the fraction of the length, truncated; NaN draws as 0. A fraction
// far outside 0 to 1 draws beyond the bar, held to twice the coordinate limit, which lies off every
// screen, so no infinite or huge position reaches the device.
float SplitOffset(int32_t length, float fraction) {
    const double offset = std::trunc(static_cast<double>(length) * static_cast<double>(fraction));
    // This test has to come before the clamp, which would hand a NaN back unchanged. A zero length
    // times an infinite fraction is one way to get a NaN here.
    if (std::isnan(offset)) return 0.0f;
    constexpr double Limit = 2.0 * GUICoordinateLimit;
    return static_cast<float>(std::clamp(offset, -Limit, Limit));
}

} // namespace

// All three fill colours start equal, so the bar keeps one colour until a script sets them apart
// through SetOwnMember.
GUIProgressBar::GUIProgressBar(GUIWindow& window, const GUIPlacement& p, const GUIColor& back,
                               const GUIColor& fill, bool fillsHorizontally)
    : GUIControl(window, p.horizontalAlign, p.verticalAlign, p.depthPos, p.width, p.height, p.x, p.y),
      background(back), CompleteColor100(fill), CompleteColor66(fill), CompleteColor33(fill),
      horizontal(fillsHorizontally) {}

const GUIColor& GUIProgressBar::FillColour() const {
    // Compared in double precision: a third or two thirds stored as floats lie just above the bounds.
    const double f = PercentComplete;
    // Both bounds are inclusive and tested in ascending order: 0.5 fails this test, passes the
    // next and takes CompleteColor66. A negative fraction ends here, and a NaN fails both tests
    // and takes CompleteColor100.
    if (f <= 0.3333333) return CompleteColor33;
    if (f <= 0.6666667) return CompleteColor66;
    return CompleteColor100;
}

void GUIProgressBar::Render(GUIRenderList& list, int32_t left, int32_t top, int32_t depth, bool) {
    const float l = static_cast<float>(left), t = static_cast<float>(top);
    const float r = static_cast<float>(left + width), b = static_cast<float>(top + height);
    const GUIColor& fill = FillColour();
    if (horizontal) {
        // The two quads share the split edge, so they meet without a gap. With left 10, width 200
        // and fraction 0.25, the fill covers 10 to 60 and the background 60 to 210.
        const float split = l + SplitOffset(width, PercentComplete);
        list.AddColoredQuad(l, t, split, b, depth, fill);
        list.AddColoredQuad(split, t, r, b, depth, background);
    } else {
        // Screen y grows downwards, so the fraction is inverted to fill from the bottom. With top
        // 100, height 80 and fraction 0.25, the split is at 160: background above it, 20 pixels of
        // fill below.
        const float split = t + SplitOffset(height, 1.0f - PercentComplete);
        list.AddColoredQuad(l, t, r, split, depth, background);
        list.AddColoredQuad(l, split, r, b, depth, fill);
    }
}

// While a property is tied, a fraction set by a script lasts only until the next refresh; without
// one the script's value stays.
void GUIProgressBar::RefreshLinks(GUIGeneric_Syncronizer& generic, GUIPortrait_Syncronizer&) {
    if (!PropertyTiedTo.empty()) PercentComplete = generic.Synchronize(UnitLinkedTo, PropertyTiedTo);
}

void GUIProgressBar::PushToScript(LuaState& state) {
    state.Push(LuaValue{gui_class_tags.progressBar, Id()});
}

bool GUIProgressBar::GetOwnMember(LuaState& state, const char* key) {
    if (GUIKeyIs(key, "PercentComplete")) return state.PushNumber(PercentComplete), true;
    if (GUIKeyIs(key, "PropertyTiedTo")) return state.PushStdString(PropertyTiedTo), true;
    return false;
}

bool GUIProgressBar::SetOwnMember(LuaState& state, const char* key) {
    if (GUIKeyIs(key, "PercentComplete")) {
        // The assigned value is at stack index 3. A value that is not a number empties the bar
        // instead of raising an error.
        PercentComplete = state.IsNumber(3) ? state.ToNumber(3) : 0.0f;
    } else if (GUIKeyIs(key, "PropertyTiedTo")) {
        // A value that is neither string nor number clears the tie, which stops RefreshLinks from
        // overwriting the fraction.
        PropertyTiedTo = state.IsString(3) || state.IsNumber(3) ? state.ToString(3) : "";
    } else if (GUIKeyIs(key, "UnitLinkedTo")) {
        UnitLinkedTo = state.ToInteger(3);
    } else {
        GUIColor* colour = GUIKeyIs(key, "CompleteColor100")  ? &CompleteColor100
                           : GUIKeyIs(key, "CompleteColor66") ? &CompleteColor66
                           : GUIKeyIs(key, "CompleteColor33") ? &CompleteColor33
                                                              : nullptr;
        if (!colour) return false;
        // The pointer refers to the member itself, so the four numbers change the bar's colour in
        // place.
        state.GetFourNumbers(colour->r, colour->g, colour->b, colour->a);
    }
    return true;
}

int LuaGUIWindowCreateProgressBar(LuaState* state) {
    // Sixteen arguments follow the window: seven of placement, the background from 8, the fill
    // from 12 and the direction at 16. They are all read before the control is made.
    GUIWindow& window = GUICheckWindowArg(*state, 16);
    const GUIPlacement placement = GUICheckPlacement(*state, 7);
    const GUIColor background = GUICheckColour(*state, 8);
    const GUIColor fill = GUICheckColour(*state, 12);
    const bool horizontal = LuaCheckBoolean(*state, 16, 16);
    return GUIAddControlAndPush(
        *state, window, std::make_unique<GUIProgressBar>(window, placement, background, fill, horizontal));
}
