// Converting event values from and to script values and their byte form.
#include "scenario/g_event_value.h"

#include "bindings/script_class_lookup.h"
#include "bindings/script_class_tags.h"
#include "bindings/script_world.h"
#include "objects/g_map_object_base.h"
#include "script/state.h"
#include "stx/abstract_stream.h"
#include "stx/number_cast.h"
#include "stx/stream_io.h"

#include <bit>
#include <cmath>
#include <limits>

// Turns script values into tagged event values and back, and carries them through a byte stream.
// The kind says which one field counts; the others are ignored, also by the comparison. Both
// conversions from script share the plain kinds and differ in how they accept objects: by a lookup
// in the world or by class tag alone. Write and Read must agree on the width of each field, since
// only the kind byte tells the reader what follows.
GEventValue GEventValue::Number(float value) {
    GEventValue made;
    made.kind = Kind::Number;
    made.number = value;
    return made;
}

GEventValue GEventValue::Handle(uint32_t word) {
    GEventValue made;
    made.kind = Kind::Handle;
    made.handle = word;
    return made;
}

GEventValue GEventValue::ObjectID(uint32_t objectId) {
    GEventValue made;
    made.kind = Kind::ObjectID;
    made.id = objectId;
    return made;
}

namespace {

// The kinds both conversions share; false for any other value.
bool FromPlainScriptValue(LuaState& state, int index, GEventValue& out) {
    const LuaValue script = state.ValueAt(index);
    switch (script.tag) {
    case LuaTagHandle:
        out = GEventValue::Handle(script.payload);
        return true;
    case LuaTagNumber:
        out = GEventValue::Number(script.AsNumber());
        return true;
    case LuaTagBoolean:
        out = GEventValue(script.payload != 0);
        return true;
    case LuaTagString:
        out = GEventValue(std::string(state.ToString(index)));
        return true;
    // The output is written only when a kind matches, so after false the caller's value is still
    // nil and the object checks can follow.
    default:
        return false;
    }
}

} // namespace

GEventValue GEventValue::FromScriptArg(LuaState& state, int index) {
    GEventValue plain;
    if (FromPlainScriptValue(state, index, plain)) return plain;
    const LuaValue script = state.ValueAt(index);
    ScriptWorld& world = EngineScriptWorld();
    // The tag alone is not enough: the ID must still be found in the world, so a script's
    // reference to a removed object becomes nil.
    if (IsMapObjectClassTag(script.tag) && world.FindObject(script.payload)) return ObjectID(script.payload);
    if (IsScriptClassTag(script.tag, ScriptClassTags.battalion) && world.FindBattalion(script.payload))
        return ObjectID(script.payload);
    return {};
}

GEventValue GEventValue::FromScriptArgTyped(LuaState& state, int index) {
    GEventValue plain;
    if (FromPlainScriptValue(state, index, plain)) return plain;
    const LuaValue script = state.ValueAt(index);
    // The tag is looked up by name in the state passed in, not taken from ScriptClassTags, because
    // the value's class belongs to that state.
    if (IsScriptClassTag(script.tag, FindScriptClassTag(state, "MapObject"))) return ObjectID(script.payload);
    return {};
}

void GEventValue::Push(uint32_t classTag, LuaState& state) const {
    switch (kind) {
    case Kind::Handle:
        state.PushHandle(handle);
        return;
    case Kind::Number:
        state.PushNumber(number);
        return;
    case Kind::Boolean:
        state.PushBoolean(boolean);
        return;
    case Kind::String:
        state.PushStdString(text);
        return;
    case Kind::ObjectID:
        state.Push({classTag, id});
        return;
    // Nil and kind numbers outside the enum still push one value, so the caller can count on the
    // stack growing by one.
    default:
        state.PushNil();
    }
}

void GEventValue::PushResolved(LuaState& state) const {
    // Push uses the class tag for object IDs alone, so 0 will do for the other kinds.
    if (kind != Kind::ObjectID) return Push(0, state);
    ScriptWorld& world = EngineScriptWorld();
    if (GMapObjectBase* object = world.FindObject(id)) return object->PushToScript(state);
    // A battalion tag of 0 is treated as no class to push with, so even a living battalion then
    // becomes nil.
    if (world.FindBattalion(id) && ScriptClassTags.battalion != 0)
        return Push(ScriptClassTags.battalion, state);
    state.PushNil();
}

bool GEventValue::ToInt32(int32_t& out) const {
    // Set first, so that both failure returns leave 0 behind.
    out = 0;
    if (kind != Kind::Number || std::isnan(number)) return false;
    // The upper bound is excluded because 2147483648.0f is exactly one more than the largest
    // int32; the next float below it, 2147483520, passes. The lower bound itself fits and is
    // accepted.
    if (number < -2147483648.0f || number >= 2147483648.0f) return false;
    out = stx::saturate_cast<int32_t>(number);
    return true;
}

void GEventValue::Write(stx::abstract_writer& writer) const {
    const uint8_t kindByte = static_cast<uint8_t>(kind);
    writer.write(&kindByte, 1);
    switch (kind) {
    case Kind::Handle:
        return stx::write_value<uint32_t>(writer, handle);
    case Kind::Number:
        return stx::write_value(writer, number);
    case Kind::Boolean:
        return stx::write_value<uint8_t>(writer, boolean ? 1 : 0);
    case Kind::String: {
        // The length written always equals the bytes that follow.
        const uint32_t length = static_cast<uint32_t>(std::min<size_t>(text.size(), 65535));
        // The length field has 16 bits: a text of 70000 bytes goes out as 65535, and the last 4465
        // bytes are dropped.
        stx::write_value(writer, static_cast<uint16_t>(length));
        if (length != 0) writer.write(text.data(), length);
        return;
    }
    case Kind::ObjectID:
        return stx::write_value<uint32_t>(writer, id);
    default:
        return;
    }
}

bool GEventValue::Read(stx::abstract_reader& reader) {
    const uint32_t kindByte = stx::read_value<uint8_t>(reader);
    // Stored before it is checked, so after a false return the kind may be a number outside the
    // enum.
    kind = static_cast<Kind>(kindByte);
    switch (kind) {
    case Kind::Nil:
        return true;
    case Kind::Handle:
        handle = stx::read_value<uint32_t>(reader);
        return true;
    case Kind::Number:
        number = stx::read_value<float>(reader);
        return true;
    case Kind::Boolean:
        boolean = stx::read_value<uint8_t>(reader) != 0;
        return true;
    case Kind::String: {
        const uint32_t length = stx::read_value<uint16_t>(reader);
        if (length == 0) return true;
        // Checked against what is left before allocating: a peer's length cannot make us reserve
        // memory for bytes that never came.
        const int64_t left = static_cast<int64_t>(reader.size()) - reader.position();
        if (left < static_cast<int64_t>(length)) throw stx::abstract_reader::past_end_exception{};
        text.resize(length);
        reader.read(text.data(), length);
        return true;
    }
    case Kind::ObjectID:
        id = stx::read_value<uint32_t>(reader);
        return true;
    default:
        return false;
    }
}

bool operator==(const GEventValue& a, const GEventValue& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case GEventValue::Kind::Handle:
        return a.handle == b.handle;
    case GEventValue::Kind::Number:
        // Compares bits and not values: two NaNs with the same bits are equal, while 0.0 and -0.0
        // differ, so equal numbers have the same byte form.
        return std::bit_cast<uint32_t>(a.number) == std::bit_cast<uint32_t>(b.number);
    case GEventValue::Kind::Boolean:
        return a.boolean == b.boolean;
    case GEventValue::Kind::String:
        return a.text == b.text;
    case GEventValue::Kind::ObjectID:
        return a.id == b.id;
    // Two nil values are equal, with no field to compare.
    default:
        return true;
    }
}
