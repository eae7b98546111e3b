// Object custom properties: copy, read, assign, save lines and make_mo.
#include "objects/custom_properties.h"

#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "bindings/script_world.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"

#include <array>
#include <cmath>
#include <locale>
#include <ostream>
#include <sstream>
#include <string_view>

namespace {

// Gives objects their own set of custom properties and turns it into script text and back.
// LuaCopyCustomProperties builds an object's table from its template; the get and set functions
// work on names that table already holds. A Lua table cannot store nil, so a declared property
// without a value holds a marker, which reads as nil. WriteCustomPropertiesScript writes what
// differs from the template, passing values to WriteScriptValue, and make_mo rebuilds the map
// object references written there. The list of classes serves both directions.
struct MapObjectClass {
    const char* saveName;
    uint32_t ScriptClassTagTable::*tag;
};

// The writer and make_mo both search this list, so a changed save name makes make_mo return nil
// for text written under the old one. The member pointers let the list be constant while the tags
// are read from ScriptClassTags at each call.
constexpr std::array<MapObjectClass, 8> mapObjectClasses = {{
    {"ObjectClass.StaticModel", &ScriptClassTagTable::smObject},
    {"ObjectClass.BareInteractive", &ScriptClassTagTable::biObject},
    {"ObjectClass.Building", &ScriptClassTagTable::buildingObject},
    {"ObjectClass.Creature", &ScriptClassTagTable::creatureObject},
    {"ObjectClass.Light", &ScriptClassTagTable::lightObject},
    {"ObjectClass.Marker", &ScriptClassTagTable::markerObject},
    {"ObjectClass.ParticleEffect", &ScriptClassTagTable::particleEffectObject},
    {"ObjectClass.Projectile", &ScriptClassTagTable::projectileObject},
}};

LuaValue EmptyMarker() {
    return {ScriptClassTags.customPropertyEmpty, 0};
}

bool IsEmptyMarker(LuaValue value) {
    return IsScriptClassTag(value.tag, ScriptClassTags.customPropertyEmpty);
}

// The table a holder keeps in `global`; null when it keeps none or lives in another global state.
LuaTable* TableIn(const CLuaObjectRef& holder, const LuaGlobalState* global) {
    // Payloads are looked up in one particular global state, so a holder from another state must
    // not be resolved here.
    const LuaValue value = holder.Value();
    if (!value.IsTable() || !global || holder.Global() != global) return nullptr;
    return global->Table(value.payload);
}

bool HasDoNotCopy(const LuaTable& table, LuaGlobalState& global) {
    return table.Get(LuaValue::String(global.NewStringFromText("__DoNotCopy"))).IsTrue();
}

// A new table with the same pairs; tables inside stay shared.
LuaValue ShallowCopy(LuaGlobalState& global, const LuaTable& source) {
    LuaTable& copy = global.NewTable();
    LuaValue key, value;
    while (source.Next(key, value))
        copy.Set(key, value);
    return LuaValue::Table(copy.index);
}

const LuaString* StringOf(const LuaGlobalState& global, LuaValue value) {
    return value.IsString() ? global.String(value.payload) : nullptr;
}

// Letters, digits and '_', not starting with a digit, and no reserved word: what may follow "O.".
bool IsPlainName(const LuaString& name) {
    // Character ranges are spelled out, so the locale has no say. A name like hp_2 is plain, while
    // 2hp is not and must be written in brackets.
    const std::string_view text(name.Text(), name.length);
    if (text.empty() || name.reserved != 0 || (text[0] >= '0' && text[0] <= '9')) return false;
    for (const char c : text) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_') return false;
    }
    return true;
}

void WriteNumber(std::ostream& out, float number) {
    // Division by zero gives nil in scripts, so infinities are written as numerals too large for a
    // float, and NaN, which no script text can make, as nil.
    if (std::isnan(number)) {
        out << "nil";
        return;
    }
    if (std::isinf(number)) {
        out << (number > 0 ? "1e39" : "-1e39");
        return;
    }
    // A separate stream in the classic locale keeps the decimal point a '.' and ignores whatever
    // formatting is set on out.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << number;
    out << text.str();
}

void WriteBytes(std::ostream& out, uint32_t word, bool highFirst) {
    // The word 0x01020304 is written as 1,2,3,4 with the high byte first and as 4,3,2,1 otherwise.
    for (int n = 0; n < 4; ++n) {
        const int shift = highFirst ? 24 - 8 * n : 8 * n;
        out << (n ? "," : "") << ((word >> shift) & 0xffu);
    }
}

const char* SaveNameOfClass(uint32_t tag) {
    for (const MapObjectClass& c : mapObjectClasses)
        if (IsScriptClassTag(tag, ScriptClassTags.*c.tag)) return c.saveName;
    return nullptr;
}

} // namespace

// A quoted string literal that reads back as exactly these bytes.
void WriteQuoted(std::ostream& out, std::string_view text) {
    out << '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out << "\\\"";
            break;
        case '\\':
            out << "\\\\";
            break;
        case '\n':
            out << "\\n";
            break;
        case '\r':
            out << "\\r";
            break;
        default:
            // The cast matters where char is signed: bytes from 0x80 up would be negative, and so
            // be taken for control characters instead of being written as they are.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                // Three digits always, so a digit that follows is not taken into the escape.
                const auto code = static_cast<unsigned>(static_cast<unsigned char>(c));
                // Byte 7 followed by the digit 1 becomes \0071, which reads back as the same two
                // characters.
                out << '\\' << code / 100 << code / 10 % 10 << code % 10;
            } else {
                out << c;
            }
        }
    }
    out << '"';
}

void LuaCopyCustomProperties(CLuaObjectRef& object, const CLuaObjectRef& templateProperties) {
    LuaGlobalState* global = templateProperties.Global();
    const LuaTable* source = TableIn(templateProperties, global);
    // A template without properties also clears what the object held before.
    if (!source) {
        object.Reset();
        return;
    }
    LuaTable& copy = global->NewTable();
    object = global->MakeRef(LuaValue::Table(copy.index));
    LuaValue key, value;
    while (source->Next(key, value)) {
        if (key.IsNumber()) {
            // An array element names a property declared without a value.
            copy.Set(value, EmptyMarker());
        } else if (key.IsString()) {
            const LuaTable* table = value.IsTable() ? global->Table(value.payload) : nullptr;
            // Tables are copied one level deep so that objects do not share changes to them; one
            // marked __DoNotCopy stays shared with the template. Pairs whose key is neither number
            // nor string are left out.
            copy.Set(key, table && !HasDoNotCopy(*table, *global) ? ShallowCopy(*global, *table) : value);
        }
    }
}

bool LuaTableHasDoNotCopy() {
    LuaState* main = LuaEngineMainState;
    // Looks at the value on top of the main state's stack, which the caller must have put there;
    // without a main state the answer is false.
    const LuaTable* table = main ? main->ToTable(-1) : nullptr;
    return table && HasDoNotCopy(*table, *main->global);
}

int LuaGetCustomProperty(const CLuaObjectRef& object, LuaState& state) {
    LuaTable* table = TableIn(object, state.global);
    // The result -1 means that no such property is declared, unlike 1 with nil pushed, which is a
    // declared property that is empty.
    if (!table) return -1;
    const LuaValue key = state.ValueAt(2);
    const LuaValue value = table->Lookup(key);
    if (value.IsNil()) return -1;
    if (IsEmptyMarker(value)) return state.PushNil(), 1;
    // An object reference holds an ID and not a pointer, so it is looked up at each read to learn
    // whether the object still exists.
    if (IsMapObjectClassTag(value.tag) && !EngineScriptWorld().FindObject(value.payload)) {
        // The object was deleted: from now on the property reads as empty.
        table->Set(key, EmptyMarker());
        return state.PushNil(), 1;
    }
    return state.Push(value), 1;
}

bool LuaSetCustomProperty(const CLuaObjectRef& object, LuaState& state) {
    LuaTable* table = TableIn(object, state.global);
    if (!table) return false;
    const LuaValue key = state.ValueAt(2);
    // Assignment cannot declare a property; false tells the caller that nothing was stored.
    if (table->Lookup(key).IsNil()) return false;
    const LuaValue value = state.ValueAt(3);
    // Storing nil itself would remove the key and with it the declaration. With the marker, a
    // property set to 5, then nil, then 7 accepts the last value too.
    table->Set(key, value.IsNil() ? EmptyMarker() : value);
    return true;
}

void WriteCustomPropertiesScript(const CLuaObjectRef& object, std::ostream& out,
                                 const CLuaObjectRef& templateProperties) {
    LuaState* main = LuaEngineMainState;
    if (!main) return;
    LuaGlobalState& global = *main->global;
    const LuaTable* table = TableIn(object, &global);
    if (!table) return;
    const LuaTable* defaults = TableIn(templateProperties, &global);
    LuaStackGuard guard(*main);
    LuaValue key, value;
    while (table->Next(key, value)) {
        const LuaString* name = StringOf(global, key);
        if (!name) {
            out << "--CustomProp Not String Key\n";
            continue;
        }
        const LuaValue templateValue = defaults ? defaults->Get(key) : LuaValue{};
        const bool notSaved = value.tag == LuaTagFunction || value.tag == LuaTagCFunction || value.IsTable();
        // Skips what a fresh copy of the template would hold anyway. A property declared by name
        // alone is an array element there, so looking it up by name gives nil while the object
        // holds the marker. Functions and tables are not written at all.
        if (LuaRawEqual(value, templateValue) || (templateValue.IsNil() && IsEmptyMarker(value)) || notSaved)
            continue;
        const std::string_view text(name->Text(), name->length);
        if (IsPlainName(*name)) {
            out << "O." << text;
        } else {
            out << "O[";
            WriteQuoted(out, text);
            out << "]";
        }
        // Reached when the template gives a value and the object's was emptied; without this line
        // the template's value would come back on loading.
        if (IsEmptyMarker(value)) {
            out << "=nil\n";
            continue;
        }
        out << "=";
        // WriteScriptValue reads from the stack, so the value is pushed for it and taken off again
        // before the next pair.
        main->Push(value);
        WriteScriptValue(out, *main, -1);
        main->SetTopIndex(-2);
        out << "\n";
    }
}

void WriteScriptValue(std::ostream& out, LuaState& state, int index) {
    const LuaValue value = state.ValueAt(index);
    switch (value.tag) {
    case LuaTagNumber:
        WriteNumber(out, value.AsNumber());
        return;
    case LuaTagString: {
        const LuaString& text = *state.global->String(value.payload);
        WriteQuoted(out, std::string_view(text.Text(), text.length));
        return;
    }
    case LuaTagNil:
        out << "nil";
        return;
    case LuaTagBoolean:
        out << (value.payload ? "true" : "false");
        return;
    case LuaTagHandle:
        out << "pointer_make(";
        // Handles go high byte first, whereas make_mo below takes the lowest first; the two orders
        // must not be mixed.
        WriteBytes(out, value.payload, true);
        out << ")";
        return;
    default:
        if (const char* saveName = SaveNameOfClass(value.tag)) {
            out << "make_mo(\"" << saveName << "\",";
            WriteBytes(out, value.payload, false);
            out << ")";
            return;
        }
        out << "nil" << state.TypeName(value.tag);
    }
}

int make_mo(LuaState* state) {
    state->CheckArgCount(5, 5);
    const std::string_view className = LuaCheckString(*state, 0, 1);
    std::array<uint32_t, 4> bytes{};
    for (int n = 0; n < 4; ++n)
        bytes[n] = static_cast<uint32_t>(LuaCheckInteger(*state, n + 1, n + 2));
    // Not masked: a "byte" of 256 carries into the next one.
    const uint32_t objectId = ((bytes[3] * 256 + bytes[2]) * 256 + bytes[1]) * 256 + bytes[0];
    // Object 513 is written as 1,2,0,0 and comes back as 2 * 256 + 1. A class whose tag is still 0
    // gives nil, as does an unknown name. The object's existence is not checked here but when
    // LuaGetCustomProperty reads the value.
    for (const MapObjectClass& c : mapObjectClasses)
        if (className == c.saveName && ScriptClassTags.*c.tag != 0)
            return state->Push({ScriptClassTags.*c.tag, objectId}), 1;
    return state->PushNil(), 1;
}
