// Reading script files for the engine's script states: regular files only, to their end, and every
// failure a text that names the file.
#pragma once

#include <string>

enum class ScriptFileSource {
    DiskOrPack, // the pack-archive file system: a disk file first, else the pack archive
    DiskOnly,
};

enum class ScriptFileRead {
    Read,
    Missing, // found nowhere
    Refused, // a FIFO, device, socket or folder under the name, or reading failed part way
};

// Read with the file's whole text; otherwise failure names the file: "Couldn't Open File \"<path>\"",
// followed by ": not a regular file" for a FIFO, device, socket or folder, or
// "Couldn't Read File \"<path>\": <why>" when reading failed part way (a damaged archive member, a
// read error). Nothing is thrown but out of memory.
ScriptFileRead ReadScriptFile(const std::string& path, ScriptFileSource source, std::string& text,
                              std::string& failure);
