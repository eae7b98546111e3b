// Object custom properties: the per-object copy of a template's declared properties, reading and
// assigning them by declared name, writing the changed ones as save lines, and make_mo.
//
// A template declares its properties in one table: a string key holds a property with a default,
// an array element names a property declared without one. Each object gets its own table, one level
// deep; a declared property that holds nil stores the ObjectCustomPropertyEmptyValue marker, so
// "declared and nil" differs from "not declared". Everything lives in the engine's main script state.
#pragma once

#include <iosfwd>
#include <string_view>

class CLuaObjectRef;
class LuaState;

// Called by the map-object constructor: the object's holder gets a new table holding the template's
// properties (an empty template holder gives an empty object holder). Table defaults are copied one
// level deep, unless they have a true __DoNotCopy field, in which case all objects share them.
void LuaCopyCustomProperties(CLuaObjectRef& object, const CLuaObjectRef& templateProperties);
// Whether the table on top of the main state's stack has a __DoNotCopy field that is neither nil nor
// false; the stack is left as it was.
bool LuaTableHasDoNotCopy();

// The key is argument 2. Pushes the property and returns 1 (the marker, and a map object that no
// longer exists, read as nil; the latter is replaced by the marker), or returns -1 without pushing
// when the object has no table or the key is not declared.
int LuaGetCustomProperty(const CLuaObjectRef& object, LuaState& state);
// Key argument 2, value argument 3 (nil stores the marker). False when the object has no table or
// the key is not declared; the class's set operation then raises the no-member error.
bool LuaSetCustomProperty(const CLuaObjectRef& object, LuaState& state);

// One "O.<key>=<value>\n" line for every property that differs from the template; tables,
// functions and properties left empty as the template had them are not written. A key that is no
// plain name is written as O["<key>"] so the line can never turn into other code.
void WriteCustomPropertiesScript(const CLuaObjectRef& object, std::ostream& out,
                                 const CLuaObjectRef& templateProperties);
// One value as script text: numbers (six significant digits), escaped strings, nil, booleans,
// map objects as make_mo(...), handles as pointer_make(...), anything else as "nil" and its type name.
void WriteScriptValue(std::ostream& out, LuaState& state, int index);

// A quoted script string literal that reads back as exactly these bytes (quotes, backslashes and
// control characters escaped): save lines are run as scripts, so names must not leak out of it.
void WriteQuoted(std::ostream& out, std::string_view text);

// make_mo(class name, b0, b1, b2, b3): a map-object value of that class (for example
// "ObjectClass.Creature") whose object ID is b0 + 256 b1 + 65536 b2 + 16777216 b3, nil for an
// unknown class name. It does not check that the object exists.
int make_mo(LuaState* state);
