// CPortrait_Syncronizer: fills a GUI portrait's record from a unit template, named or of the unit a
// link designates in the local player's selection.
#pragma once

#include "gui/gui_synchronisers.h"

class GPlayer;
class GUnitBITemplate;

class CPortrait_Syncronizer : public GUIPortrait_Syncronizer {
public:
    explicit CPortrait_Syncronizer(GPlayer& player) : player_(player) {}

    // A BI template of that name: its model, player colour index 1 and full alpha.
    void FillFromTemplate(const std::string& templateName, GUIPortraitData& record) override;
    // The link's selection entry: its unit, or its battalion's first member, with that unit's player
    // number and transparency.
    void FillFromUnit(int32_t link, GUIPortraitData& record) override;

    // The template's entries the record's indices choose (the defaults below 1), and its speed.
    static void FillFrom(const GUnitBITemplate& unitTemplate, GUIPortraitData& record);

private:
    GPlayer& player_;
};
