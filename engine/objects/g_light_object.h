// GLightObject and GLightObjectTemplate: a coloured point light placed on a map, with its render twin
// and editor sphere icon per scene copy.
#pragma once

#include "objects/g_map_object_base.h"
#include "objects/g_twin_records.h"

#include <array>
#include <iosfwd>
#include <memory>

class GLightObjectTemplate : public GMapObjectBaseTemplate {
public:
    explicit GLightObjectTemplate(const std::string& name);
    // Point3D values naming Color stop resolving.
    ~GLightObjectTemplate() override;
    GTemplateTypeBits GetTypeBits() const override { return 0x8; }
    // A light template reaches scripts only as NewLightObjectTemplate's result.
    void PushToScript(LuaState& state) override;
    GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                 const GVector3& forward, const GVector3& up, int32_t player) override;

    std::array<float, 3> Color{0.57735f, 0.57735f, 0.57735f};
    float Intensity = 3.0f;
    float Cap = 2.0f;
};

class GLightObject : public GMapObjectBase {
public:
    // Lights stand on level 0 and start enabled.
    GLightObject(GAIMap& map, GLightObjectTemplate& objectTemplate, uint32_t id, float hover,
                 const GVector3& forward, const GVector3& up, float x, float y);
    // Point3D values naming Color stop resolving; the twins are retired with the light.
    ~GLightObject() override;

    void LinkToCell(GMapCell& cell) override;
    void UnlinkFromCell(GMapCell& cell) override;
    void MarkCellChanged(GMapCell& cell) override;
    // The light's reach: a square of half side 20 x its intensity.
    void AddToCellBounds(std::array<float, 4>& box) const override;
    // Sets the intensity and marks the cell, whose box follows the reach.
    void SetIntensity(float intensity);
    bool Update(uint32_t sceneIndex, GObjectStepPhase phase, uint32_t& syncHash) override;
    void PushToScript(LuaState& state) override;
    void SetRenderPosition(float x, float y, float z) override;
    void SaveKindScript(std::ostream& out, bool gameSave) override { SaveScript(out, gameSave); }
    // The common lines, then the colour and the intensity; Cap and the enabled flag are not saved.
    void SaveScript(std::ostream& out, bool withLinks);

    bool Enabled() const { return Flags & GMapObjectFlags::LightEnabled; }
    void SetEnabled(bool enabled);
    // The twins of a scene copy; null until the first update that makes them.
    const GLightTwinRecord* LightTwin(uint32_t sceneIndex) const { return lights_[sceneIndex & 1].get(); }
    const GSphereIconRecord* IconTwin(uint32_t sceneIndex) const { return icons_[sceneIndex & 1].get(); }

    std::array<float, 3> Color;
    float Intensity;
    float Cap;

private:
    void UpdateIcon(uint32_t slot, float z);
    void UpdateLight(uint32_t slot, float z);

    // Owned by the light: destroying it retires them.
    std::array<std::unique_ptr<GSphereIconRecord>, 2> icons_;
    std::array<std::unique_ptr<GLightTwinRecord>, 2> lights_;
};
