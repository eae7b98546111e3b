// The pack-archive file system: the archive map, disk-over-pack lookups and the merged directory search.
#include "stx/pack_manager.h"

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

const char* const password_variable = "QM_PACK_PASSWORD";
const char* const pack_extension = ".quelpak";

struct pack_state {
    std::map<std::string, std::shared_ptr<carchive>> archives;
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
std::atomic<member_refusal_sink> refusalSink{nullptr};
} // namespace

void SetMemberRefusalSink(member_refusal_sink sink) {
    refusalSink.store(sink);
}

carchive::carchive(const std::string& path) : reader(path, NormalizePath) {
    for (const std::string& name : reader.member_names()) {
        if (name.size() > max_member_name_length) {
            if (member_refusal_sink sink = refusalSink.load()) sink(path, name);
            continue;
        }
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
            std::string folder = name.substr(0, slash);
            stx::normalize_path(folder);
            folders.insert(std::move(folder));
        }
    }
}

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

void NormalizePath(std::string& path) {
    path = stx::to_lower(path);
    std::replace(path.begin(), path.end(), '\\', '/');
}

void Initialize() {
    pack_state& s = state();
    s.password = password_setting();
    for (const stx::directory_entry& entry : stx::find_files(std::string("*") + pack_extension)) {
        const std::string fileName = stx::to_lower(entry.name);
        const size_t extensionLength = std::char_traits<char>::length(pack_extension);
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

carchive* FindArchive(const std::string& path, std::string& rest) {
    const size_t separator = path.find_first_of("\\/");
    if (separator == std::string::npos) return nullptr;
    const auto found = state().archives.find(stx::to_lower(path.substr(0, separator)));
    if (found == state().archives.end()) return nullptr;
    rest = path.substr(separator + 1);
    return found->second.get();
}

std::shared_ptr<stx::abstract_reader> OpenFile(const std::string& path) {
    if (std::shared_ptr<stx::abstract_reader> disk = stx::file::open_reader(path)) return disk;
    std::string rest;
    carchive* archive = FindArchive(path, rest);
    if (!archive) return nullptr;
    return archive->reader.open_member(rest, state().password.c_str());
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
    if (host_status(path, status) && S_ISDIR(status.st_mode)) return true;
    std::string rest;
    carchive* archive = FindArchive(path, rest);
    if (!archive) return false;
    NormalizePath(rest);
    stx::normalize_path(rest);
    return archive->folders.count(rest) != 0;
}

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
    found = stx::find_files(pattern);
    std::string rest;
    carchive* archive = FindArchive(pattern, rest);
    if (!archive) return;
    NormalizePath(rest);
    const auto matches = [&rest](const std::string& name) { return stx::pack_pattern_match(rest, name); };
    for (std::string name : archive->reader.find_members(matches)) {
        stx::normalize_path(name);
        found.insert({last_component(name), false});
    }
    for (const std::string& folder : archive->folders)
        if (matches(folder)) found.insert({last_component(folder), true});
}

} // namespace CPackManager
