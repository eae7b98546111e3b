// The saved lines that re-create one map object: its creation line, then its kind's lines.
#pragma once

#include <iosfwd>

class GMapObjectBase;

// "O=NewObj(M,...)" with the owner for units, then the object's own lines. Used for objects the cell
// walk of the map's writer does not reach, such as the members of a garrison.
void WriteObjectCreationScript(std::ostream& out, GMapObjectBase& object, bool gameSave);
