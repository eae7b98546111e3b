// The template registry: name, hash and alias tables, the built-ins and the unit-script loader.
#include "objects/g_template_registry.h"
#include "objects/g_light_object.h"

#include "base/engine_log.h"
#include "base/hash_name.h"
#include "base/interface_request_box.h"
#include "base/script_file_read.h"
#include "objects/g_map_object_base_template.h"
#include "objects/g_projectile_object.h"
#include "script/error.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"
#include "stx/find_files.h"
#include "stx/pack_manager.h"
#include "stx/strings.h"

#include <ostream>

// Fills and searches the engine's store of object templates. Loading walks the unit folders depth
// first, runs each script it finds in the main Lua state, and then files three built-in templates.
// The name, hash and alias maps hold shared pointers, so a template can sit in several at once and
// lives while one of them keeps it. Searches by name first put the text through
// stx::capitalize_words, which is what makes letter case irrelevant.
constinit EngineService<GTemplateRegistry> template_registry;

namespace {
// Dereferences the main state unchecked, so callers test LuaEngineMainState first.
void SetMainGlobal(const char* name, LuaValue value) {
    LuaState& state = *LuaEngineMainState;
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)), value);
}
} // namespace

GTemplateRegistry::~GTemplateRegistry() {
    // A registry a test lent the slot never stays there once it is gone.
    template_registry.Withdraw(this);
}

void GTemplateRegistry::LoadTemplates() {
    LoadUnitScripts("Resource\\Unit\\", "");
    if (LuaState* state = LuaEngineMainState) {
        state->GetGlobal("ObjectNameConversion");
        nameConversion_ = state->MakeRef(-1);
        state->SetTopIndex(-1);
    }
    // Built-ins come after the scripts, so they replace a scripted template filed under the same
    // name.
    projectile_ = std::make_shared<GProjectileObjectTemplate>("Projectile-Generic");
    PutBuiltIn(projectile_);
    light_ = std::make_shared<GLightObjectTemplate>("Light-Point Light");
    PutBuiltIn(light_);
    text_ = std::make_shared<GTextObjectTemplate>("Text-Text");
    PutBuiltIn(text_);
}

void GTemplateRegistry::PutBuiltIn(const std::shared_ptr<GMapObjectBaseTemplate>& builtIn) {
    // Only the name map is filled: NameHash is not computed here and TemplateWithHash does not
    // find a built-in through this entry.
    if (builtIn) byName_[builtIn->Name] = builtIn;
}

// The folder must end in a backslash, since names are appended to it directly. The prefix gathers
// the folder names joined by hyphens: tank\heavy.fus below the starting folder runs with prefix
// "tank-" and suggests "tank-heavy", capitalized.
void GTemplateRegistry::LoadUnitScripts(const std::string& folder, const std::string& prefix) {
    stx::directory_entries entries;
    CPackManager::FindFiles(entries, folder + "*");
    for (const stx::directory_entry& entry : entries) {
        if (entry.is_folder) {
            // Skipping names that begin with a dot keeps "." and ".." from recursing without end.
            if (!entry.name.empty() && entry.name[0] != '.')
                LoadUnitScripts(folder + entry.name + "\\", prefix + entry.name + "-");
            continue;
        }
        const size_t dot = entry.name.rfind('.');
        // Only the text from the last dot counts, and case matters: "heavy.fus.bak" and
        // "heavy.FUS" are both passed over.
        if (dot == std::string::npos || entry.name.compare(dot, std::string::npos, ".fus") != 0) continue;
        if (LuaEngineMainState) {
            const std::string suggested = stx::capitalize_words(prefix + entry.name.substr(0, dot));
            // Set before the script runs, so that the script can read the name derived from its
            // own path.
            SetMainGlobal("SuggestedName",
                          LuaValue::String(LuaEngineMainState->global->NewStringFromText(suggested.c_str())));
        }
        RunUnitScript(folder + entry.name);
    }
}

void GTemplateRegistry::RunUnitScript(const std::string& path) {
    std::string text;
    std::string failure;
    const ScriptFileRead read = ReadScriptFile(path, ScriptFileSource::DiskOrPack, text, failure);
    if (read == ScriptFileRead::Refused) {
        LuaSendToErrorHook(failure);
        return;
    }
    if (read == ScriptFileRead::Missing) {
        const std::string line = "Couldn't Open Unit Script \"" + path;
        engine_log << line << std::endl;
        if (InterfaceTextLines* box = InterfaceRequestBox()) box->AddTextLine(line);
        return;
    }
    if (LuaState* state = LuaEngineMainState) {
        // Restoring the saved top drops whatever the script left on the stack, so values don't
        // pile up over many scripts.
        const int top = state->FrameCount();
        state->DoString(text.c_str(), path.c_str());
        state->SetTopIndex(top);
    }
}

// The pointer is borrowed; a caller that must outlast the registry's hold takes FindTemplateShared
// instead.
GMapObjectBaseTemplate* GTemplateRegistry::FindTemplate(const std::string& name) const {
    return FindTemplateShared(name).get();
}

std::shared_ptr<GMapObjectBaseTemplate> GTemplateRegistry::FindTemplateShared(const std::string& name) const {
    auto it = byName_.find(stx::capitalize_words(name));
    return it == byName_.end() ? nullptr : it->second;
}

// On false, sourceFile is left as the caller passed it.
bool GTemplateRegistry::FindTemplateOrigin(const std::string& name, std::string& sourceFile) const {
    const GMapObjectBaseTemplate* found = FindTemplate(name);
    if (!found) return false;
    sourceFile = found->SourceFile;
    return true;
}

std::shared_ptr<GMapObjectBaseTemplate>
GTemplateRegistry::FindSearchAlias(const std::string& name,
                                   std::shared_ptr<GMapObjectBaseTemplate> fallback) const {
    auto it = searchAlias_.find(name);
    return it == searchAlias_.end() ? fallback : it->second;
}

bool GTemplateRegistry::AddTemplate(std::shared_ptr<GMapObjectBaseTemplate> added) {
    if (!added) return false;
    added->NameHash = HashName(added->Name);
    auto held = byHash_.find(added->NameHash);
    // Checked before either map is touched, so a refused template leaves the earlier one in place
    // under both keys.
    if (held != byHash_.end()) {
        // A collision used to end the process; the new template is refused and the game goes on.
        engine_log << "Template hash collision between" << std::endl;
        engine_log << "\"" << held->second->Name << "\" and \"" << added->Name << "\"; \"" << added->Name
                   << "\" is not added" << std::endl;
        return false;
    }
    byHash_.emplace(added->NameHash, added);
    byName_[added->Name] = added;
    return true;
}

void GTemplateRegistry::LinkSearchAlias(const std::string& name, const std::string& hackName) {
    auto it = byName_.find(stx::capitalize_words(name));
    // An unknown name adds no alias, and linking the same alias again replaces its target. The
    // alias keeps the template found now, even if the name is later filed anew.
    if (it != byName_.end()) searchAlias_[stx::capitalize_words(hackName)] = it->second;
}

// Appends to the caller's list without clearing it, in the order of the map's keys.
void GTemplateRegistry::ListTemplateNames(std::list<std::string>& names) const {
    for (const auto& [name, held] : byName_)
        if (!held->DoNotShowInEditor) names.push_back(held->Name);
}

void GTemplateRegistry::ResetTemplates() {
    for (const auto& [name, held] : byName_)
        held->ResetCounters();
}
