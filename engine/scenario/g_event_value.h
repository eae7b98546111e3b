// One parameter of an input event or an interface signal: its kinds, its conversions from and to
// script values, and its byte form between peers.
#pragma once

#include <cstdint>
#include <string>

class LuaState;
namespace stx {
class abstract_reader;
class abstract_writer;
} // namespace stx

// Map objects and battalions travel by ID, never by pointer, so a value stays meaningful after the
// object is gone. The kind numbers are the wire form: never renumber them.
struct GEventValue {
    enum class Kind : uint32_t { Nil = 0, Handle = 1, Number = 2, Boolean = 3, String = 4, ObjectID = 5 };

    GEventValue() = default;
    explicit GEventValue(bool value) : kind(Kind::Boolean), boolean(value) {}
    explicit GEventValue(std::string textValue) : kind(Kind::String), text(std::move(textValue)) {}
    explicit GEventValue(const char* textValue) : kind(Kind::String), text(textValue) {}
    static GEventValue Number(float value);
    static GEventValue Handle(uint32_t word);
    static GEventValue ObjectID(uint32_t id);

    // A script value of the main state: handles, numbers, booleans, strings, live map objects and
    // live battalions (by ID); anything else (nil, tables, functions, dead objects) becomes nil.
    static GEventValue FromScriptArg(LuaState& state, int index);
    // A script value of the interface's state: handles, numbers, booleans and strings as above; a
    // value of that state's MapObject class gives its ID unchecked (the object may be gone); anything
    // else becomes nil.
    static GEventValue FromScriptArgTyped(LuaState& state, int index);

    // Pushes exactly one value; object IDs as a value of the given class tag, unknown kinds as nil.
    void Push(uint32_t classTag, LuaState& state) const;
    // As Push, but an object ID is looked up: a live map object pushes itself, else a live battalion
    // a Battalion value, else nil.
    void PushResolved(LuaState& state) const;

    // The number as a whole number, truncated toward zero: false (and 0) when the value is not a
    // number, is NaN or lies outside the 32-bit range. Numbers come from peers, so a plain cast would
    // let one peer's bytes reach undefined behaviour.
    bool ToInt32(int32_t& out) const;

    // The byte form: kind byte, then the kind's field (u32 handle, f32 number, u8 boolean, u16 length
    // and text bytes, u32 object ID); little-endian. Texts longer than 65535 bytes are cut there.
    void Write(stx::abstract_writer& writer) const;
    // False for an unknown kind byte (the caller abandons the message); a short stream throws the
    // reader's past-end exception. Read into a fresh value: an empty text leaves the text as it was.
    bool Read(stx::abstract_reader& reader);

    Kind kind = Kind::Nil;
    uint32_t handle = 0;
    float number = 0;
    bool boolean = false;
    uint32_t id = 0;
    std::string text;
};

bool operator==(const GEventValue& a, const GEventValue& b);
