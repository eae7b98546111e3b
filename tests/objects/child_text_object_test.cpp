// Text labels: made by the text template, placed in the parent twin's frame, their one script member,
// values that outlive the label, and the visibility test of their twin.
#include "objects_test_support.h"

#include "bindings/script_binding_helpers.h"
#include "map/g_water_record.h"
#include "objects/g_child_text_object.h"

#include <vector>

namespace objects_test {
namespace {

class ChildText : public ChildObjectsTest {
protected:
    void SetUp() override {
        ChildObjectsTest::SetUp();
        LuaSetUp_ChildText(state);
        DeclareGlobals({"L", "R"});
        // Much shorter than the parent template's 5000, so that the tests can tell which of the
        // two distances is used.
        textTemplate.MaxDrawDistance = 100.0f;
        // Unrotated at (100, 200) with elevation plus hover 5 and scale (1, 1, 2).
        SetParentMatrix({{1, 0, 0, 100}, {0, 1, 0, 200}, {0, 0, 2, 5}});
        GChildObjectArgs args;
        args.objectTemplate = &textTemplate;
        args.id = 4321;
        // The parent matrix doubles z and adds 5, so a height of 10 in the parent's frame becomes
        // 2 x 10 + 5 = 25 in the twin.
        args.position = {0, 0, 10};
        label = dynamic_cast<GChildTextObject*>(parent->ChildList.NewChildObject(*parent, args));
        ASSERT_NE(label, nullptr);
        label->PushToScript(state);
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText("L")), state.ValueAt(-1));
        // Empties the stack once the label is stored; from here on scripts reach it through the
        // global L.
        state.SetTopIndex(0);
    }
    void TearDown() override {
        // Set back to 0 before the base fixture goes, so that the next set-up starts from 0.
        ChildTextObjectTag = 0;
        ChildObjectsTest::TearDown();
    }

    GTextObjectTemplate textTemplate{"Text-Text"};
    GChildTextObject* label = nullptr;
};

TEST_F(ChildText, TheLabelStandsAtTheParentTwinsTransformOfItsPosition) {
    label->Text = "Hello";
    label->Update(1, *map, false, parentTwin);
    // Held through the updates and the release below, which must therefore change the same twin
    // and not replace it.
    const GTextTwinRecord* twin = label->Twin(1);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(label->Twin(0), nullptr) << "one twin per scene copy, made on its first update";
    EXPECT_EQ(twin->position, (std::array<float, 3>{100, 200, 25}));
    EXPECT_EQ(twin->objectId, parent->ID);
    EXPECT_EQ(twin->childId, 4321u);
    EXPECT_EQ(twin->maxDrawDistance, 5000.0f) << "the parent's template's distance";
    EXPECT_EQ(twin->objectTemplate, &textTemplate);
    EXPECT_EQ(twin->text, "Hello");
    // Both bits must be set; other bits may be set as well without failing the check.
    EXPECT_EQ(twin->flags & 0x4008u, 0x4008u);
    EXPECT_FALSE(twin->moving);
    parentTwin.moving = true;
    label->Update(1, *map, false, parentTwin);
    EXPECT_TRUE(twin->moving);
    // This is the label's place in the parent's frame, unlike position, which holds the
    // transformed (100, 200, 25).
    EXPECT_EQ(twin->childPosition, (std::array<float, 3>{0, 0, 10}));
    label->ReleaseRender(1, 0.0f);
    EXPECT_TRUE(twin->flags & GTextTwinRecord::Detached);
    EXPECT_FALSE(twin->moving);
    label->Update(1, *map, false, parentTwin);
    EXPECT_FALSE(twin->flags & GTextTwinRecord::Detached) << "the next update re-attaches it";
    std::ostringstream out;
    label->SaveScript(out, true);
    EXPECT_EQ(out.str(), "") << "labels are not saved";
}

// The cases run in order on one label. The table comes last, after "a" was stored, so the empty
// text proves that a wrong type overwrites the old text and does not leave it alone. None of the
// statements may raise.
TEST_F(ChildText, TextTakesStringsNumbersAndNothingElse) {
    const struct {
        const char* statement;
        const char* text;
    } cases[] = {
        {"L.Text = 'Gate'", "Gate"},
        {"L.Text = 12", "12"},
        {"L.Text = 'a\\0b'", "a"},
        {"L.Text = {}", ""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Run(c.statement));
        EXPECT_EQ(label->Text, c.text) << c.statement;
    }
    // Set from C++ this time, so that the script's read is tested apart from its write.
    label->Text = "Back";
    ASSERT_TRUE(Run("R = L.Text"));
    EXPECT_EQ(Global("R"), "Back");
    ASSERT_TRUE(Run("R = L.Color"));
    EXPECT_EQ(Global("R"), "nil");
    EXPECT_NE(ErrorOf("L.Color = 1").find("ChildTextObject"), std::string::npos);
}

TEST_F(ChildText, AValueKeptAfterTheLabelIsGoneRaises) {
    // This destroys the label, so the fixture's pointer is dead and only the script value L may be
    // used. Both reading and writing through it must raise.
    parent->ChildList.DeleteAll();
    EXPECT_NE(ErrorOf("R = L.Text").find("Attempt to access ChildTextObject that no longer exists"),
              std::string::npos);
    EXPECT_NE(ErrorOf("L.Text = 'x'").find("Attempt to access ChildTextObject that no longer exists"),
              std::string::npos);
}

TEST_F(ChildText, VisibilityUsesTheTextTemplatesDistanceTheViewAndTheWaterSide) {
    // The twin for scene copy 0 does not exist until this first update.
    label->Update(0, *map, false, parentTwin); // at (100, 200, 25)
    // Eight rows of four columns, stored row by row: column 3 of row 6 is record 6 x 4 + 3 = 27,
    // and the last record is 31. The other records keep a surface of 10.
    std::vector<GWaterRecord> water(4 * 8);
    for (GWaterRecord& record : water)
        record.surface = 10;
    water[6 * 4 + 3].surface = 25; // column 3, row 6: under the label
    water[7 * 4 + 3].surface = 40; // the last column and row
    const GWaterGridView grid{water.data(), 3, 7, 4};
    const GTextTwinRecord& twin = *label->Twin(0);
    // The second camera is 150 away, beyond the text template's 100 but well within the 5000
    // stored in the twin, so only the template's own distance can hide the label.
    const struct {
        const char* label;
        std::array<float, 3> camera;
        bool inView;
        bool visible;
    } cases[] = {
        {"near and in view", {100, 250, 25}, true, true},
        {"beyond the text template's distance", {100, 350, 25}, true, false},
        {"outside the view", {100, 250, 25}, false, false},
    };
    for (const auto& c : cases) {
        // Both start out true, so finding them false shows that the call wrote them.
        bool above = true, below = true;
        EXPECT_EQ(TextTwinVisible(twin, c.camera, c.inView, grid, above, below), c.visible) << c.label;
        if (c.visible) {
            EXPECT_FALSE(above || below) << "standing exactly at the surface";
        }
    }
    GTextTwinRecord negative = twin;
    // Height 12 lies above the common surface of 10 but below 40, so below can come out true only
    // if the last record was the one looked up.
    negative.position = {-40, -40, 12};
    bool above = false, below = false;
    ASSERT_TRUE(TextTwinVisible(negative, {-40, -40, 30}, true, grid, above, below));
    EXPECT_TRUE(below) << "a negative index takes the largest column and row: the surface of 40";
    // The same camera saw the label in the first case, so being detached is the only thing left to
    // hide it.
    label->ReleaseRender(0, 0.0f);
    EXPECT_FALSE(TextTwinVisible(*label->Twin(0), {100, 250, 25}, true, grid, above, below)) << "detached";
}

} // namespace
} // namespace objects_test
