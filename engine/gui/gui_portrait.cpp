// The portrait: its per-step refresh, drawing, script members and its creating window method.
#include "gui/gui_portrait.h"

#include "gui/gui_render_list.h"
#include "gui/gui_script_types.h"
#include "gui/gui_synchronisers.h"
#include "script/state.h"

// Keeps a portrait's links and indices as scripts set them, turns them into resources in the
// refresh, and queues those resources for drawing. Script writes change only the link fields, so a
// new link shows after the next RefreshLinks, not at once. Render looks nothing up and uses what
// the last refresh left behind.
GUIPortrait::GUIPortrait(GUIWindow& window, const GUIPlacement& p)
    : GUIControl(window, p.horizontalAlign, p.verticalAlign, p.depthPos, p.width, p.height, p.x, p.y) {}

void GUIPortrait::RefreshLinks(GUIGeneric_Syncronizer&, GUIPortrait_Syncronizer& portrait) {
    GUIPortraitData record;
    // The current speed and indices go in as the starting values. The indices are never copied
    // back, so the script's choice lasts from step to step, while the speed is written back below
    // and becomes the next step's input.
    record.animationSpeed = animationSpeed;
    record.MeshIndex = MeshIndex;
    record.AnimationIndex = AnimationIndex;
    record.TextureIndex = TextureIndex;
    record.PlayerMaskIndex = PlayerMaskIndex;
    record.OverlayIndex = OverlayIndex;
    if (!TemplateLinkedTo.empty())
        portrait.FillFromTemplate(TemplateLinkedTo, record);
    else
        portrait.FillFromUnit(UnitLinkedTo, record);
    // A link that names nothing leaves the record empty, and so empties the portrait.
    mesh_.Set(record.mesh);
    texture_.Set(record.texture);
    playerMask_.Set(record.playerMask);
    overlay_.Set(record.overlay);
    animation_.Set(record.animation);
    alphaLevel = record.alphaLevel;
    playerColourIndex = record.playerColourIndex;
    animationSpeed = record.animationSpeed;
}

void GUIPortrait::Render(GUIRenderList& list, int32_t left, int32_t top, int32_t depth, bool) {
    const int32_t right = left + width, bottom = top + height;
    // The background is optional and goes into the list ahead of the portrait, with the same
    // rectangle and depth. Drawing the portrait clears depth but no colour, so it does not wipe
    // the background out.
    if (BackGroundTexture.Texture())
        list.AddTextureInfoQuad(BackGroundTexture, static_cast<float>(left), static_cast<float>(top),
                                static_cast<float>(right), static_cast<float>(bottom), depth, {1, 1, 1, 1});
    list.AddPortrait(depth, mesh_.Get(), animation_.Get(), animationSpeed,
                     {texture_.Get(), playerMask_.Get(), overlay_.Get()}, left, top, right, bottom,
                     alphaLevel, playerColourIndex);
}

void GUIPortrait::PushToScript(LuaState& state) {
    // The script gets the class tag and the control's id, not a pointer to the control.
    state.Push(LuaValue{gui_class_tags.portrait, Id()});
}

namespace {

// Ties a script key to the integer field it stands for. GetOwnMember and SetOwnMember both walk
// the table, so a new row makes a field readable and writable together.
struct IndexMember {
    const char* name;
    int32_t GUIPortrait::*field;
};
constexpr IndexMember IndexMembers[] = {{"MeshIndex", &GUIPortrait::MeshIndex},
                                        {"AnimationIndex", &GUIPortrait::AnimationIndex},
                                        {"TextureIndex", &GUIPortrait::TextureIndex},
                                        {"PlayerMaskIndex", &GUIPortrait::PlayerMaskIndex},
                                        {"OverlayIndex", &GUIPortrait::OverlayIndex}};

} // namespace

bool GUIPortrait::GetOwnMember(LuaState& state, const char* key) {
    for (const IndexMember& member : IndexMembers)
        if (GUIKeyIs(key, member.name))
            return state.PushNumber(static_cast<float>(this->*member.field)), true;
    // The links and the background have no getter here, so reading them ends in false, as an
    // unknown key does.
    return false;
}

bool GUIPortrait::SetOwnMember(LuaState& state, const char* key) {
    for (const IndexMember& member : IndexMembers)
        if (GUIKeyIs(key, member.name)) return this->*member.field = state.ToInteger(3), true;
    if (GUIKeyIs(key, "UnitLinkedTo")) {
        // This does not clear the template: while TemplateLinkedTo holds a name, the new unit link
        // has no effect.
        UnitLinkedTo = state.ToInteger(3);
    } else if (GUIKeyIs(key, "TemplateLinkedTo")) {
        // A value that is neither string nor number, such as nil, empties the name, and that hands
        // the portrait back to its unit link.
        TemplateLinkedTo = state.IsString(3) || state.IsNumber(3) ? state.ToString(3) : "";
    } else if (GUIKeyIs(key, "BackGroundTexture")) {
        ReadTextureInfo(state, 3, BackGroundTexture);
    } else {
        return false;
    }
    return true;
}

int LuaGUIWindowCreatePortrait(LuaState* state) {
    GUIWindow& window = GUICheckWindowArg(*state, 7);
    const GUIPlacement placement = GUICheckPlacement(*state, 7);
    // The new control has no template and a unit link of 0, so until a script sets a link the
    // refresh asks for unit 0.
    return GUIAddControlAndPush(*state, window, std::make_unique<GUIPortrait>(window, placement));
}
