// GMapObjectBaseTemplate, the named template every map object is made from, and GTextObjectTemplate,
// the template of text child objects.
#pragma once

#include "bindings/g_map_location.h"
#include "script/collector.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>

class GAIMap;
class GMapObjectBase;
class GSoundEffect;
class LuaState;
class GUnitObjectTemplate;
class GUnitBITemplate;
class GUnitCreatureTemplate;
class GBattalionTemplate;

using GTemplateTypeBits = uint32_t;
using GVector3 = std::array<float, 3>;

class GMapObjectBaseTemplate {
public:
    // Stores the name capitalised word by word.
    explicit GMapObjectBaseTemplate(const std::string& name);
    // Script values that still name the template stop resolving (they raise instead).
    virtual ~GMapObjectBaseTemplate();
    GMapObjectBaseTemplate(const GMapObjectBaseTemplate&) = delete;
    GMapObjectBaseTemplate& operator=(const GMapObjectBaseTemplate&) = delete;

    virtual bool IsLight() const { return false; }
    virtual bool IsMarker() const { return false; }
    virtual bool IsParticleEffect() const { return false; }
    virtual bool IsProjectile() const { return false; }
    virtual bool IsBI() const { return false; }
    virtual bool IsBuilding() const { return false; }
    virtual bool IsCreature() const { return false; }
    virtual bool IsUnitObject() const { return false; }
    virtual bool IsBattalion() const { return false; }
    virtual GUnitObjectTemplate* AsUnitObjectTemplate() { return nullptr; }
    virtual const GUnitObjectTemplate* AsUnitObjectTemplateConst() const { return nullptr; }
    virtual GUnitBITemplate* AsBITemplate() { return nullptr; }
    virtual const GUnitBITemplate* AsBITemplateConst() const { return nullptr; }
    virtual GUnitCreatureTemplate* AsCreatureTemplate() { return nullptr; }
    virtual const GUnitCreatureTemplate* AsCreatureTemplateConst() const { return nullptr; }
    virtual GBattalionTemplate* AsBattalionTemplate() { return nullptr; }
    virtual const GBattalionTemplate* AsBattalionTemplateConst() const { return nullptr; }
    virtual GTemplateTypeBits GetTypeBits() const = 0;
    // Pushes the template as (class tag, handle word), or nil for kinds without a script class.
    virtual void PushToScript(LuaState& state);
    // A new object of the template's kind, not yet linked into a cell; null for kinds without objects.
    virtual GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                         const GVector3& forward, const GVector3& up, int32_t player) = 0;
    virtual void ResetCounters() { InstanceCount = 0; }

    // Called by the map-object constructor and destructor.
    void AddInstance();
    void RemoveInstance();

    std::string Name;
    uint32_t NameHash = 0;
    std::string SourceFile;
    int32_t InstanceCount = 0;
    int32_t UseCount = 0;
    // Sfx: slot number to effect (each may be null); one use per live object.
    std::map<int32_t, GSoundEffect*> SoundEffects;
    int32_t SubType = 1;
    bool NoSave = false;
    bool DoNotShowInEditor = false;
    bool NoClipReflection = false;
    CLuaObjectRef CustomProperties;
    CLuaObjectRef OnAssociateDestruction;
    int32_t RenderProfile = 0;
    std::string SearchCircleHackName;
    float MaxDrawDistance = 1000000.0f;
    bool HasReflection = true;
};

// The template of text child objects: only the built-in "Text-Text" exists, and it makes no map object.
class GTextObjectTemplate : public GMapObjectBaseTemplate {
public:
    using GMapObjectBaseTemplate::GMapObjectBaseTemplate;
    GTemplateTypeBits GetTypeBits() const override { return 0; }
    GMapObjectBase* CreateObject(GAIMap&, uint32_t, const GMapLocation&, float, const GVector3&,
                                 const GVector3&, int32_t) override {
        return nullptr;
    }
};
