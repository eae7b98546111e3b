// The engine's file system for its resource tree: a disk file first, else the pack archive named by
// the path's first component.
#pragma once

#include "stx/abstract_stream.h"
#include "stx/find_files.h"
#include "stx/zip_reader.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Pack archives are "<folder>.quelpak" files of the working folder, every entry encrypted under the
// pack password. The archive map is filled by Initialize and emptied by Clear on the main thread and
// only read in between, by any thread. A stream from a pack is its archive's open member for the
// thread that opened it (see stx::zip::archive_reader).
namespace CPackManager {

// Told of what a pack archive refuses, once each: a file that is no readable archive (minizip takes
// an archive without members for none), the member names over the path limit (one summary for the
// archive), and each member that cannot be opened (a stated size it cannot hold, a password that
// does not fit). The engine logs it. Null: nobody is told.
using refusal_sink = void (*)(const std::string& archive, const std::string& reason);
void SetRefusalSink(refusal_sink sink);

class carchive {
public:
    // path names the archive file; member names are indexed lower-case with '/' separators.
    explicit carchive(const std::string& path);

    // As reader.open_member with the pack password; a member that cannot be opened is reported to
    // the refusal sink the first time, and the exception goes on to the caller.
    std::shared_ptr<stx::abstract_reader> open_member(const std::string& name, const char* password);

    const std::string path;
    stx::zip::archive_reader reader;
    // Every folder that the member names imply, normalised. Names longer than the platform's path
    // limit imply none (each of their folders would cost the name's length again, so one crafted
    // name could take minutes and gigabytes).
    std::set<std::string> folders;

private:
    std::mutex reportedLock_;
    std::set<std::string> reported_; // members refused so far
};

// The longest member name whose folders are indexed, as the platform limits paths.
constexpr size_t max_member_name_length = 259;

// The pack password is a setting of this file system, taken when Initialize runs: the value given
// here (an empty text withdraws it), else the environment variable QM_PACK_PASSWORD, else
// DefaultPassword(). It is never logged.
void SetPassword(const std::string& password);
// The password under which this project's own packs (the demo content, the tests) are written.
const std::string& DefaultPassword();

void NormalizePath(std::string& path);
// Opens every "*.quelpak" of the working folder; a file that is no readable archive has no members
// (and is reported to the refusal sink).
void Initialize();
void Clear();

// Splits path at its first separator; null when there is none or no pack has that first component.
carchive* FindArchive(const std::string& path, std::string& rest);

std::shared_ptr<stx::abstract_reader> OpenFile(const std::string& path);
std::shared_ptr<stx::abstract_reader> OpenFileExt(const std::string& extension, const std::string& name);
bool FileExists(const std::string& path);
bool FileExtExists(const std::string& extension, const std::string& name);
bool FolderExists(const std::string& path);
// False with the output emptied when the file is found nowhere.
bool ReadFileString(const std::string& path, std::string& text);
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes);
// The disk directory search of pattern merged with the matching members and folders of its pack.
void FindFiles(stx::directory_entries& found, const std::string& pattern);

} // namespace CPackManager
