// The child-object methods that dead objects, projectiles and units bind: each resolves its own self
// and then hands its modeled object here. Every one leaves its results on the stack and returns
// their count.
#pragma once

class GModeledObject;
class LuaState;

// NewChildObject(name, user value, position, spin, lean, lean direction, animation follows parent,
// template name [, use parent draw distance]): the new child, or nil when the template makes none.
int LuaNewChildObject(LuaState& state, GModeledObject& parent);
// The reader of a child's save line: as NewChildObject, with the ID given as four bytes (lowest
// first) and the position as three numbers.
int LuaNewChildObjectSaved(LuaState& state, GModeledObject& parent);
// GetChildObject(name): the first child of that name, or nil.
int LuaGetChildObject(LuaState& state, GModeledObject& parent);
// DestroyChildObject(name): whether a child of that name was deleted.
int LuaDestroyChildObject(LuaState& state, GModeledObject& parent);
// Children(): (pop, stack) holding the children in list order, so a for loop visits the last first.
int LuaPushChildren(LuaState& state, GModeledObject& parent);
