// How a GDataValue is stored in the value column of the user database and the server value cache.
#pragma once

#include "stx/sql.h"
#include "userdata/g_data_value.h"

struct sqlite3_stmt;

// An integer (taken as 32 bits, then as a float) or a real gives a number, the exact texts 'true'
// and 'false' a boolean, any other text a text; SQL NULL and blobs give nil.
GDataValue ReadStoredValue(sqlite3_stmt* statement, int column);
// A number binds as a real, a boolean as the text 'true' or 'false', a text as itself. Nil values
// are never stored (their rows are deleted).
stx::sql::parameter StoredValueParameter(const GDataValue& value);
// A text column's bytes; the empty text for any other type.
std::string ReadStoredText(sqlite3_stmt* statement, int column);
