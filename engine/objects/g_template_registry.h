// GTemplateRegistry: the one registry of object templates by name, name hash and search alias, and
// the loader of the unit scripts that define them.
#pragma once

#include "base/engine_service.h"
#include "script/collector.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

class GMapObjectBaseTemplate;
class GTextObjectTemplate;

class GTemplateRegistry {
public:
    GTemplateRegistry() = default;
    ~GTemplateRegistry();
    GTemplateRegistry(const GTemplateRegistry&) = delete;
    GTemplateRegistry& operator=(const GTemplateRegistry&) = delete;

    // Runs the unit scripts under "Resource\Unit\", keeps ObjectNameConversion, adds the built-ins.
    void LoadTemplates();
    void LoadUnitScripts(const std::string& folder, const std::string& prefix);
    void RunUnitScript(const std::string& path);

    // Case of letters does not matter; null when absent.
    GMapObjectBaseTemplate* FindTemplate(const std::string& name) const;
    std::shared_ptr<GMapObjectBaseTemplate> FindTemplateShared(const std::string& name) const;
    // False when no template has the name, else true with the script file that created it.
    bool FindTemplateOrigin(const std::string& name, std::string& sourceFile) const;
    std::shared_ptr<GMapObjectBaseTemplate>
    FindSearchAlias(const std::string& name, std::shared_ptr<GMapObjectBaseTemplate> fallback) const;
    // Enters a template under its name and name hash. A hash already held (another name with the
    // same hash, or the same name twice) refuses the template: the log line and false.
    bool AddTemplate(std::shared_ptr<GMapObjectBaseTemplate> added);
    GMapObjectBaseTemplate* TemplateWithHash(uint32_t hash) const {
        auto it = byHash_.find(hash);
        return it == byHash_.end() ? nullptr : it->second.get();
    }
    void LinkSearchAlias(const std::string& name, const std::string& hackName);
    void ListTemplateNames(std::list<std::string>& names) const;
    void ResetTemplates();

    const std::map<std::string, std::shared_ptr<GMapObjectBaseTemplate>>& Templates() const {
        return byName_;
    }
    const std::shared_ptr<GTextObjectTemplate>& TextTemplate() const { return text_; }
    const std::shared_ptr<GMapObjectBaseTemplate>& ProjectileTemplate() const { return projectile_; }
    const std::shared_ptr<GMapObjectBaseTemplate>& LightTemplate() const { return light_; }

private:
    void PutBuiltIn(const std::shared_ptr<GMapObjectBaseTemplate>& builtIn);

    CLuaObjectRef nameConversion_;
    std::shared_ptr<GMapObjectBaseTemplate> light_;
    std::shared_ptr<GMapObjectBaseTemplate> projectile_;
    std::shared_ptr<GTextObjectTemplate> text_;
    std::map<uint32_t, std::shared_ptr<GMapObjectBaseTemplate>> byHash_;
    std::map<std::string, std::shared_ptr<GMapObjectBaseTemplate>> byName_;
    std::map<std::string, std::shared_ptr<GMapObjectBaseTemplate>> searchAlias_;
};

// The registry the engine uses now: the engine's own from set-up to take-down (see
// engine_template_registry.h), empty outside; tests put their own in place.
extern EngineService<GTemplateRegistry> template_registry;
inline GTemplateRegistry* ActiveTemplateRegistry() {
    return template_registry.get();
}
