// The script error report and the script file opener that the engine gives every script state.
#include "core/script_error_report.h"

#include "base/engine_log.h"
#include "base/engine_settings.h"
#include "base/interface_request_box.h"
#include "base/script_file_read.h"
#include "core/engine_globals.h"
#include "script/error.h"
#include "script/global_state.h"

#include <cstdlib>
#include <cstring>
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
    try {
        std::string text;
        std::string failure;
        const ScriptFileRead read = ReadScriptFile(path, ScriptFileSource::DiskOrPack, text, failure);
        // The compiler reports a file it cannot open without its name; a refusal names it here.
        if (read == ScriptFileRead::Refused) ReportScriptError(failure.c_str());
        if (read != ScriptFileRead::Read) return nullptr;
        // One byte more than the file, so an empty file still gives a buffer rather than null.
        auto* buffer = static_cast<char*>(std::malloc(text.size() + 1));
        if (!buffer) return nullptr;
        std::memcpy(buffer, text.data(), text.size());
        size = static_cast<uint32_t>(text.size());
        return buffer;
    } catch (...) {
        // Out of memory: nothing but the script error may unwind through the compiler that asked.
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
