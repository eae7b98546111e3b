// ChildTextObject: one member, Text. Values carry a handle word, so a destroyed label raises instead
// of being read.
#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "objects/g_child_text_object.h"
#include "objects/script_class_handlers.h"
#include "objects/script_member_binding.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/string.h"

namespace {

LuaInterfacePropertyManager<GChildTextObject> members;
// Keys the table does not hold read nil.
const LuaEngineClass textClass{"ChildTextObject", &members, &ChildTextObjectTag, true};

// A string up to its first zero byte, a number in its text form, anything else the empty text.
CLuaBind_Functions<GChildTextObject> text{
    [](LuaState& state, GChildTextObject& label) { state.PushStdString(label.Text); },
    [](LuaState& state, GChildTextObject& label) {
        LuaValue value = state.ValueAt(3);
        if (value.IsString())
            label.Text = state.global->String(value.payload)->Text();
        else if (value.IsNumber())
            label.Text = state.global->NumberToString(value);
        else
            label.Text.clear();
    }};

} // namespace

void LuaSetUp_ChildText(LuaState& state) {
    if (members.Size() == 0) members.Add({"Text", &text});
    LuaRegisterEngineClass<textClass>(state);
}
