// The pack-archive file system: the archive map, disk-over-pack lookups and the merged directory search.
#include "stx/pack_manager.h"

#include "stx/exceptions.h"
#include "stx/file.h"
#include "stx/host_path.h"
#include "stx/pack_pattern.h"
#include "stx/paths.h"
#include "stx/read_whole.h"
#include "stx/strings.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <optional>

#include <sys/stat.h>

namespace CPackManager {

namespace {

// Serves files by path from the disk and from pack archives, where the first path component names
// the archive and the rest names the member. Initialize settles the password and fills the archive
// map; until then only the disk answers. FindArchive splits a path for the open, existence and
// search functions. Archives derive their folders from member names when they are built, and
// problems with an archive or a member go to the refusal sink.
const char* const password_variable = "QM_PACK_PASSWORD";
const char* const pack_extension = ".quelpak";

struct pack_state {
    // Keyed by the archive's lower-cased file name without its extension, so "Base.quelpak" is
    // found under "base".
    std::map<std::string, std::shared_ptr<carchive>> archives;
    // The choice made through SetPassword; without a value, password_setting goes on to the
    // environment and then to the default.
    std::optional<std::string> configuredPassword;
    // The password in force since Initialize.
    std::string password;
};

// Built on first use and destroyed at unload, so no other global's order matters.
pack_state& state() {
    static pack_state instance;
    return instance;
}

std::string password_setting() {
    pack_state& s = state();
    if (s.configuredPassword) return *s.configuredPassword;
    const char* fromEnvironment = std::getenv(password_variable);
    // A variable that is set but empty counts as not set.
    if (fromEnvironment && *fromEnvironment) return fromEnvironment;
    return DefaultPassword();
}

std::string last_component(const std::string& path) {
    const size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool host_status(const std::string& path, struct stat& status) {
    return ::stat(stx::host_path(path).c_str(), &status) == 0;
}

} // namespace

namespace {

// Atomic, so the sink can be exchanged while another thread reports. While it is null, refusals
// are dropped without a message.
std::atomic<refusal_sink> refusalSink{nullptr};

void refuse(const std::string& archive, const std::string& reason) {
    // Loaded once into a local, so a sink reset to null between the test and the call cannot lead
    // to a call through null.
    if (refusal_sink sink = refusalSink.load()) sink(archive, reason);
}

// A member name as a refusal quotes it: long names cut, so one line stays readable.
std::string quoted_name(const std::string& name) {
    constexpr size_t shown = 64;
    return "\"" + (name.size() > shown ? name.substr(0, shown) + "..." : name) + "\"";
}

} // namespace

void SetRefusalSink(refusal_sink sink) {
    refusalSink.store(sink);
}

// Passes NormalizePath to the reader and collects the folders that the member names imply. An
// archive that cannot be read is reported and stays an object without folders; the constructor
// itself does not throw for it.
carchive::carchive(const std::string& path) : path(path), reader(path, NormalizePath) {
    if (!reader.is_archive()) {
        refuse(path, "not a readable archive, or one without members");
        return;
    }
    size_t overLong = 0;
    const std::string* firstOverLong = nullptr;
    // Must live until the report below, since firstOverLong points into it.
    const std::vector<std::string> names = reader.member_names();
    for (const std::string& name : names) {
        // The limit also bounds the work below: the prefixes of a name made mostly of slashes add
        // up to a size that grows with the square of its length.
        if (name.size() > max_member_name_length) {
            if (overLong++ == 0) firstOverLong = &name;
            continue;
        }
        // Adds each prefix that ends before a slash: "a/b/c.txt" gives "a" and "a/b". The set
        // absorbs the repeats from members that share a folder.
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
            std::string folder = name.substr(0, slash);
            stx::normalize_path(folder);
            folders.insert(std::move(folder));
        }
    }
    // One line for the archive: a crafted pack may hold thousands of such names.
    if (overLong != 0)
        refuse(path, std::to_string(overLong) + " member name" + (overLong == 1 ? " is" : "s are") +
                         " longer than the path limit of " + std::to_string(max_member_name_length) +
                         " bytes and imply no folders, the first " + quoted_name(*firstOverLong) + " of " +
                         std::to_string(firstOverLong->size()) + " bytes");
}

// Reports a member's failure once per archive object and spelling of the name, but rethrows it on
// each call, so callers see the exception even when the sink stays quiet.
std::shared_ptr<stx::abstract_reader> carchive::open_member(const std::string& name, const char* password) {
    try {
        return reader.open_member(name, password);
    } catch (const stx::critical_exception& fault) {
        bool first = false;
        {
            std::lock_guard<std::mutex> guard(reportedLock_);
            first = reported_.insert(name).second;
        }
        // Called after the lock is released, so a sink that opens a member of this archive itself
        // does not deadlock.
        if (first) refuse(path, "member " + quoted_name(name) + " refused: " + fault.message());
        throw;
    }
}

// Takes effect at the next Initialize, which copies the setting into the password that OpenFile
// uses. An empty text removes the setting instead of choosing an empty password.
void SetPassword(const std::string& password) {
    if (password.empty())
        state().configuredPassword.reset();
    else
        state().configuredPassword = password;
}

const std::string& DefaultPassword() {
    static const std::string value = "cDLZqL5tJuyPuGnRQqDWjEJmK7wUkjL9";
    return value;
}

// Changes the path in place: "Maps\Town.TXT" becomes "maps/town.txt".
void NormalizePath(std::string& path) {
    path = stx::to_lower(path);
    std::replace(path.begin(), path.end(), '\\', '/');
}

// Does not empty the map first: without a Clear before it, a second call keeps archives whose
// files are gone.
void Initialize() {
    pack_state& s = state();
    s.password = password_setting();
    for (const stx::directory_entry& entry : stx::find_files(std::string("*") + pack_extension)) {
        const std::string fileName = stx::to_lower(entry.name);
        const size_t extensionLength = std::char_traits<char>::length(pack_extension);
        // The min keeps the subtraction from wrapping below zero for a name shorter than the
        // extension.
        const std::string key =
            fileName.substr(0, fileName.size() - std::min(fileName.size(), extensionLength));
        // The file as listed: on a case-sensitive disk its lower-cased name may be another file. A
        // later archive with the same key replaces the earlier one.
        s.archives[key] = std::make_shared<carchive>(entry.name);
    }
}

void Clear() {
    state().archives.clear();
}

// For "Base\maps/a.txt" it looks up "base" and sets rest to "maps/a.txt". rest changes only on
// success. The map keeps ownership, so the pointer must not be used after Clear or after an
// Initialize that replaces the archive.
carchive* FindArchive(const std::string& path, std::string& rest) {
    const size_t separator = path.find_first_of("\\/");
    if (separator == std::string::npos) return nullptr;
    const auto found = state().archives.find(stx::to_lower(path.substr(0, separator)));
    if (found == state().archives.end()) return nullptr;
    rest = path.substr(separator + 1);
    return found->second.get();
}

std::shared_ptr<stx::abstract_reader> OpenFile(const std::string& path) {
    // The disk goes first, so a loose file overrides the packed member of the same path.
    if (std::shared_ptr<stx::abstract_reader> disk = stx::file::open_reader(path)) return disk;
    std::string rest;
    carchive* archive = FindArchive(path, rest);
    if (!archive) return nullptr;
    return archive->open_member(rest, state().password.c_str());
}

std::shared_ptr<stx::abstract_reader> OpenFileExt(const std::string& extension, const std::string& name) {
    return OpenFile(name + "." + extension);
}

bool FileExists(const std::string& path) {
    struct stat status;
    if (host_status(path, status)) return true;
    std::string rest;
    carchive* archive = FindArchive(path, rest);
    return archive && archive->reader.has_member(rest);
}

bool FileExtExists(const std::string& extension, const std::string& name) {
    return FileExists(name + "." + extension);
}

bool FolderExists(const std::string& path) {
    struct stat status;
    // A plain disk file of this name does not settle the answer; the archive may still have such a
    // folder.
    if (host_status(path, status) && S_ISDIR(status.st_mode)) return true;
    std::string rest;
    carchive* archive = FindArchive(path, rest);
    if (!archive) return false;
    // Brings the query into the form in which the constructor stored the folders; without it, a
    // different case or separator would miss.
    NormalizePath(rest);
    stx::normalize_path(rest);
    return archive->folders.count(rest) != 0;
}

// False means that there was no file to open, and the text is then emptied. Exceptions from
// opening a member pass through to the caller.
bool ReadFileString(const std::string& path, std::string& text) {
    const std::shared_ptr<stx::abstract_reader> file = OpenFile(path);
    if (!file) {
        text.clear();
        return false;
    }
    stx::read_whole_stream(*file, text);
    return true;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    const std::shared_ptr<stx::abstract_reader> file = OpenFile(path);
    if (!file) {
        bytes.clear();
        return false;
    }
    stx::read_whole_stream(*file, bytes);
    return true;
}

void FindFiles(stx::directory_entries& found, const std::string& pattern) {
    // Replaces what the caller had in found; the archive's matches are then added to those from
    // the disk.
    found = stx::find_files(pattern);
    std::string rest;
    carchive* archive = FindArchive(pattern, rest);
    if (!archive) return;
    // Comes before the matching because the lambda holds rest by reference and compares it with
    // full member paths.
    NormalizePath(rest);
    const auto matches = [&rest](const std::string& name) { return stx::pack_pattern_match(rest, name); };
    // Taken by value, since normalize_path edits the name.
    for (std::string name : archive->reader.find_members(matches)) {
        stx::normalize_path(name);
        found.insert({last_component(name), false});
    }
    // The whole folder path is matched, but only its last component is reported, as for the
    // members above.
    for (const std::string& folder : archive->folders)
        if (matches(folder)) found.insert({last_component(folder), true});
}

} // namespace CPackManager
