// local_saved_data: the per-user store of small settings (named Boolean, float and string values),
// read from an XML file at engine start and written back when it changed.
//
// The engine keeps one store (local_saved_data_store). Engine set-up loads it from the user folder
// (falling back to the working folder's copy), display, audio and input code read and write their
// keys, scripts use get_local_saved_data and set_local_saved_data, and the end of every frame saves
// it when something changed. One lock guards the entries and the changed state and is held for a
// whole read, write or save, so any thread may use the store.
//
// A save replaces the file through a temporary file and a rename, and only a successful save
// clears the changed state, so a failed save is tried again at the next frame end. Keys must be
// names the file can hold and strings text the file can hold; setters refuse anything else with a
// log line, so the store never writes a file it cannot read back.
#pragma once

#include "base/engine_global.h"
#include "stx/exceptions.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class LuaState;

class local_saved_data {
public:
    enum type : int32_t { type_bool = 0, type_float = 1, type_string = 2 };

    // Only the value matching the type is meaningful; the others keep what earlier assignments left.
    struct entry {
        int32_t type = type_bool;
        float float_value = 0.0f;
        bool bool_value = false;
        std::string string_value;
    };
    // Ordered by key, so the file lists its entries in a fixed order.
    using entry_map = std::map<std::string, entry>;

    static constexpr const char* file_name = "local_saved_data";

    // Loads userFolder + "\local_saved_data", or else the working folder's "local_saved_data", or
    // starts empty; saves always go to the user folder's file. False after a parse error or a file
    // that exists but cannot be read (logged, the file left untouched).
    bool load(const std::string& userFolder);

    bool get_bool(const std::string& key, bool& value);
    bool get_float(const std::string& key, float& value);
    // The entry's type code with its value in the matching out value, or -1 when the key is missing.
    int32_t get_value(const std::string& key, bool& boolValue, float& floatValue, std::string& stringValue);
    // The stored value, or the default, which is then stored, when the key is missing or holds
    // another type.
    bool get_bool_or_store(const std::string& key, bool defaultValue);
    float get_float_or_store(const std::string& key, float defaultValue);

    // Create or change an entry; false (with a log line) for a key that is not a writable name or a
    // string that is not writable text. Setting the value an entry already holds changes nothing.
    bool set_bool(const std::string& key, bool value);
    bool set_float(const std::string& key, float value);
    bool set_string(const std::string& key, const std::string& value);

    // Writes the whole store to its file; false (logged once per run of failures) when the file
    // could not be replaced, the changes then stay pending.
    bool save();
    // The end-of-frame save: only when something changed.
    void save_if_changed();
    bool changed();
    // At library unload: saves pending changes, then forgets everything.
    void shutdown();

    // The file this store saves to; empty before load.
    std::string path();

    // The file's text and its reading, without the store: the empty store is one empty-element tag.
    static std::string write_text(const entry_map& entries);
    // Throws stx::parsing_exception (with sourceName) for a syntax error, a wrong root element or a
    // float text that does not convert entirely; the text is taken over.
    static entry_map read_text(std::string& text, const std::string& sourceName);

    // get_local_saved_data and set_local_saved_data, acting on local_saved_data_store.
    static void register_script_functions(LuaState& state);

private:
    template <class T> bool get(const std::string& key, int32_t wanted, T entry::*field, T& value);
    template <class Change> bool set(const std::string& key, const char* what, Change&& change);
    bool save_locked();

    std::mutex lock_;
    std::string path_;
    entry_map entries_;
    bool changed_ = false;
    bool lastSaveFailed_ = false;
};

// The engine's one store, built with the engine globals; its unload runs shutdown().
extern EngineGlobal<local_saved_data> local_saved_data_store;

// Engine set-up's load: when the store cannot be loaded, logs which file stops the start and ends
// the process with a non-zero status through the engine's exit hook.
void LoadLocalSavedDataOrEndProcess(const std::string& userFolder);
