// Static images: creation checks, drawing plain, tinted and turned, clicks and the turned hit test,
// the texture's size and texel reads, and destroyed images.
#include "control_fixture.h"
#include "gui/gui_static_image.h"
#include "raster/raster_state.h"

#include <cmath>

namespace {

class GUIStaticImageTest : public test::ControlFixture {
protected:
    void SetUp() override {
        ControlFixture::SetUp();
        // 2 x 2 texels, stored blue, green, red, alpha: texel (1, 0) is red 255, green 51, alpha 128.
        std::string texels(16, '\0');
        texels[5] = 51, texels[6] = static_cast<char>(255), texels[7] = static_cast<char>(128);
        test::WriteFile("Art/Texels.dds",
                        test::DDSBytes(test::DDSHeaderFor(D3DFMT_A8R8G8B8, 2, 2, 1), texels));
        ASSERT_TRUE(Run("hits = 0 types = ''")) << LastError();
    }
    // A 40 x 40 image at (50, 50), DepthPos 0 (depth 11 in the window), tinted (0.5, 0.5, 0.5, 1).
    bool MakeImage(const std::string& texture, bool spinning, float spin) {
        return Run("a = w:CreateStaticImage(50, 50, 0, 0, 0, 40, 40, " + texture + ", 0.5, 0.5, 0.5, 1, " +
                   (spinning ? "true" : "false") + ", " + std::to_string(spin) + ")");
    }
    // Script text of how many values a table holds: 0 or 4 (-1 for any other count).
    static std::string Count(const std::string& table) {
        return "(" + table + "[1] == nil and 0 or " + table + "[4] ~= nil and " + table +
               "[5] == nil and 4 or -1)";
    }
    void Click(int32_t code, int32_t x, int32_t y) { Gui().MouseButton(State(), code, x, y); }
    void CountClicks() {
        ASSERT_TRUE(Run("a.OnClick = function(image, t) hits = hits + 1 types = types .. t.Type .. ' ' end"));
    }
};

TEST_F(GUIStaticImageTest, CreateStaticImageChecksItsArgumentsInOrder) {
    const struct {
        std::string arguments;
        std::string error;
    } cases[] = {
        {"0, 0, 0, 0, 0, 40, 40, {''}, 1, 1, 1, 1, false", "Incorrect number of paramters wanted 14 got 13"},
        {"0, 0, 0, 0, 0, 40, 'high', {''}, 1, 1, 1, 1, false, 0", "Paramter 7 incorrect type wanted Number"},
        {"0, 0, 0, 0, 0, 40, 40, 'pic', 1, 1, 1, 1, false, 0", "Paramter 8 incorrect type wanted Table"},
        {"0, 0, 0, 0, 0, 40, 40, {''}, 1, 1, 1, 1, 0, 0", "Paramter 13 incorrect type wanted Boolean"},
        {"0, 0, 0, 0, 0, 40, 40, {''}, 1, 1, 1, 1, false, true", "Paramter 14 incorrect type wanted Number"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Run("a = w:CreateStaticImage(" + c.arguments + ")")) << c.arguments;
        EXPECT_TRUE(LastErrorIs(c.error)) << c.error;
    }
    EXPECT_EQ(window->ControlCount(), 1u) << "only the body";
}

TEST_F(GUIStaticImageTest, AnUnturnedImageDrawsItsPictureOrItsColour) {
    ASSERT_TRUE(MakeImage("{'Art/Texels'}", false, 0)) << LastError();
    std::vector<GUIRenderCommand> commands = Queued();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].kind, GUICommandKind::TexturedQuad);
    EXPECT_EQ(commands[0].z, GUIDepthToZ(11));
    EXPECT_EQ(commands[0].colour.x, 0.5f);
    EXPECT_FLOAT_EQ(PixelX(commands[0].corners[2].x), 90.0f);
    ASSERT_TRUE(Run("a.Texture = {''}"));
    commands = Queued();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].kind, GUICommandKind::ColoredQuad);
    EXPECT_FALSE(Run("a.Texture = 5"));
    EXPECT_TRUE(LastErrorIs("TextureInfo must be a table"));
}

TEST_F(GUIStaticImageTest, OnlyAnImageCreatedTurningTurnsAboutItsPlacementPoint) {
    // Created unturned: Spin changes the angle it reports, never the picture.
    ASSERT_TRUE(MakeImage("{'Art/Texels'}", false, 0));
    ASSERT_TRUE(Run("a.Spin = 45 x = a.Spin"));
    EXPECT_EQ(Number("x"), 45.0f);
    std::vector<GUIRenderCommand> commands = Queued();
    EXPECT_FLOAT_EQ(PixelX(commands[0].corners[0].x), 50.0f);
    EXPECT_FLOAT_EQ(PixelY(commands[0].corners[0].y), 50.0f);

    // Created with an angle, it turns although argument 13 is false; at 90 degrees the top-left
    // corner (-20, -20) from the centre lands at (+20, -20).
    ASSERT_TRUE(Close("a"));
    ASSERT_TRUE(MakeImage("{'Art/Texels'}", false, 30));
    ASSERT_TRUE(Run("a.Spin = 90"));
    commands = Queued();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_NEAR(PixelX(commands[0].corners[0].x), 70.0f, 1e-3f);
    EXPECT_NEAR(PixelY(commands[0].corners[0].y), 30.0f, 1e-3f);
    ASSERT_TRUE(Run("a.Spin = 'fast' x = a.Spin"));
    EXPECT_EQ(Number("x"), 0.0f);
    // Turned without a picture, it draws nothing.
    ASSERT_TRUE(Run("a.Texture = {''}"));
    EXPECT_TRUE(Queued().empty());
}

TEST_F(GUIStaticImageTest, PressesAndReleasesOverTheImageRaiseOnClick) {
    ASSERT_TRUE(MakeImage("{'Art/Texels'}", false, 0));
    Click(GUILeftDown, 60, 70);
    EXPECT_EQ(Number("hits"), 0.0f) << "no handler yet";
    Click(GUILeftUp, 60, 70);
    ASSERT_TRUE(Run("a.OnClick = function(image, t) hits = hits + 1 types = types .. t.Type .. ' ' "
                    "x = t.CurX y = t.CurY end"));
    Click(GUILeftDown, 60, 70);
    Click(GUILeftUp, 60, 70);
    EXPECT_EQ(Number("hits"), 2.0f);
    EXPECT_EQ(Text("types"), "0 3 ");
    EXPECT_EQ(Number("x"), 10.0f);
    EXPECT_EQ(Number("y"), 20.0f);
    // A release outside the image reaches it (it was pressed) but raises nothing.
    Click(GUIRightDown, 60, 70);
    Click(GUIRightUp, 95, 95);
    EXPECT_EQ(Text("types"), "0 3 1 ");
}

TEST_F(GUIStaticImageTest, ATurnedImageIsHitOnlyInsideItsTurnedPictureAndOnlyWithOnClick) {
    ASSERT_TRUE(MakeImage("{'Art/Texels'}", true, 45));
    // Its centre is the placement point (50, 50).
    Click(GUILeftDown, 50, 50);
    Click(GUILeftUp, 50, 50);
    EXPECT_EQ(Number("hits"), 0.0f) << "without OnClick a turned image is never hit";
    CountClicks();
    const struct {
        int32_t x, y;
        bool hit;
    } cases[] = {
        {50, 50, true},  {50, 75, true}, // along the turned picture's diagonal, 25 pixels from the centre
        {68, 68, false}, // inside the unturned square around the centre, outside the turned one
        {32, 32, false}, {78, 50, true},
    };
    for (const auto& c : cases) {
        const float before = Number("hits");
        Click(GUILeftDown, c.x, c.y);
        Click(GUILeftUp, c.x, c.y);
        EXPECT_EQ(Number("hits") - before, c.hit ? 2.0f : 0.0f) << c.x << "," << c.y;
    }
    // A button last pressed far away carries that point into the next click, turned like the rest.
    Click(GUIRightDown, 2'000'000'000, -2'000'000'000);
    Click(GUIRightUp, 2'000'000'000, -2'000'000'000);
    const float before = Number("hits");
    Click(GUILeftDown, 50, 50);
    EXPECT_EQ(Number("hits") - before, 1.0f);
    // An angle that is no number draws the picture unturned.
    ASSERT_TRUE(Run("a.Spin = 1e30 * 1e30 - 1e30 * 1e30"));
    const std::vector<GUIRenderCommand> commands = Queued();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_FLOAT_EQ(PixelX(commands[0].corners[0].x), 30.0f);
    EXPECT_FLOAT_EQ(PixelY(commands[0].corners[0].y), 30.0f);
}

TEST_F(GUIStaticImageTest, GetPixelGivesFourValuesOrNone) {
    ASSERT_TRUE(MakeImage("{'Art/Texels'}", false, 0));
    ASSERT_TRUE(Run("x = a.TextureWidth y = a.TextureHeight"));
    EXPECT_EQ(Number("x"), 2.0f);
    EXPECT_EQ(Number("y"), 2.0f);
    ASSERT_TRUE(Run("log = {a:GetPixel(1, 0)} x = log[1] y = log[2] b = log[4] c = " + Count("log")))
        << LastError();
    EXPECT_EQ(Number("c"), 4.0f);
    EXPECT_FLOAT_EQ(Number("x"), 1.0f);
    EXPECT_FLOAT_EQ(Number("y"), 0.2f);
    EXPECT_FLOAT_EQ(Number("b"), 128.0f / 255.0f);
    for (const char* at : {"-1, 0", "0, -1", "2, 0", "0, 2", "1e10, 0"}) {
        ASSERT_TRUE(Run(std::string("log = {a:GetPixel(") + at + ")} c = " + Count("log"))) << LastError();
        EXPECT_EQ(Number("c"), 0.0f) << at;
    }
    // Without a texture, and with a texture that has no image.
    ASSERT_TRUE(Run("a.Texture = {''} x = a.TextureWidth log = {a:GetPixel(0, 0)} c = " + Count("log")));
    EXPECT_EQ(Number("x"), 1.0f);
    EXPECT_EQ(Number("c"), 0.0f);
    // A texture whose loading is deferred has no image yet.
    test::WriteInterfaceTexture("Art/Later", 4, 4);
    Raster().textureManager.SetDeferred(true);
    ASSERT_TRUE(
        Run("a.Texture = {'Art/Later'} x = a.TextureWidth log = {a:GetPixel(0, 0)} c = " + Count("log")));
    Raster().textureManager.SetDeferred(false);
    EXPECT_EQ(Number("x"), 0.0f);
    EXPECT_EQ(Number("c"), 0.0f);

    const struct {
        const char* call;
        const char* error;
    } errors[] = {
        {"a:GetPixel(0)", "Incorrect number of paramters wanted 2 got 1"},
        {"a:GetPixel('x', 0)", "Paramter 1 incorrect type wanted Number"},
        {"a.GetPixel(w, 0, 0)", "Self Parameter incorrect type wanted GUIStaticImage"},
    };
    for (const auto& e : errors) {
        EXPECT_FALSE(Run(e.call)) << e.call;
        EXPECT_TRUE(LastErrorIs(e.error)) << e.call;
    }
    ASSERT_TRUE(Run("b = a.GetPixel"));
    ASSERT_TRUE(Close("a"));
    EXPECT_FALSE(Run("b(a, 0, 0)"));
    EXPECT_TRUE(LastErrorIs("Attempt to access already destroyed GUIStaticImage"));
    EXPECT_FALSE(Run("x = a.Spin"));
    EXPECT_TRUE(LastErrorIs("Attempt to access StaticImage that no longer exists"));
}

} // namespace
