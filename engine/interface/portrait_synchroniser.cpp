// The portrait synchroniser.
#include "interface/portrait_synchroniser.h"

#include "objects/g_template_registry.h"
#include "scenario/g_player.h"
#include "units/g_unit_bi_template.h"
#include "units/g_unit_object.h"

namespace {

// Indices count from 1, and anything lower means the default: index 0 with default 3 looks up
// entry 3, index 2 looks up entry 2. An index of 1 or more is used as it is, with no second try at
// the default here.
template <class Resource>
Resource* Chosen(const std::map<int32_t, Resource*>& list, int32_t index, int32_t defaultIndex) {
    return GUnitObjectTemplate::Entry(list, index >= 1 ? index : defaultIndex);
}

} // namespace

// Reads the record's indices and leaves them unchanged, so the same record can be filled again
// from another template. Texture, player mask and overlay are all picked from the one texture
// list, each by its own index and default.
void CPortrait_Syncronizer::FillFrom(const GUnitBITemplate& t, GUIPortraitData& record) {
    record.mesh = Chosen(t.Meshes, record.MeshIndex, t.DefaultMesh);
    record.animation = Chosen(t.Animations, record.AnimationIndex, t.DefaultAnimation);
    record.animationSpeed = t.PortraitAnimationSpeed;
    record.texture = Chosen(t.Textures, record.TextureIndex, t.DefaultTexture);
    record.playerMask = Chosen(t.Textures, record.PlayerMaskIndex, t.DefaultPlayerMask);
    record.overlay = Chosen(t.Textures, record.OverlayIndex, t.DefaultOverlay);
}

// Without an active registry, or for a name that is unknown or not a unit's, the record keeps what
// it held.
void CPortrait_Syncronizer::FillFromTemplate(const std::string& templateName, GUIPortraitData& record) {
    GTemplateRegistry* registry = ActiveTemplateRegistry();
    GMapObjectBaseTemplate* found = registry ? registry->FindTemplate(templateName) : nullptr;
    const GUnitBITemplate* unitTemplate = found ? found->As<GUnitBITemplate>() : nullptr;
    if (!unitTemplate) return;
    FillFrom(*unitTemplate, record);
    record.playerColourIndex = 1;
    record.alphaLevel = 1.0f;
}

// Each lookup passes null on, and the return comes before the first write, so a link without a
// usable unit leaves the record as it was.
void CPortrait_Syncronizer::FillFromUnit(int32_t link, GUIPortraitData& record) {
    GMapObjectBase* lead = player_.GetSelectionEntry(link).LeadObject();
    GUnitObject* unit = lead ? lead->As<GUnitObject>() : nullptr;
    const GUnitBITemplate* unitTemplate = unit ? unit->Template->As<GUnitBITemplate>() : nullptr;
    if (!unitTemplate) return;
    FillFrom(*unitTemplate, record);
    record.playerColourIndex = unit->GetPlayer();
    record.alphaLevel = unit->Transparency;
}
