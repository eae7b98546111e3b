// The Map dialog methods: what reaches the dialog request on the dialog player's peer, the waits that
// every peer makes alike and the lockstep resume, and the length of a cinematic scene.
#include "map_script_fixture.h"

#include "audio/music_manager.h"
#include "base/interface_request_box.h"
#include "scenario/g_input_event.h"
#include "support/installed_service.h"
#include "support/ogg_tone.h"
#include "support/temp_folder.h"

#include <string>
#include <vector>

namespace {

// An interface's request box that keeps the dialog request.
class DialogBox : public InterfaceTextLines {
public:
    void AddTextLine(const std::string&) override {}
    void ChangeDialog(const std::function<void(GDialogRequest&)>& change) override {
        change(request);
        ++changes;
    }
    GDialogRequest request;
    int changes = 0;
};

class MapDialogTest : public test::MapScriptTest {
protected:
    void SetUp() override {
        MapScriptTest::SetUp();
        test::InstallService(interface_request_box, &box);
    }
    void TearDown() override {
        test::InstallService(interface_request_box, nullptr);
        MapScriptTest::TearDown();
    }
    // A fresh scenario seated at the player, with the trigger script loaded.
    void Seat(uint32_t localPlayer, const std::string& triggers) {
        NewScenario(localPlayer);
        scenario->CreateNew("Valley", 64, 64);
        map = scenario->Maps().At(0);
        box = DialogBox{};
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText("after")), LuaValue::Number(0));
        ASSERT_TRUE(scenario->Triggers().RunMapScript(triggers)) << LastError();
    }
    // The steps until the global `after` turns non-zero, at most `limit`.
    int StepsUntilAfter(int limit) {
        for (int steps = 1; steps <= limit; ++steps) {
            scenario->Triggers().RunStep();
            if (Global("after") != 0) return steps;
        }
        return -1;
    }
    DialogBox box;
};

constexpr const char* TimedDialogForPlayerTwo =
    "Trigger.Talk = function() CurMap:PlayTimedDialog(2, nil, 'Hold the bridge', 6, true) after = 1 "
    "DisableSelf() end";

// Both peers run the same trigger: the dialog is shown only where player 2 sits, yet on both the
// trigger waits until player 2's answer comes as an input event, and then resumes at the same step.
TEST_F(MapDialogTest, ATriggerWaitsForADialogOnEveryPeerAndResumesByTheLockstepEvent) {
    std::vector<int> resumedAt;
    for (const uint32_t seat : {1u, 2u}) {
        Seat(seat, TimedDialogForPlayerTwo);
        EXPECT_EQ(StepsUntilAfter(5), -1) << seat;
        EXPECT_TRUE(scenario->Triggers().FindTrigger("Talk")->waiting) << seat;
        EXPECT_EQ(box.changes, seat == 2 ? 1 : 0) << seat;
        if (seat == 2) {
            EXPECT_EQ(box.request.player, 2);
            EXPECT_EQ(box.request.text, "Hold the bridge");
            EXPECT_EQ(box.request.time, 6.0f);
            EXPECT_EQ(box.request.secondText, "");
            EXPECT_EQ(box.request.thirdText, "Talk");
        }
        Send(2, Event(GInputEventKind::ResumeTrigger, {GEventValue(std::string("Talk"))}));
        resumedAt.push_back(StepsUntilAfter(5));
    }
    EXPECT_EQ(resumedAt, (std::vector<int>{1, 1}));
}

TEST_F(MapDialogTest, DialogModesThatNameNoRunningTriggerNeverWait) {
    const struct {
        const char* call;
        const char* second;
        const char* third;
    } cases[] = {
        {"CurMap:PlayTimedDialog(1, nil, 'Hi', 3, 'Answered')", "Answered", ""},
        {"CurMap:PlayTimedDialog(1, nil, 'Hi', 3, false)", "", "Talk"},
        {"CurMap:PlayChoiceDialog(1, nil, 'Hi', 'Chosen', 'a')", "Chosen", ""},
    };
    for (const auto& c : cases) {
        Seat(1, std::string("Trigger.Talk = function() ") + c.call + " after = 1 DisableSelf() end");
        EXPECT_EQ(StepsUntilAfter(1), 1) << c.call;
        EXPECT_EQ(box.request.secondText, c.second) << c.call;
        EXPECT_EQ(box.request.thirdText, c.third) << c.call;
    }
    // Outside any trigger nothing could resume a wait: the Boolean and nil forms return at once.
    box = DialogBox{};
    ASSERT_TRUE(
        Run("CurMap:PlayTimedDialog(1, nil, 'Hi', 3, true) CurMap:PlayChoiceDialog(1, nil, 'Q', nil, 'x')"))
        << LastError();
    EXPECT_EQ(box.request.thirdText, "");
    EXPECT_EQ(box.changes, 2);
}

TEST_F(MapDialogTest, ChoiceDialogsPassTheirChoicesInOrderAndWaitForTheAnswer) {
    Seat(1, "Trigger.Ask = function() CurMap:PlayChoiceDialog(-1, nil, 'Which?', nil, 'left', 7, true) "
            "CurMap:PlayChoiceDialog(1, nil, 'Which?', nil, 'left', 7, true) after = 1 end");
    EXPECT_EQ(StepsUntilAfter(3), -1);
    // The dialog of no player waited too but showed nothing.
    EXPECT_EQ(box.changes, 0);
    Send(1, Event(GInputEventKind::ResumeTrigger, {GEventValue(std::string("Ask"))}));
    EXPECT_EQ(StepsUntilAfter(3), -1);
    ASSERT_EQ(box.changes, 1);
    EXPECT_EQ(box.request.choices, (std::vector<std::string>{"left", "7", ""}));
    EXPECT_EQ(box.request.thirdText, "Ask");
    ASSERT_TRUE(Run("CurMap:EndDialog()"));
    EXPECT_EQ(box.request.state, 1);
    EXPECT_TRUE(box.request.choices.empty());
    EXPECT_FALSE(Run("CurMap:PlayChoiceDialog(1, nil, 'Q', nil)")); // no choice
    EXPECT_FALSE(Run("CurMap:PlayTimedDialog(1, nil, 'Q', 3, 5)"));
    EXPECT_FALSE(Run("CurMap.EndDialog()"));
}

TEST_F(MapDialogTest, CinematicScenesLastTheirSecondsOrTheMusicAndOneSecondMore) {
    test::ScopedTempFolder folder("map_dialog");
    test::WriteFile("Scene.ogg", test::EncodeToneOgg(8.0, 1, 8000));
    ASSERT_NEAR(GMusicManager::GetLength("Scene.ogg"), 8.0f, 0.01f);
    const struct {
        uint32_t seat;
        const char* music;
        int steps;
    } cases[] = {{1, "nil", 20}, {1, "'Scene.ogg'", 36}, {2, "'Scene.ogg'", 36}, {1, "'Missing.ogg'", 24}};
    for (const auto& c : cases) {
        Seat(c.seat, std::string("Trigger.Scene = function() CurMap:CineDialog2(1, 'Dawn', ") + c.music +
                         ", nil, nil, nil, 5, true) after = 1 DisableSelf() end");
        // The first step runs up to the wait; the wait's steps follow.
        EXPECT_EQ(StepsUntilAfter(60), c.steps + 1) << c.seat << c.music;
        EXPECT_EQ(box.changes, c.seat == 1 ? 1 : 0) << c.seat << c.music;
    }
}

} // namespace
