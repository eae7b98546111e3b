// Reading script files with every failure named.
#include "base/script_file_read.h"

#include "stx/exceptions.h"
#include "stx/file.h"
#include "stx/pack_manager.h"

namespace {

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

bool Read(const std::string& path, ScriptFileSource source, std::string& text) {
    if (source == ScriptFileSource::DiskOnly) return stx::file::read_all(path, text);
    return CPackManager::ReadFileString(path, text);
}

} // namespace

ScriptFileRead ReadScriptFile(const std::string& path, ScriptFileSource source, std::string& text,
                              std::string& failure) {
    // Both outputs start empty, so no text or message from an earlier call can survive into this
    // result.
    text.clear();
    failure.clear();
    try {
        if (Read(path, source, text)) return ScriptFileRead::Read;
        failure = "Couldn't Open File " + Quoted(path);
        // Asked only after a failed read: an ordinary path that did not open counts as missing,
        // and its message stays as built above.
        if (!stx::file::is_special(path)) return ScriptFileRead::Missing;
        failure += ": not a regular file";
    } catch (const stx::abstract_reader::past_end_exception&) {
        failure = "Couldn't Read File " + Quoted(path) + ": it ends before its stated size";
    } catch (const stx::critical_exception& fault) {
        failure = "Couldn't Read File " + Quoted(path) + ": " + fault.message();
    }
    // Reached from the special-file case and from both handlers; it drops whatever a broken-off
    // read had already stored, so Refused comes with no partial text.
    text.clear();
    return ScriptFileRead::Refused;
}
