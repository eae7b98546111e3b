// The text forms of a map object: its common save lines and its debug dump.
#include "objects/custom_properties.h"
#include "objects/g_map_object_base.h"
#include "objects/g_object_id_index.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"

#include <cstring>
#include <ostream>
#include <string_view>

namespace {
// The characters of a held script string; empty for anything else.
std::string_view HeldText(const CLuaObjectRef& ref) {
    // The returned view points into the string's own storage in the script global, so it is valid
    // only while that string lives; callers here write it out at once. A reference without a
    // global, or one holding something other than a string, yields an empty view.
    LuaGlobalState* global = ref.Global();
    const LuaValue value = ref.Value();
    if (!global || !value.IsString()) return {};
    const LuaString* text = global->String(value.payload);
    return {text->Text(), text->length};
}

// Copies the raw bytes, so 1.0f gives 1065353216. The dump prints this beside the decimal form,
// because two floats can differ in their last bits and still print the same decimal digits.
uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void WriteVector(std::ostream& out, const char* name, const GVector3& v) {
    out << "\t" << name << "={" << v[0] << "," << v[1] << "," << v[2] << "}\r\n";
}
} // namespace

void GMapObjectBase::SaveScript(std::ostream& out, bool withLinks) {
    if (!LuaName.IsEmpty()) {
        // Saves run as scripts: the name is a quoted literal (plain names come out byte for byte).
        out << "O.ScriptName=";
        WriteQuoted(out, HeldText(LuaName));
        out << "\n";
    }
    if (!withLinks) return;
    GObjectIDIndex* index = Index();
    // The link is written only while the associate is still in the index, so a stale ID leaves no
    // line. The ID goes out as four bytes, lowest first: 0x01020304 becomes LAbyID(O,4,3,2,1).
    if (AssociateID != 0 && index && index->Find(AssociateID))
        out << "LAbyID(O," << (AssociateID & 0xff) << "," << (AssociateID >> 8 & 0xff) << ","
            << (AssociateID >> 16 & 0xff) << "," << (AssociateID >> 24) << ")\n";
    WriteCustomPropertiesScript(CustomProperties, out, Template->CustomProperties);
}

void GMapObjectBase::DebugDump(std::ostream& out) {
    out << "ID=" << ID << "\r\n";
    out << "\tRandom=" << NextRandom() << "\r\n";
    out << "\tFlags=" << Flags << "\r\n";
    out << "\tTemplate->Name=" << Template->Name << "\r\n";
    out << "\tLocation={" << x << "," << y << "," << MapLevel << "}\r\n";
    out << "\tElevation=" << Elevation << " " << Bits(Elevation) << "\r\n";
    out << "\tHover=" << Hover << "\r\n";
    WriteVector(out, "Forward", Forward);
    WriteVector(out, "Upward", Upward);
    out << "\tLuaName=" << HeldText(LuaName) << "\r\n";
    out << "\tAssociateID=" << AssociateID << "\r\n";
    out << "\tStandingOnID=" << StandingOnID << "\r\n";
    LuaState* state = LuaEngineMainState;
    const LuaValue properties = CustomProperties.Value();
    // The payload is looked up in the main state's global, so a table that belongs to another
    // global must be turned away before it is resolved.
    if (!state || !properties.IsTable() || CustomProperties.Global() != state->global) return;
    const LuaTable& table = *state->global->Table(properties.payload);
    LuaValue key, value;
    while (table.Next(key, value)) {
        const int top = state->FrameCount();
        // WriteScriptValue reads from the stack, so the key is pushed first and sits at -2, with
        // the value above it at -1.
        state->Push(key);
        state->Push(value);
        out << "\t";
        WriteScriptValue(out, -2);
        out << "=";
        WriteScriptValue(out, -1);
        out << "\r\n";
        // Drops the pair again, so the stack does not grow with each property.
        state->SetTopIndex(top);
    }
}

// The index is a stack index of the main state, so the caller must have pushed the value there.
// Tables and functions are written as a fixed word, without their contents.
void WriteScriptValue(std::ostream& out, int index) {
    LuaState* state = LuaEngineMainState;
    if (!state) {
        out << "Unknown";
        return;
    }
    const LuaValue value = state->ValueAt(index);
    switch (value.tag) {
    case LuaTagNil:
        out << "nil";
        return;
    case LuaTagNumber:
        out << value.AsNumber();
        return;
    case LuaTagString: {
        const LuaString* text = state->global->String(value.payload);
        out << '"' << std::string_view(text->Text(), text->length) << '"';
        return;
    }
    case LuaTagTable:
        out << "Table";
        return;
    case LuaTagFunction:
        out << "LuaFunc";
        return;
    case LuaTagCFunction:
        out << "CFunc";
        return;
    case LuaTagBoolean:
        out << (value.IsTrue() ? "true" : "false");
        return;
    case LuaTagHandle:
        out << value.payload;
        return;
    default:
        // The built-in tags are handled above, so a tag from LuaTagFirstClass upward is taken as
        // an engine class value.
        out << (value.tag >= LuaTagFirstClass ? "CInterface" : "Unknown");
    }
}
