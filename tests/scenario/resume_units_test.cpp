// The unit and creature lines of a saved game's resume state: what the object lines leave out (the
// exact facing, the animation played and its place, the order flag, the step flags, the targets'
// last places, the automatic-target pause) comes back bit for bit; a line that does not parse
// refuses the member, and a member without these lines (an older save) changes none of it.
#include "creature_scenario_fixture.h"

#include "raster/g_animation.h"
#include "scenario/scenario_resume_state.h"

#include <sstream>
#include <string>

namespace {

class ResumeUnitsTest : public test::CreatureScenarioFixture {
protected:
    void SetUp() override {
        CreatureScenarioFixture::SetUp();
        // One animation only: the object lines write no current animation for such a list.
        soldiers.Animations[1] = &swing;
        soldiers.Animations[4] = &stumble;
    }
    // A creature with every value the lines carry set off its creation value, in values no short
    // decimal form holds.
    GUnitCreature& Shaped() {
        GUnitCreature& c = Make(300, 300);
        c.Forward = {0.1f / 3.0f, -0.99944f, 1e-30f};
        c.Forward2d = {0.1f / 3.0f, -0.999444f};
        c.CurAnimation = &stumble;
        c.AnimationPosition = 1.0f / 7.0f;
        c.AnimationLoop = 3;
        c.AnimationSpeed = -2.5f;
        c.AnimationEnd = 1.75f;
        c.PrevAnimation = &swing;
        c.PrevAnimationPosition = 2.0f / 3.0f;
        c.Flags |= GCreatureFlags::Ordered;
        c.SearchedThisStep = true;
        c.MayRepathThisStep = true;
        c.Action.targetX = 1.0f / 3.0f;
        c.Action.targetY = 400.125f;
        c.Action.targetLevel = 1;
        c.PrevAction.targetX = 12.5f;
        c.PrevAction.targetY = 1e7f / 3.0f;
        c.PrevAction.targetLevel = 0;
        c.AutoTargetPause = 16777212;
        c.RenderFacing = {-0.6f, 0.8f};
        return c;
    }
    // The fields the lines carry, as text to compare.
    static std::string Fields(const GUnitCreature& c) {
        std::ostringstream out;
        out.precision(9);
        out << c.Forward[0] << " " << c.Forward[1] << " " << c.Forward[2] << " " << c.Forward2d[0] << " "
            << c.Forward2d[1] << " " << c.CurAnimation << " " << c.AnimationPosition << " " << c.AnimationLoop
            << " " << c.AnimationSpeed << " " << c.AnimationEnd << " " << c.PrevAnimation << " "
            << c.PrevAnimationPosition << " " << c.Flags << " " << c.SearchedThisStep << " "
            << c.MayRepathThisStep << " " << c.Action.targetX << " " << c.Action.targetY << " "
            << c.Action.targetLevel << " " << c.PrevAction.targetX << " " << c.PrevAction.targetY << " "
            << c.PrevAction.targetLevel << " " << c.AutoTargetPause << " " << c.RenderFacing[0] << " "
            << c.RenderFacing[1];
        return out.str();
    }
    // Puts every carried field back to what a creature made by the object lines has.
    static void Scramble(GUnitCreature& c) {
        c.Forward = {1, 0, 0};
        c.Forward2d = {1, 0};
        c.CurAnimation = nullptr;
        c.AnimationPosition = 0;
        c.AnimationLoop = 1;
        c.AnimationSpeed = 1;
        c.AnimationEnd = 0;
        c.PrevAnimation = nullptr;
        c.PrevAnimationPosition = 0;
        c.Flags &= ~GCreatureFlags::Ordered;
        c.SearchedThisStep = false;
        c.MayRepathThisStep = false;
        c.Action.targetX = c.Action.targetY = 0;
        c.Action.targetLevel = -1;
        c.PrevAction.targetX = c.PrevAction.targetY = 0;
        c.PrevAction.targetLevel = -1;
        c.AutoTargetPause = 0;
        c.RenderFacing = {1, 0};
    }
    // The member's text with the line of that key replaced.
    static std::string WithLine(const std::string& text, const std::string& key, const std::string& line) {
        const size_t start = text.find(key + "=");
        const size_t end = text.find('\n', start);
        return text.substr(0, start) + line + text.substr(end);
    }

    GAnimation swing{1, "swing"};
    GAnimation stumble{1, "stumble"};
};

TEST_F(ResumeUnitsTest, TheLinesBringBackWhatTheObjectLinesLeaveOut) {
    GUnitCreature& c = Shaped();
    const std::string saved = Fields(c);
    const std::string text = ResumeStateText(*scenario);
    ASSERT_NE(text.find("\nUnit=" + std::to_string(c.ID) + " "), std::string::npos) << text;
    ASSERT_NE(text.find("\nCreature=" + std::to_string(c.ID) + " "), std::string::npos) << text;
    Scramble(c);
    ASSERT_TRUE(RestoreResumeState(*scenario, text));
    EXPECT_EQ(Fields(c), saved);
    // Written again, the same text.
    EXPECT_EQ(ResumeStateText(*scenario), text);
}

TEST_F(ResumeUnitsTest, ABadLineRefusesTheMemberAndAnOlderMemberLeavesTheCreatureAsLoaded) {
    GUnitCreature& c = Shaped();
    const std::string text = ResumeStateText(*scenario);
    const std::string id = std::to_string(c.ID);
    const struct {
        const char* key;
        std::string line;
    } refused[] = {
        {"Unit", "Unit=" + id + " 1 0 0"},
        {"Unit", "Unit=" + id + " 1 0 0 1 0 -1 0 1 1 0 -1 0 7"},
        {"Unit", "Unit=" + id + " 1 0 0 1 0 -1 0 1.5 1 0 -1 0"},
        {"Unit", "Unit=" + id + " 1 0 0 1 0 -1 0 1 1 0 -1 x"},
        {"Creature", "Creature=" + id + " 2 0 0 0 0 -1 0 0 -1 0 1 0"},
        {"Creature", "Creature=" + id + " 1 0 0 0 0 -1 0 0 -1 -5 1 0"},
        {"Creature", "Creature=" + id + " 1 0 0 0 0 -1 0 0 -1 0 1"},
        {"Creature", "Creature=" + id + ",1 0 0 0 0 -1 0 0 -1 0 1 0"},
    };
    Scramble(c);
    const std::string scrambled = Fields(c);
    for (const auto& r : refused) {
        SCOPED_TRACE(r.line);
        EXPECT_FALSE(RestoreResumeState(*scenario, WithLine(text, r.key, r.line)));
        EXPECT_EQ(Fields(c), scrambled);
    }
    // An older save's member: no unit or creature lines.
    const std::string older = WithLine(WithLine(text, "Unit", ""), "Creature", "");
    ASSERT_EQ(older.find("Unit="), std::string::npos);
    EXPECT_TRUE(RestoreResumeState(*scenario, older));
    EXPECT_EQ(Fields(c), scrambled);
    // Lines of objects that are gone, or of another kind, are passed over.
    EXPECT_TRUE(RestoreResumeState(*scenario, text + "Unit=999 1 0 0 1 0 -1 0 1 1 0 -1 0\n"));
}

} // namespace
