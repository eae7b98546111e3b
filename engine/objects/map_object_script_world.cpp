// The map-object script world and the end of the script template constructors.
#include "objects/map_object_script_world.h"

#include "base/hash_name.h"
#include "objects/g_map_object_base.h"
#include "objects/g_object_id_index.h"
#include "objects/g_template_registry.h"
#include "script/function.h"
#include "script/global_state.h"
#include "script/state.h"

GMapObjectBase* GMapObjectScriptWorld::FindObject(uint32_t objectId) {
    return index_ ? index_->Find(objectId) : nullptr;
}

GUnitBI* GMapObjectScriptWorld::ToUnitBI(GMapObjectBase& object) {
    return object.As<GUnitBI>();
}
GUnitCreature* GMapObjectScriptWorld::ToCreature(GMapObjectBase& object) {
    return object.As<GUnitCreature>();
}
GParticleObject* GMapObjectScriptWorld::ToParticleObject(GMapObjectBase& object) {
    return object.As<GParticleObject>();
}

bool GMapObjectScriptWorld::FindTemplateOrigin(const std::string& name, std::string& scriptFile) {
    return registry_ && registry_->FindTemplateOrigin(name, scriptFile);
}

namespace {
// The source of the outermost script function of the running call: the chunk the engine started.
std::string OutermostSource(const LuaState& state) {
    if (!state.callInfos || state.ci < state.callInfos + 1) return {};
    const LuaCallInfo& outermost = state.callInfos[1];
    if ((outermost.state & LuaCallIsC) || !outermost.closure || outermost.closure->proto->sourceFiles.empty())
        return {};
    const LuaString* source = state.global->String(outermost.closure->proto->sourceFiles[0]);
    return std::string(source->Text(), source->length);
}
} // namespace

int LuaAddScriptTemplate(LuaState& state, std::shared_ptr<GMapObjectBaseTemplate> added) {
    added->SourceFile = OutermostSource(state);
    GTemplateRegistry* registry = ActiveTemplateRegistry();
    if (!registry) state.RaiseError("No template registry for template \"" + added->Name + "\"");
    if (!registry->AddTemplate(added)) {
        // The registry keeps the first template of a hash; find its name for the message.
        GMapObjectBaseTemplate* holder = registry->TemplateWithHash(HashName(added->Name));
        const std::string held = holder ? holder->Name : std::string();
        state.RaiseError("Template hash collision between \"" + held + "\" and \"" + added->Name + "\"");
    }
    added->PushToScript(state);
    return 1;
}
