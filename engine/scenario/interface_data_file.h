// "InterfaceData.dat": the main state's InterfaceData table, saved at take-down and restored at set-up.
#pragma once

#include <string>

class LuaState;

constexpr const char* InterfaceDataFile = "InterfaceData.dat";

// What the file may hold. Scripts can fill InterfaceData without end, and every later run would read
// it back and carry it: entries and bytes past these are neither written nor read, with a log line.
constexpr int InterfaceDataMaxEntries = 10000;
constexpr size_t InterfaceDataMaxBytes = 1 << 20;

// One line per text, number or boolean entry: InterfaceData["<key>"]=<value> and CR LF. Keys and
// texts are escaped as script strings (so a value can never end the line or the string early), and
// numbers are written with nine significant digits so a float reads back exactly. Other entries are
// not written. An empty text when the global is not a table. Stops before the entry that would pass
// InterfaceDataMaxEntries or InterfaceDataMaxBytes; truncated (when given) says whether it did.
std::string WriteInterfaceDataText(LuaState& state, bool* truncated = nullptr);

// Reads the lines back as data, never as code: each well-formed line sets its entry in the state's
// InterfaceData table (created when the global is not a table); a line of any other form is skipped
// and logged with the source name and its line number. Returns the number of entries restored; past
// InterfaceDataMaxEntries the rest is refused with one log line.
int ReadInterfaceDataText(LuaState& state, const std::string& text, const std::string& sourceName);

// Set-up: the user folder's copy (what take-down wrote), at most InterfaceDataMaxBytes of it; none is
// no error. A copy in the working folder is never read: it may be another user's.
void RestoreInterfaceData(LuaState& state, const std::string& userFolder);
// Take-down: replaces the user folder's copy; a failure is logged.
void SaveInterfaceData(LuaState& state, const std::string& userFolder);
