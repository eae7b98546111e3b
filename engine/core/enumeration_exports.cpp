// The enumeration exports: template names, terrain texture names, particle texture names and the
// collected script errors, each list handed out as a Start/Next pair.
#include "base/export_guard.h"
#include "core/engine_globals.h"
#include "core/enumeration_lists.h"
#include "core/script_error_report.h"
#include "objects/engine_template_registry.h"
#include "objects/g_template_registry.h"
#include "objects/particle_textures.h"
#include "quellmar_api.h"
#include "stx/find_files.h"
#include "stx/pack_manager.h"

#include <list>

namespace {

// Deeper folders than this are not walked: a folder that links back into itself ends the walk.
constexpr int TerrainFolderDepthLimit = 16;

// The pointer leads into the list's own first string, so it holds only while that element stays in
// the deque. An empty list gives null, which is how the host learns that an enumeration has ended.
const char* Front(const std::deque<std::string>& list) {
    return list.empty() ? nullptr : list.front().c_str();
}

// Removing the front destroys the text handed out by the call before. With "a" and "b" listed,
// Start returned "a"; the first Next returns "b", the second null, and later ones stay null
// because an empty list is left alone.
const char* DropFront(std::deque<std::string>& list) {
    if (!list.empty()) list.pop_front();
    return Front(list);
}

// Every ".dds" file under the folder, named by the subfolders' names and its stem joined with '-'.
void ListTerrainTextures(const std::string& folder, const std::string& prefix, int depth,
                         std::deque<std::string>& names) {
    // The walk starts at depth 0, so folders at depths 0 to 16 are searched and one at depth 17
    // returns before its search.
    if (depth > TerrainFolderDepthLimit) return;
    stx::directory_entries entries;
    // The wildcard is appended directly, so the folder must come with its trailing backslash, as
    // both callers pass it.
    CPackManager::FindFiles(entries, folder + "*");
    for (const stx::directory_entry& entry : entries) {
        const std::string& name = entry.name;
        if (entry.is_folder) {
            // The dot test passes over "." and "..", which would lead the walk back into the same
            // folder or its parent. It also leaves out other folders whose names begin with a dot.
            if (!name.empty() && name[0] != '.')
                ListTerrainTextures(folder + name + "\\", prefix + name + "-", depth + 1, names);
        } else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dds") == 0) {
            // A file "dry.dds" in the subfolder "grass" is listed as "grass-dry". The suffix test
            // is case-sensitive, and a file named just ".dds" has no stem and is passed over.
            names.push_back(prefix + name.substr(0, name.size() - 4));
        }
    }
}

// The result starts as null, so that is what the host gets when the lists do not exist. The body
// must return a pointer into storage that outlives the call, which is why the exports keep their
// texts in the lists.
template <class Body> const char* Listing(const char* exportName, Body body) {
    const char* front = nullptr;
    GuardExport(exportName, [&] {
        if (enumeration_lists.exists()) front = body(*enumeration_lists);
    });
    return front;
}

} // namespace

const char* Quellmar_StartTemplateNameEnum() {
    return Listing("Quellmar_StartTemplateNameEnum", [](EnumerationLists& lists) {
        if (GTemplateRegistry* registry = EngineTemplateRegistry()) {
            std::list<std::string> names;
            registry->ListTemplateNames(names);
            lists.templateNames.insert(lists.templateNames.end(), names.begin(), names.end());
        }
        return Front(lists.templateNames);
    });
}

const char* Quellmar_NextTemplateNameEnum() {
    return Listing("Quellmar_NextTemplateNameEnum",
                   [](EnumerationLists& lists) { return DropFront(lists.templateNames); });
}

const char* Quellmar_StartSplatterEnum() {
    return Listing("Quellmar_StartSplatterEnum", [](EnumerationLists& lists) {
        ListTerrainTextures("art\\textures\\terrain\\", "", 0, lists.splatters);
        return Front(lists.splatters);
    });
}

const char* Quellmar_NextSplatterEnum() {
    return Listing("Quellmar_NextSplatterEnum",
                   [](EnumerationLists& lists) { return DropFront(lists.splatters); });
}

int32_t Quellmar_GetParticleTextureCount() {
    int32_t count = 0;
    GuardExport("Quellmar_GetParticleTextureCount",
                [&] { count = static_cast<int32_t>(ParticleTextureCount()); });
    return count;
}

const char* Quellmar_GetParticleTextureName(int32_t index) {
    // The return type is spelled out because the body returns both nullptr and a character
    // pointer, which deduction would not join.
    return Listing("Quellmar_GetParticleTextureName", [&](EnumerationLists& lists) -> const char* {
        // Past the list (or below it) there is no name.
        if (index < 0 || static_cast<uint32_t>(index) >= ParticleTextureCount()) return nullptr;
        // The copy in the lists keeps the text alive after the call. A refused index leaves the
        // name handed out earlier untouched.
        lists.particleTextureName = ParticleTextureName(static_cast<uint32_t>(index));
        return lists.particleTextureName.c_str();
    });
}

const char* Quellmar_StartScriptErrorLogEnum() {
    return Listing("Quellmar_StartScriptErrorLogEnum", [](EnumerationLists& lists) {
        const std::vector<std::string> errors = engine_core.exists() && script_error_lock.exists()
                                                    ? ScriptErrorList()
                                                    : std::vector<std::string>{};
        // Assigning replaces whatever an unfinished enumeration left behind. The list is a
        // snapshot: errors reported later appear only after another Start.
        lists.scriptErrors.assign(errors.begin(), errors.end());
        return Front(lists.scriptErrors);
    });
}

const char* Quellmar_NextScriptErrorLogEnum() {
    return Listing("Quellmar_NextScriptErrorLogEnum",
                   [](EnumerationLists& lists) { return DropFront(lists.scriptErrors); });
}
