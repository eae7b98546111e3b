// The per-step refresh of tied controls: every control of every window reads through the
// synchroniser it is given, in routing order, and the sweep follows.
#include "control_fixture.h"

namespace {

// Answers each link with the link plus the text's length and records the links asked for.
class RecordingSynchroniser : public GUIGeneric_Syncronizer {
public:
    float Synchronize(int32_t link, const std::string& script) override {
        links.push_back(link);
        return static_cast<float>(link) + static_cast<float>(script.size());
    }
    std::vector<int32_t> links;
};

class TiedControl : public test::RecordingControl {
public:
    TiedControl(GUIWindow& window, int32_t tiedLink)
        : RecordingControl(window, 0, 0, 1, 10, 10, 0, 0), link(tiedLink) {}
    void RefreshLinks(GUIGeneric_Syncronizer& generic, GUIPortrait_Syncronizer&) override {
        value = generic.Synchronize(link, "abc");
    }
    int32_t link;
    float value = 0.0f;
};

class GUISyncTest : public test::GUIFixture {
protected:
    TiedControl& Tie(GUIWindow& window, int32_t link) {
        return static_cast<TiedControl&>(window.AddControl(std::make_unique<TiedControl>(window, link)));
    }
};

TEST_F(GUISyncTest, EveryControlRefreshesInRoutingOrderAndClosedWindowsGo) {
    GUIWindow& low = MakeWindow(0, 0, 1, 100, 100);
    GUIWindow& high = MakeWindow(200, 0, 5, 100, 100);
    TiedControl& first = Tie(low, 1);
    Tie(low, 2);
    TiedControl& top = Tie(high, 1005);
    RecordingSynchroniser generic;
    test::NoPortraits portraits;
    Gui().SyncWindows(State(), generic, portraits);
    EXPECT_EQ(generic.links, (std::vector<int32_t>{1005, 1, 2}));
    EXPECT_EQ(first.value, 4.0f);
    EXPECT_EQ(top.value, 1008.0f);

    const uint32_t closedId = high.Id();
    high.Close(State());
    Gui().SyncWindows(State(), generic, portraits);
    EXPECT_EQ(Gui().FindWindow(closedId), nullptr) << "the sweep follows the refresh";
}

} // namespace
