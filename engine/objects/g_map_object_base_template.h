// GMapObjectBaseTemplate, the named template every map object is made from, and GTextObjectTemplate,
// the template of text child objects.
#pragma once

#include "bindings/g_map_location.h"
#include "objects/g_object_kind.h"
#include "script/collector.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>

class GAIMap;
class GChildMapObjectBase;
class GMapObjectBase;
class GModeledObject;
struct GChildObjectArgs;
class GSoundEffect;
class LuaState;
class GUnitObjectTemplate;
class GUnitBITemplate;
class GUnitCreatureTemplate;
class GUnitBuildingTemplate;
class GBattalionTemplate;

// The kind each template class stands for, which GMapObjectBaseTemplate::As checks. A pointer to one
// of these classes is the template's own address.
template <class T> struct GTemplateClassKind;
template <> struct GTemplateClassKind<GUnitObjectTemplate> : GKindConstant<GObjectKind::UnitObject> {};
template <> struct GTemplateClassKind<GUnitBITemplate> : GKindConstant<GObjectKind::BI> {};
template <> struct GTemplateClassKind<GUnitBuildingTemplate> : GKindConstant<GObjectKind::Building> {};
template <> struct GTemplateClassKind<GUnitCreatureTemplate> : GKindConstant<GObjectKind::Creature> {};
template <> struct GTemplateClassKind<GBattalionTemplate> : GKindConstant<GObjectKind::Battalion> {};

using GTemplateTypeBits = uint32_t;
using GVector3 = std::array<float, 3>;

class GMapObjectBaseTemplate {
public:
    // Stores the name capitalised word by word; each concrete class passes its own kind.
    GMapObjectBaseTemplate(GObjectKind kind, const std::string& name);
    // Script values that still name the template stop resolving (they raise instead).
    virtual ~GMapObjectBaseTemplate();
    GMapObjectBaseTemplate(const GMapObjectBaseTemplate&) = delete;
    GMapObjectBaseTemplate& operator=(const GMapObjectBaseTemplate&) = delete;

    // Whether the template is of the kind or nests in it (a battalion template is a creature template).
    bool Is(GObjectKind kind) const { return IsKindOf(kind_, kind); }
    GObjectKind Kind() const { return kind_; }
    // The template as one of the template classes above, or null when it is of another kind.
    template <class T> T* As() {
        return Is(GTemplateClassKind<T>::value) ? reinterpret_cast<T*>(this) : nullptr;
    }
    template <class T> const T* As() const {
        return Is(GTemplateClassKind<T>::value) ? reinterpret_cast<const T*>(this) : nullptr;
    }
    virtual GTemplateTypeBits GetTypeBits() const = 0;
    // Pushes the template as (class tag, handle word), or nil for kinds without a script class.
    virtual void PushToScript(LuaState& state);
    // A new object of the template's kind, not yet linked into a cell; null for kinds without objects.
    virtual GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                         const GVector3& forward, const GVector3& up, int32_t player) = 0;
    virtual void ResetCounters() { InstanceCount = 0; }
    // A new child of the template's kind attached to the parent (a mesh for unit templates, an
    // emitter for particle templates, a label for the text template); null for kinds without children.
    virtual GChildMapObjectBase* CreateChild(GModeledObject& /*parent*/, const GChildObjectArgs& /*args*/) {
        return nullptr;
    }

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

private:
    const GObjectKind kind_;
};

// The template of text child objects: only the built-in "Text-Text" exists, and it makes no map object.
class GTextObjectTemplate : public GMapObjectBaseTemplate {
public:
    explicit GTextObjectTemplate(const std::string& name)
        : GMapObjectBaseTemplate(GObjectKind::Plain, name) {}
    GTemplateTypeBits GetTypeBits() const override { return 0; }
    GMapObjectBase* CreateObject(GAIMap&, uint32_t, const GMapLocation&, float, const GVector3&,
                                 const GVector3&, int32_t) override {
        return nullptr;
    }
    // A text label.
    GChildMapObjectBase* CreateChild(GModeledObject& parent, const GChildObjectArgs& args) override;
};
