// Putting a finished save archive in the place of the file it replaces, so that whenever the process
// stops, the old or the new file is under the name, never neither and never part of one.
#pragma once

#include <string>

// fileName without its last six characters, then "twkbak": "x.twksav" keeps its dot.
std::string SaveBackupName(const std::string& fileName);

// Syncs the complete temporary archive to the disk, keeps the file it replaces under its backup name
// (a hard link, else a copy), renames the temporary over the file in one step and syncs the folder.
// False when the temporary cannot be synced or renamed: the file is then as it was, and the
// temporary is left for the caller to remove.
bool PutSaveInPlace(const std::string& temporary, const std::string& fileName);
