// What the GUI's unit-bound controls read of the game once per simulation step. The interface passes
// implementations to GUIManager::SyncWindows; the GUI keeps no reference to them afterwards.
#pragma once

#include <cstdint>
#include <string>

class GAnimation;
class GMesh;
class GTexture;

class GUIGeneric_Syncronizer {
public:
    virtual ~GUIGeneric_Syncronizer() = default;
    // The number a short game script gives for the unit or group that `link` names (0: the focus
    // entry, 1 to 999: a selection entry, 1000 + g: numbered group g); 0 when there is none.
    virtual float Synchronize(int32_t link, const std::string& script) = 0;
};

// The model a portrait shows. The synchroniser writes the resources without taking uses of them: the
// portrait takes its own for those it keeps.
struct GUIPortraitData {
    GMesh* mesh = nullptr;
    GAnimation* animation = nullptr;
    float animationSpeed = 1.0f;
    GTexture* texture = nullptr;
    GTexture* playerMask = nullptr;
    GTexture* overlay = nullptr;
    int32_t playerColourIndex = 0;
    float alphaLevel = 1.0f;
    // Which of the template's entries to show; below 1 the template's default.
    int32_t MeshIndex = -1;
    int32_t AnimationIndex = -1;
    int32_t TextureIndex = -1;
    int32_t PlayerMaskIndex = -1;
    int32_t OverlayIndex = -1;
};

class GUIPortrait_Syncronizer {
public:
    virtual ~GUIPortrait_Syncronizer() = default;
    // Fill the record from the named template, or from the template of the unit the link names (as
    // the generic synchroniser reads links); a name or link that gives no template leaves it as it was.
    virtual void FillFromTemplate(const std::string& templateName, GUIPortraitData& record) = 0;
    virtual void FillFromUnit(int32_t link, GUIPortraitData& record) = 0;
};
