// Picture records: the three table forms, the texture use a record holds, its size.
#include "gui_fixture.h"
#include "raster/g_texture.h"

namespace {

// Turns Lua table texts into TextureInfo records and checks the corners, filtering flag and
// texture use that come out. Read evaluates the text into the global picture, then calls
// ReadTextureInfo from a C function inside a Lua call, so a refusal shows up as a new entry in
// engine_core->scriptErrors. The tests compare the record with the default window texture and
// follow that texture's useCount through rereading, copying and destruction. The last test needs
// no script and works on corners alone.
class TextureInfoTest : public test::GUIFixture {
protected:
    // Reads the table that `text` evaluates to into `record`; the error text, empty when none.
    std::string Read(const std::string& text, TextureInfo& record) {
        LuaStackGuard guard(State());
        if (State().DoString(("DeclareGlobal('picture', " + text + ")").c_str(), "picture") != 0)
            return LastError();
        State().GetGlobal("picture");
        const size_t errors = engine_core->scriptErrors.size();
        // The lambda captures nothing, since it has to serve as a plain C function; the record
        // reaches it through the static current, which must be set before the call.
        State().PushCFunction([](LuaState* state) {
            ReadTextureInfo(*state, 1, *static_cast<TextureInfo*>(current));
            return 0;
        });
        // Copies the table from below the function to the top, so that it becomes argument 1 of
        // the C function.
        State().PushValue(-2);
        current = &record;
        State().CallFunction(1, 0);
        // Compares the error count with the one taken before the call, so an older error isn't
        // reported for this record.
        return engine_core->scriptErrors.size() > errors ? LastError() : "";
    }
    static inline TextureInfo* current = nullptr;
};

// A boolean or missing second element takes the whole picture, a sixth number takes four free
// corners, and otherwise elements two to five are left, top, right and bottom. Coordinates are cut
// towards zero (0.9 gives 0, -4.7 gives -4), and the text 'a' counts as 0.
TEST_F(TextureInfoTest, TheFormIsChosenByTheTypesOfTheSecondAndSixthElements) {
    GTexture* window = Gui().RenderList().DefaultTexture(GUIWindowTexture);
    const struct {
        const char* table;
        bool texture;
        std::array<GUIPoint, 4> corners;
        bool filtering;
    } cases[] = {
        {"{'Art/Interface/StandardWindow'}", true, {{{0, 0}, {64, 0}, {64, 64}, {0, 64}}}, false},
        {"{'Art/Interface/StandardWindow', true}", true, {{{0, 0}, {64, 0}, {64, 64}, {0, 64}}}, true},
        {"{'Art/Interface/StandardWindow', 0, 24, 4, 28}",
         true,
         {{{0, 24}, {4, 24}, {4, 28}, {0, 28}}},
         false},
        {"{'Art/Interface/StandardWindow', 0.9, 24, -4.7, 28, true}",
         true,
         {{{0, 24}, {-4, 24}, {-4, 28}, {0, 28}}},
         true},
        {"{''}", false, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, false},
        {"{'Art/Interface/StandardWindow', 1, 2, 3, 4, 5, 6, 7, 8, true}",
         true,
         {{{1, 2}, {3, 4}, {5, 6}, {7, 8}}},
         true},
        {"{'Art/Interface/StandardWindow', 'a', 2, 3, 4}", true, {{{0, 2}, {3, 2}, {3, 4}, {0, 4}}}, false},
    };
    for (const auto& c : cases) {
        TextureInfo record;
        ASSERT_EQ(Read(c.table, record), "") << c.table;
        EXPECT_EQ(record.Texture(), c.texture ? window : nullptr) << c.table;
        EXPECT_EQ(record.corners, c.corners) << c.table;
        EXPECT_EQ(record.filtering, c.filtering) << c.table;
    }
}

TEST_F(TextureInfoTest, ARecordHoldsExactlyOneUseOfItsTexture) {
    GTexture* window = Gui().RenderList().DefaultTexture(GUIWindowTexture);
    const uint32_t before = window->useCount;
    {
        TextureInfo record;
        ASSERT_EQ(Read("{'Art/Interface/StandardWindow'}", record), "");
        EXPECT_EQ(window->useCount, before + 1);
        // Reading the same texture again takes one use and gives one back, so the count stays at
        // before + 1.
        ASSERT_EQ(Read("{'Art/Interface/StandardWindow', 1, 1, 2, 2}", record), "");
        EXPECT_EQ(window->useCount, before + 1);
        TextureInfo copy = record;
        EXPECT_EQ(window->useCount, before + 2);
        // The record gives up its use while copy still holds its own, which leaves before + 1
        // until the scope ends.
        ASSERT_EQ(Read("{''}", record), "");
        EXPECT_EQ(window->useCount, before + 1);
    }
    EXPECT_EQ(window->useCount, before);
}

TEST_F(TextureInfoTest, AValueThatIsNoTableIsRefusedAndLeavesTheRecord) {
    TextureInfo record(nullptr, 1, 2, 3, 4, true);
    // rfind with position 0 matches only at the start, so this checks the beginning of the
    // message.
    EXPECT_EQ(Read("'Art/Interface/StandardWindow'", record).rfind("TextureInfo must be a table", 0), 0u);
    EXPECT_EQ(record.corners[2], (GUIPoint{3, 4}));
    EXPECT_TRUE(record.filtering);
}

TEST_F(TextureInfoTest, TheSizeIsTheRoundedDistanceAlongTheFirstTwoSides) {
    TextureInfo square(nullptr, 0, 24, 4, 28, false);
    EXPECT_EQ(square.GetSize().width, 4);
    EXPECT_EQ(square.GetSize().height, 4);
    TextureInfo slanted;
    // The first side runs (3, 4), length 5, and the second (0, 10), length 10; the fourth corner
    // plays no part.
    slanted.corners = {{{0, 0}, {3, 4}, {3, 14}, {-6, 8}}};
    EXPECT_EQ(slanted.GetSize().width, 5);
    EXPECT_EQ(slanted.GetSize().height, 10);
}

} // namespace
