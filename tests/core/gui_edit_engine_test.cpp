// The interface script the engine starts creates an edit and a chat box; the player's clicks and keys,
// arriving through the engine's input exports, type into the edit, copy and paste through the
// clipboard, and the script's OnKeyPressed sends the line to the chat box on ENTER.
#include "gui/gui_edit.h"
#include "gui/gui_manager.h"
#include "gui/gui_multiline_edit.h"
#include "gui/gui_window.h"
#include "interface_script_fixture.h"
#include "quellmar_api.h"
#include "win32.h"
#include "win32_standin.h"

namespace {

class GUIEditEngineTest : public test::InterfaceScriptFixture {
protected:
    void TearDown() override {
        win32::ResetClipboard();
        InterfaceScriptFixture::TearDown();
    }
};

template <class Control> Control* FirstOf(GUIManager& gui) {
    for (const uint32_t windowId : gui.WindowIds())
        for (const uint32_t id : gui.FindWindow(windowId)->ControlIds())
            if (auto* control = dynamic_cast<Control*>(gui.FindControl(id))) return control;
    return nullptr;
}

TEST_F(GUIEditEngineTest, KeysFromTheExportsTypeIntoTheClickedEdit) {
    GInterface* ui = StartInterface(
        "local font = GUIManager:CreateFont('Arial', 12, 400, false, false, false)\n"
           "local w = GUIManager:CreateWindow(0, 0, 0, 0, 1, 300, 200, {''}, 0, 0, 0, 0, 0, 0, 0, 0, "
           "false, false, 'Chat', 0, 0, 0, 0, font, nil, nil, nil, nil, nil)\n"
           "local chat = w:CreateMultilineEdit(10, 10, 0, 0, 0, 280, 4, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, "
           "'Welcome', 1, 1, 1, 1, font)\n"
           "local line = w:CreateEdit(10, 150, 0, 0, 0, 280, 0, 0, 0, 1, 1, 1, 1, 1, '', 1, 1, 1, 1, font)\n"
           "line.OnKeyPressed = function(edit, key)\n"
           "  if key == 'ENTER' then chat:AppendText('\\n' .. edit.Text) edit.Text = '' return true end\n"
           "end\n");
    ASSERT_TRUE(ui);
    GUIEdit* line = FirstOf<GUIEdit>(*ui->gui);
    GUIMultilineEdit* chat = FirstOf<GUIMultilineEdit>(*ui->gui);
    ASSERT_TRUE(line && chat);

    Quellmar_MouseDown(0, 0, MAKELPARAM(20, 155));
    Quellmar_MouseUp(0, 0, MAKELPARAM(20, 155));
    for (const uint32_t c : {uint32_t{'h'}, uint32_t{'i'}, uint32_t{' '}, uint32_t{0x416}})
        Quellmar_KeyPress(c, 0);
    EXPECT_EQ(line->Text(), "hi \xD0\x96");

    // Shift+Left twice selects the last two characters; Ctrl+C copies them; after Right twice,
    // Ctrl+V pastes them at the end.
    Quellmar_KeyDown(16, 0);
    Quellmar_KeyDown(0x25, 0);
    Quellmar_KeyDown(0x25, 0);
    Quellmar_KeyUp(16, 0);
    Quellmar_KeyDown(17, 0);
    Quellmar_KeyDown('C', 0);
    Quellmar_KeyUp('C', 0);
    Quellmar_KeyUp(17, 0);
    EXPECT_EQ(win32::ClipboardText(), " \xD0\x96");
    Quellmar_KeyDown(0x27, 0);
    Quellmar_KeyDown(0x27, 0);
    Quellmar_KeyDown(17, 0);
    Quellmar_KeyUp('V', 0);
    Quellmar_KeyUp(17, 0);
    EXPECT_EQ(line->Text(), "hi \xD0\x96 \xD0\x96");

    Quellmar_KeyPress(13, 0);
    EXPECT_EQ(line->Text(), "");
    EXPECT_EQ(chat->Text(), "Welcome\nhi \xD0\x96 \xD0\x96");
    EXPECT_EQ(chat->Lines().size(), 2u);
    EXPECT_TRUE(engine_core->scriptErrors.empty()) << engine_core->scriptErrors.front();
}

} // namespace
