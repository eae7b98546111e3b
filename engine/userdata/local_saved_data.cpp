// The local saved data store: loading, typed reads and writes under the store's lock, and saving.
#include "userdata/local_saved_data.h"

#include "base/engine_log.h"
#include "base/process_exit.h"
#include "stx/file.h"
#include "stx/host_path.h"
#include "stx/xml.h"
#include "userdata/log_text.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

// Keeps named booleans, floats and strings in memory and saves them to an XML file in the user
// folder. load fills the store and sets the path; until then there is nowhere to save. Setters
// mark the store changed when a value really differs, and the save calls write the whole map and
// clear that mark on success. One lock guards the entries, the path and the mark, and the code
// that needs it already held is split off into save_locked.
constinit EngineGlobal<local_saved_data> local_saved_data_store;

namespace {

// The error_code overload does not throw on a file system error; such a file counts as missing,
// and load goes on to the next place.
bool FileExists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(stx::host_path(path), ignored);
}

void Log(const std::string& line) {
    RunLoggingSafely([&] { engine_log << line << std::endl; });
}

} // namespace

bool local_saved_data::load(const std::string& userFolder) {
    const std::string userPath = userFolder + "\\" + file_name;
    // The working folder's copy serves as the first-start defaults; saving still goes to the user
    // folder.
    const std::string source = FileExists(userPath) ? userPath : FileExists(file_name) ? file_name : "";
    // Read into a local map first, so a failure leaves the store's entries, path and mark as they
    // were. With no file in either place the map stays empty and loading still succeeds.
    entry_map loaded;
    if (!source.empty()) {
        std::string text;
        if (!stx::file::read_all(source, text)) {
            Log("Error in local save data: the file " + source + " cannot be read");
            return false;
        }
        try {
            loaded = read_text(text, source);
        } catch (const stx::parsing_exception& error) {
            Log("Error in local save data " + error.message());
            Log("The local saved data file " + error.source + " does not parse (line " +
                std::to_string(error.line) + ", column " + std::to_string(error.column) +
                "); it is left as it is");
            return false;
        }
    }
    std::lock_guard<std::mutex> guard(lock_);
    path_ = userPath;
    entries_ = std::move(loaded);
    // Defaults taken from the working folder are not marked as changed, so save_if_changed writes
    // them to the user folder only after a later change.
    changed_ = false;
    return true;
}

// Shared by the typed getters, which pass the wanted type with the member that holds it. A missing
// key or another type gives false and leaves value untouched, which get_bool_or_store and
// get_float_or_store rely on to keep their default.
template <class T>
bool local_saved_data::get(const std::string& key, int32_t wanted, T entry::*field, T& value) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = entries_.find(key);
    if (found == entries_.end() || found->second.type != wanted) return false;
    value = found->second.*field;
    return true;
}

bool local_saved_data::get_bool(const std::string& key, bool& value) {
    return get(key, type_bool, &entry::bool_value, value);
}

bool local_saved_data::get_float(const std::string& key, float& value) {
    return get(key, type_float, &entry::float_value, value);
}

// Returns the entry's type, or -1 for a missing key. Only the output that matches the type is
// written; the others keep what the caller put there.
int32_t local_saved_data::get_value(const std::string& key, bool& boolValue, float& floatValue,
                                    std::string& stringValue) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = entries_.find(key);
    if (found == entries_.end()) return -1;
    const entry& value = found->second;
    if (value.type == type_bool)
        boolValue = value.bool_value;
    else if (value.type == type_float)
        floatValue = value.float_value;
    else
        stringValue = value.string_value;
    return value.type;
}

// An entry of another type counts as absent: if the key holds a float, asking with default true
// returns true and turns the entry into a boolean. The default is returned even when set_bool
// refuses the key.
bool local_saved_data::get_bool_or_store(const std::string& key, bool defaultValue) {
    bool value = defaultValue;
    if (!get_bool(key, value)) set_bool(key, defaultValue);
    return value;
}

float local_saved_data::get_float_or_store(const std::string& key, float defaultValue) {
    float value = defaultValue;
    if (!get_float(key, value)) set_float(key, defaultValue);
    return value;
}

template <class Change>
bool local_saved_data::set(const std::string& key, const char* what, Change&& change) {
    // Tested before the map is touched, so a refused key leaves no entry behind.
    if (!stx::xml::is_writable_name(key)) {
        Log("Local saved data refused the key " + QuotedForLog(key) + " for a " + what +
            ": keys must be ASCII letters, digits and '_', not beginning with a digit");
        return false;
    }
    std::lock_guard<std::mutex> guard(lock_);
    // try_emplace keeps an existing entry or makes a fresh one. A fresh one counts as a change
    // even if its initial value equals the new one, since the key itself must reach the file.
    const auto [found, created] = entries_.try_emplace(key);
    // Evaluated first, so the entry is always updated.
    if (change(found->second) || created) changed_ = true;
    return true;
}

bool local_saved_data::set_bool(const std::string& key, bool value) {
    return set(key, "Boolean", [&](entry& e) {
        // Worked out before the fields are overwritten. The type is part of the test, so going
        // from a float to a boolean is a change whatever the old bool_value was.
        const bool differs = e.type != type_bool || e.bool_value != value;
        e.type = type_bool;
        e.bool_value = value;
        return differs;
    });
}

bool local_saved_data::set_float(const std::string& key, float value) {
    return set(key, "float", [&](entry& e) {
        // Exact inequality, as a NaN differs from everything.
        const bool differs = e.type != type_float || e.float_value != value;
        e.type = type_float;
        e.float_value = value;
        return differs;
    });
}

bool local_saved_data::set_string(const std::string& key, const std::string& value) {
    // Checked here because a string that cannot be written as XML would otherwise only show up
    // when the whole store is saved.
    if (!stx::xml::is_writable_text(value)) {
        Log("Local saved data refused the string for " + QuotedForLog(key) +
            ": it holds control characters or is not valid UTF-8");
        return false;
    }
    return set(key, "string", [&](entry& e) {
        const bool differs = e.type != type_string || e.string_value != value;
        e.type = type_string;
        e.string_value = value;
        return differs;
    });
}

bool local_saved_data::save() {
    std::lock_guard<std::mutex> guard(lock_);
    return save_locked();
}

void local_saved_data::save_if_changed() {
    std::lock_guard<std::mutex> guard(lock_);
    // Calls save_locked and not save, which would lock the same std::mutex a second time on this
    // thread.
    if (changed_) save_locked();
}

bool local_saved_data::changed() {
    std::lock_guard<std::mutex> guard(lock_);
    return changed_;
}

// Makes a last attempt to save pending changes, then empties the store whether or not that worked.
// With the path cleared, later saves return false until load sets it again.
void local_saved_data::shutdown() {
    std::lock_guard<std::mutex> guard(lock_);
    if (changed_) save_locked();
    entries_.clear();
    path_.clear();
    changed_ = false;
}

std::string local_saved_data::path() {
    std::lock_guard<std::mutex> guard(lock_);
    return path_;
}

bool local_saved_data::save_locked() {
    // Nothing has been loaded, so there is no file to save to.
    if (path_.empty()) return false;
    if (!stx::file::write_all(path_, write_text(entries_))) {
        // Logged once per run of failures: the save is tried again at every frame end.
        if (!lastSaveFailed_)
            Log("Could not save the local saved data to " + path_ +
                "; the changes are kept for the next try");
        lastSaveFailed_ = true;
        return false;
    }
    // Two failures followed by a success log one failure line and then this one.
    if (lastSaveFailed_) Log("Saved the local saved data to " + path_ + " again");
    lastSaveFailed_ = false;
    // Cleared only after the file was written; a failed write returns earlier with the mark still
    // set, so save_if_changed tries again.
    changed_ = false;
    return true;
}

// load has already logged the exact cause, so this adds what the user can do about it. The message
// goes to stderr as well as the log, and the process ends with code 1.
void LoadLocalSavedDataOrEndProcess(const std::string& userFolder) {
    if (local_saved_data_store->load(userFolder)) return;
    const std::string message = "Quellmar cannot start: repair or remove the local saved data file named in "
                                "the log above (" +
                                userFolder + "\\" + local_saved_data::file_name +
                                " or the working folder's copy)";
    Log(message);
    std::fprintf(stderr, "%s\n", message.c_str());
    EndProcess(1);
}
