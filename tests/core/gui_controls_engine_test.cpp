// The interface script the engine starts creates a window with a static text, a static image, a
// portrait, a progress bar and a shape, and each shows up in the GUI's queued render commands.
#include "gui/gui_manager.h"
#include "interface_script_fixture.h"

#include <algorithm>

namespace {

using GUIControlsEngineTest = test::InterfaceScriptFixture;

TEST_F(GUIControlsEngineTest, TheStartScriptsControlsQueueTheirDraws) {
    GInterface* ui = StartInterface(
        "local font = GUIManager:CreateFont('Arial', 12, 400, false, false, false)\n"
           "local w = GUIManager:CreateWindow(0, 0, 0, 0, 1, 300, 200, {''}, 0, 0, 0, 0, 0, 0, 0, 0, "
           "false, false, 'Controls', 0, 0, 0, 0, font, nil, nil, nil, nil, nil)\n"
           "w:CreateStaticText(10, 10, 0, 0, 0, 100, 'Gold <span color=\\'ffcc00\\'>100</span>', 1, 1, 1, 1, "
           "font)\n"
           "w:CreateStaticImage(10, 40, 0, 0, 0, 20, 20, {''}, 0, 1, 0, 1, false, 0)\n"
           "w:CreatePortrait(10, 70, 0, 0, 0, 64, 64)\n"
           "local bar = w:CreateProgressBar(100, 40, 0, 0, 0, 50, 8, 0, 0, 0, 1, 1, 0, 0, 1, true)\n"
           "bar.PercentComplete = 0.5\n"
           "w:CreateShape(100, 70, 0, 0, 0, 30, 30, nil, 1, 1, 1, 1, 0, 0, 0, 0, false, 0)\n");
    ASSERT_TRUE(ui);

    ui->gui->QueueCommands();
    std::vector<GUICommandKind> kinds;
    for (const GUIRenderCommand& command : ui->gui->RenderList().Commands())
        kinds.push_back(command.kind);
    auto count = [&](GUICommandKind kind) { return std::count(kinds.begin(), kinds.end(), kind); };
    EXPECT_EQ(count(GUICommandKind::Text), 1) << "the label on one line";
    EXPECT_EQ(count(GUICommandKind::Portrait), 1);
    EXPECT_EQ(count(GUICommandKind::Outline), 1) << "the shape's outline";
    // The image's colour, the bar's fill and background (the window's interior is transparent).
    EXPECT_EQ(count(GUICommandKind::ColoredQuad), 3);
    const GUIRenderCommand* text = nullptr;
    for (const GUIRenderCommand& command : ui->gui->RenderList().Commands())
        if (command.kind == GUICommandKind::Text) text = &command;
    ASSERT_TRUE(text);
    const GUITextSlot& slot = ui->gui->RenderList().TextSlot(text->textSlot);
    EXPECT_EQ(slot.text, "Gold 100");
    ASSERT_EQ(slot.spans.size(), 2u);
    EXPECT_EQ(slot.spans[1].index, 5);
    ui->gui->RenderList().Clear();
}

} // namespace
