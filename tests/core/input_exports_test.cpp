// The input exports: key codes, held keys, the Shift and Ctrl flags, mouse events and double clicks.
#include "core/engine_globals.h"
#include "frame_doubles.h"

#include <set>

namespace {

// Puts a recording interface into the engine core, so that each test can call the exports as the
// window would and compare the events that come out.
class InputExports : public test::EngineCoreFixture {
protected:
    void SetUp() override {
        EngineCoreFixture::SetUp();
        auto recording = std::make_unique<test::RecordingInterface>(events);
        // The pointer is taken before ownership moves to engine_core. It does not own the
        // interface and is dangling once gameInterface is reset.
        ui = recording.get();
        engine_core->gameInterface = std::move(recording);
    }
    void TearDown() override {
        engine_core->gameInterface.reset();
        EngineCoreFixture::TearDown();
    }

    test::CallLog events;
    test::RecordingInterface* ui = nullptr;
};

// The Windows virtual key codes of the two modifier keys.
constexpr uint32_t Shift = 16, Ctrl = 17;

TEST_F(InputExports, KeysBecomeTheirEngineCodes) {
    struct Row {
        const char* name;
        std::vector<std::pair<bool, uint32_t>> keys; // down (true) or up, virtual key
        test::CallLog expected;
        std::set<uint32_t> held;
    };
    // Special keys get 0x10000 added: F1 is 112, or 0x70, and becomes 0x10070. Ctrl with a digit
    // has a code of its own, and releasing the digit raises the key-up of both that code and the
    // plain one. Ctrl+C raises its KeyPressed on release, not on the way down.
    const Row rows[] = {
        {"F1 is special", {{true, 112}}, {"KeyPressed(0x10070)", "OnKeyDown(0x10070)"}, {0x10070}},
        {"F10 is plain", {{true, 121}, {false, 121}}, {"OnKeyDown(0x79)", "OnKeyUp(0x79)"}, {}},
        {"Shift and Ctrl alone raise nothing",
         {{true, Shift}, {true, Ctrl}, {false, Ctrl}, {false, Shift}},
         {},
         {}},
        {"a plain digit only raises its key-up", {{true, '5'}, {false, '5'}}, {"OnKeyUp(0x35)"}, {}},
        {"Ctrl+5", {{true, Ctrl}, {true, '5'}}, {"KeyPressed(0x20009)", "OnKeyDown(0x20009)"}, {0x20009}},
        {"Ctrl+5 released",
         {{true, Ctrl}, {true, '5'}, {false, '5'}},
         {"KeyPressed(0x20009)", "OnKeyDown(0x20009)", "OnKeyUp(0x20009)", "OnKeyUp(0x35)"},
         {}},
        {"Ctrl+C copies",
         {{true, Ctrl}, {true, 'C'}, {false, 'C'}},
         {"OnKeyDown(0x43)", "KeyPressed(0x20002)", "OnKeyUp(0x43)"},
         {}},
        {"Escape up", {{false, 27}}, {"OnKeyUp(0x1001B)"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        events.clear();
        // Some rows end with Ctrl still down, so the held keys and both flags have to be cleared
        // or the next row would see its keys as Ctrl combinations.
        ui->heldKeys.clear();
        ui->ctrlHeld = ui->shiftHeld = false;
        for (const auto& [down, key] : row.keys)
            down ? Quellmar_KeyDown(key, 0) : Quellmar_KeyUp(key, 0);
        EXPECT_EQ(events, row.expected);
        EXPECT_EQ(ui->heldKeys, row.held);
    }
}

// Windows reports a double click as down, up, double, up. The double is passed on as a second down
// (0), and the release after it becomes the double-click up (7) in place of the plain one (3).
TEST_F(InputExports, ADoubleClickSendsDownUpDownAndDoubleUp) {
    const int32_t at = MAKELPARAM(10, 20);
    Quellmar_MouseDown(0, 0, at);
    Quellmar_MouseUp(0, 0, at);
    Quellmar_MouseDouble(0, 0, at);
    Quellmar_MouseUp(0, 0, at);
    // Middle and right: down events 2 and 1, double-click ups 9 and 8, plain ups 6 and 4.
    Quellmar_MouseDouble(1, 0, at);
    Quellmar_MouseUp(1, 0, at);
    Quellmar_MouseDouble(2, 0, at);
    // The first release uses up the double click, so the second one raises the plain up again.
    Quellmar_MouseUp(2, 0, at);
    Quellmar_MouseUp(2, 0, at);
    Quellmar_MouseUp(1, 0, at);
    // There is no button 3, and the expected list has no event for it.
    Quellmar_MouseDown(3, 0, at);
    EXPECT_EQ(events, (test::CallLog{"MouseButton(0)", "MouseButton(3)", "MouseButton(0)", "MouseButton(7)",
                                     "MouseButton(2)", "MouseButton(9)", "MouseButton(1)", "MouseButton(8)",
                                     "MouseButton(4)", "MouseButton(6)"}));
}

// Each half of the packed number is read as signed: 65535 becomes -1, as happens left of the
// window's origin, and -120 survives its trip through an unsigned WORD. The wheel's turn sits in
// the high half. A typed character outside ASCII passes unchanged.
TEST_F(InputExports, PositionsAndWheelTurnsAreSignedSixteenBitNumbers) {
    Quellmar_MouseMove(0, static_cast<int32_t>(MAKELPARAM(65535, 300)));
    Quellmar_MouseWheel(static_cast<uint32_t>(MAKELPARAM(0, 120)), 0);
    Quellmar_MouseWheel(static_cast<uint32_t>(MAKELPARAM(0, static_cast<WORD>(-120))), 0);
    Quellmar_KeyPress(0x44F, 0);
    EXPECT_EQ(events, (test::CallLog{"MouseMove(-1,300)", "Wheel(120)", "Wheel(-120)", "KeyPressed(0x44F)"}));
}

// The exports may be called before an interface exists or after it is gone. The ui pointer is
// dangling from here on, so only events may be checked.
TEST_F(InputExports, WithoutAnInterfaceNothingHappens) {
    engine_core->gameInterface.reset();
    events.clear();
    Quellmar_KeyDown(112, 0);
    Quellmar_MouseDown(0, 0, 0);
    Quellmar_MouseMove(0, 0);
    EXPECT_TRUE(events.empty());
}

} // namespace
