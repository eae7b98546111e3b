// The scroll bar: thumb geometry, the quads it draws in each state, and which clicks it handles.
#include "gui/gui_scroll_bar.h"
#include "control_fixture.h"

namespace {

TEST(GUIScrollThumbTest, TheThumbFollowsTheFractionsWithinTheTrack) {
    const struct {
        const char* name;
        int32_t height;
        float visible, scroll, last;
        GUIScrollThumb thumb;
    } cases[] = {
        {"no track at 34 pixels", 34, 0.5f, 0.0f, 0.5f, {0, 0, 0}},
        {"no track below", 20, 0.5f, 0.0f, 0.5f, {-14, 0, 0}},
        {"half visible at the top", 134, 0.5f, 0.0f, 0.5f, {100, 17, 50}},
        {"scroll equal to last sits at the bottom", 134, 0.5f, 0.5f, 0.5f, {100, 67, 50}},
        {"beyond last also", 134, 0.25f, 0.9f, 0.75f, {100, 92, 25}},
        {"a short thumb is 6 long", 134, 0.01f, 0.0f, 0.99f, {100, 17, 6}},
        {"held above the lowest place", 134, 0.5f, 0.49f, 0.5f, {100, 66, 50}},
    };
    for (const auto& c : cases) {
        const GUIScrollThumb got = GUIScrollThumbGeometry(0, c.height, c.visible, c.scroll, c.last);
        EXPECT_EQ(got.track, c.thumb.track) << c.name;
        EXPECT_EQ(got.top, c.thumb.top) << c.name;
        EXPECT_EQ(got.length, c.thumb.length) << c.name;
    }
}

TEST(GUIScrollBarClickTest, ArrowsActOnReleasesAndTheThumbStartsDrags) {
    auto event = [](int32_t type, int32_t x, int32_t y) {
        GUIMouseEvent e;
        e.Type = type, e.CurX = x, e.CurY = y;
        return e;
    };
    // The same bar is used throughout, so each click starts from the state the previous ones left.
    // At height 134 the up arrow covers y 0 to 17, the thumb 17 to 67 and the down arrow 117 to
    // 134.
    GUIScrollBar bar;
    GUIScrollClick click = bar.Click(event(GUILeftDown, 5, 5), 134, 0.5f, 0.0f, 0.5f);
    EXPECT_TRUE(click.handled);
    EXPECT_TRUE(bar.upPressed);
    EXPECT_FALSE(click.upClicked);
    click = bar.Click(event(GUILeftUp, 5, 130), 134, 0.5f, 0.0f, 0.5f);
    EXPECT_TRUE(click.downClicked) << "an arrow acts on the release over it, wherever the press was";
    EXPECT_FALSE(bar.upPressed);
    click = bar.Click(event(GUIRightUp, 5, 5), 134, 0.5f, 0.0f, 0.5f);
    EXPECT_TRUE(click.handled);
    EXPECT_FALSE(click.upClicked) << "the right button scrolls nothing";
    // y 20 is inside the thumb, so this press begins a drag. The dragStart of 0 shows that it does
    // not hold the mouse's own y.
    click = bar.Click(event(GUILeftDown, 5, 20), 134, 0.5f, 0.0f, 0.5f);
    EXPECT_TRUE(bar.dragging);
    EXPECT_EQ(bar.dragStart, 0);
    click = bar.Click(event(GUILeftDown, 5, 100), 134, 0.5f, 0.0f, 0.5f);
    EXPECT_FALSE(click.handled) << "the track outside the thumb";
    // The double click lies off the bar at x 40, so it is not handled, yet it still ends the drag
    // begun above.
    click = bar.Click(event(GUILeftDouble, 40, 40), 134, 0.5f, 0.0f, 0.5f);
    EXPECT_FALSE(click.handled);
    EXPECT_FALSE(bar.dragging) << "any left release ends the drag";
    click = bar.Click(event(GUILeftDown, 5, 10), 30, 0.5f, 0.0f, 0.5f);
    EXPECT_TRUE(click.handled) << "a bar with no track still has arrows";
    // MouseOver takes its arguments in another order than Click: the 0.0 comes last here and
    // between the two fractions there. x 3 is over the bar, while x 16 is already outside and must
    // clear the hover flag.
    EXPECT_TRUE(bar.MouseOver(134, 0.5f, 3, 20, 0.5f, 0.0f));
    EXPECT_TRUE(bar.thumbHover);
    EXPECT_FALSE(bar.MouseOver(134, 0.5f, 16, 20, 0.5f, 0.0f));
    EXPECT_FALSE(bar.thumbHover);
}

class GUIScrollBarDrawTest : public test::GUIControlsFixture {};

TEST_F(GUIScrollBarDrawTest, QuadsComeFromTheStateColumnsOfTheArt) {
    GUIScrollBar bar;
    bar.tint = {1, 1, 1, 1};
    bar.upPressed = true;
    bar.downHover = true;
    GUIRenderList& list = Gui().RenderList();
    // A 12-pixel thumb: caps, middle and grip.
    bar.Draw(list, 50, 134, 0.12f, 0.0f, 0.88f, 200, 100);
    ASSERT_EQ(list.Commands().size(), 7u);
    struct Expected {
        float top;
        float column;
        float sourceTop;
    };
    // Entries follow the order in which the quads are queued. The pressed up arrow uses column 32,
    // the hovered down arrow 16 and the idle thumb 0. The thumb runs from 100 + 17 = 117 to 129,
    // so its middle starts at 120 and its lower cap at 126.
    const Expected wanted[] = {{116, 48, 0}, {100, 32, 0}, {217, 16, 47}, {117, 0, 17},
                               {126, 0, 44}, {120, 0, 20}, {119, 0, 33}};
    for (size_t i = 0; i < 7; ++i) {
        const GUIRenderCommand& c = list.Commands()[i];
        EXPECT_NEAR(PixelY(c.corners[0]), wanted[i].top, 0.01f) << i;
        EXPECT_NEAR(c.uv[0].x * 64, wanted[i].column, 0.01f) << i;
        EXPECT_NEAR(c.uv[0].y * 64, wanted[i].sourceTop, 0.01f) << i;
    }
    list.Clear();
    // The list was cleared first, so the count covers this draw alone. At height 30 the track
    // would be -4.
    bar.Draw(list, 50, 30, 0.5f, 0.0f, 0.5f, 200, 100);
    EXPECT_EQ(list.Commands().size(), 2u) << "only the arrows without a track";
    list.Clear();
}

} // namespace
