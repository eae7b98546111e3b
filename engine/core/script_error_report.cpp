// The script error report and the script file opener that the engine gives every script state.
#include "core/script_error_report.h"

#include "base/engine_log.h"
#include "base/engine_settings.h"
#include "base/interface_request_box.h"
#include "core/engine_globals.h"
#include "script/error.h"
#include "script/global_state.h"
#include "stx/pack_manager.h"

#include <cstdlib>
#include <mutex>

void ReportScriptError(const char* text) {
    if (!text || !EngineGlobalsLoaded()) return;
    try {
        std::lock_guard<std::mutex> guard(*script_error_lock);
        engine_core->scriptErrors.emplace_back(text);
        // The log's own lock is taken inside this one: the log's lock is always the innermost.
        RunLoggingSafely([&] { engine_log << text << std::endl; });
        if (InterfaceTextLines* box = InterfaceRequestBox(); box && !engine_settings->hideErrors)
            box->AddTextLine(text);
    } catch (...) {
        // Out of memory while keeping the text: the report has no way to fail toward the script.
    }
}

char* OpenScriptFile(const char* path, uint32_t& size) {
    if (!path) return nullptr;
    char* buffer = nullptr;
    try {
        std::shared_ptr<stx::abstract_reader> reader = CPackManager::OpenFile(path);
        if (!reader) return nullptr;
        const uint32_t length = reader->size();
        // One byte more than the file, so an empty file still gives a buffer rather than null.
        buffer = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
        if (!buffer) return nullptr;
        reader->read(buffer, length);
        size = length;
        return buffer;
    } catch (...) {
        // A member that cannot be read (short, corrupt, wrong password) counts as not found; nothing
        // but the script error may unwind through the compiler that asked.
        std::free(buffer);
        return nullptr;
    }
}

void InstallScriptErrorReport() {
    LuaErrorHook = LuaDefaultErrorHook = &ReportScriptError;
    LuaDefaultFileOpener = &OpenScriptFile;
}

std::vector<std::string> ScriptErrorList() {
    std::lock_guard<std::mutex> guard(*script_error_lock);
    return engine_core->scriptErrors;
}
