// Portrait controls: creation checks, the per-step refresh from a template or a unit link (the
// template wins, a link that names nothing empties the portrait, an unchanged resource keeps its
// use), what a portrait queues, and its members.
#include "control_fixture.h"
#include "gui/gui_portrait.h"
#include "gui/gui_synchronisers.h"
#include "raster/g_animation.h"
#include "raster/g_mesh.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"

#include <bit>
#include <map>

namespace {

class NoValues : public GUIGeneric_Syncronizer {
public:
    float Synchronize(int32_t, const std::string&) override { return 0.0f; }
};

// Templates by name and units by link, each a mesh per index; records every request.
class StandInPortraits : public GUIPortrait_Syncronizer {
public:
    void FillFromTemplate(const std::string& name, GUIPortraitData& record) override {
        // Recorded before the lookup, so a request for an unknown name still shows up in the list.
        asked.push_back("template " + name + " " + std::to_string(record.MeshIndex));
        const auto found = templates.find(name);
        if (found == templates.end()) return;
        // An index of -1, which is what arrives when the script sets none, and 0 both pick the
        // first mesh; 1 and up pick the second, so 2 gives knightOnHorse.
        record.mesh = record.MeshIndex >= 1 ? found->second.second : found->second.first;
        // No texture is written for a template, which lets a test see that the texture of an
        // earlier unit link is dropped.
        record.playerColourIndex = 1;
        record.alphaLevel = 1.0f;
        record.animationSpeed = 2.0f;
    }
    void FillFromUnit(int32_t link, GUIPortraitData& record) override {
        asked.push_back("unit " + std::to_string(link));
        const auto found = units.find(link);
        // An unknown link leaves the record exactly as it was passed in, so the values of an
        // emptied portrait do not come from here.
        if (found == units.end()) return;
        record.mesh = found->second;
        record.texture = texture;
        // Colour index and alpha differ from the template's 1 and 1.0, so a test can tell which
        // source answered.
        record.playerColourIndex = 4;
        record.alphaLevel = 0.5f;
    }
    // Name -> (default mesh, mesh of index 1 and up).
    std::map<std::string, std::pair<GMesh*, GMesh*>> templates;
    std::map<int32_t, GMesh*> units;
    GTexture* texture = nullptr;
    // Requests in call order. Comparing the whole list shows that a step asks one source and not
    // both.
    std::vector<std::string> asked;
};

class GUIPortraitControlTest : public test::ControlFixture {
protected:
    void SetUp() override {
        ControlFixture::SetUp();
        // These meshes have no files: uses are counted without loading.
        Raster().meshManager.SetDeferred(true);
        portraits.templates["Knight"] = {&knight, &knightOnHorse};
        portraits.units[1] = &archer;
        portraits.texture = Gui().RenderList().DefaultTexture(GUIWindowTexture);
        ASSERT_TRUE(Run("a = w:CreatePortrait(10, 20, 0, 0, 0, 64, 48)")) << LastError();
    }
    void TearDown() override {
        // The control gives back its uses before the meshes go.
        ui.reset();
        ControlFixture::TearDown();
    }
    // Valid only while the script global a names a live portrait, because the pointer is
    // dereferenced at once.
    GUIPortrait& Portrait() { return *ControlOf<GUIPortrait>("a"); }
    void Step() { Gui().SyncWindows(State(), generic, portraits); }

    GMesh knight{9101, "knight"};
    GMesh knightOnHorse{9102, "knight on horse"};
    GMesh archer{9103, "archer"};
    NoValues generic;
    StandInPortraits portraits;
};

// Six numbers fail on the count, and seven values with text at the end fail on the type. Neither
// rejected call may add a control to the window.
TEST_F(GUIPortraitControlTest, CreatePortraitTakesSevenNumbers) {
    EXPECT_FALSE(Run("b = w:CreatePortrait(10, 20, 0, 0, 0, 64)"));
    EXPECT_TRUE(LastErrorIs("Incorrect number of paramters wanted 7 got 6"));
    EXPECT_FALSE(Run("b = w:CreatePortrait(10, 20, 0, 0, 0, 64, 'tall')"));
    EXPECT_TRUE(LastErrorIs("Paramter 7 incorrect type wanted Number"));
    EXPECT_EQ(window->ControlCount(), 2u) << "the body and the fixture's portrait";
}

TEST_F(GUIPortraitControlTest, TheTemplateLinkWinsAndALinkToNothingEmptiesThePortrait) {
    EXPECT_EQ(Portrait().Mesh(), nullptr) << "nothing before the first step";
    // The link is cut to a whole number: 1.7 asks for unit 1, as the request list at the end
    // confirms.
    ASSERT_TRUE(Run("a.UnitLinkedTo = 1.7"));
    Step();
    EXPECT_EQ(Portrait().Mesh(), &archer);
    EXPECT_EQ(Portrait().playerColourIndex, 4);
    EXPECT_EQ(Portrait().alphaLevel, 0.5f);
    EXPECT_EQ(archer.useCount, 1u);
    EXPECT_EQ(Portrait().Texture(), portraits.texture);

    ASSERT_TRUE(Run("a.TemplateLinkedTo = 'Knight'"));
    Step();
    EXPECT_EQ(Portrait().Mesh(), &knight);
    EXPECT_EQ(Portrait().Texture(), nullptr);
    EXPECT_EQ(Portrait().playerColourIndex, 1);
    EXPECT_EQ(Portrait().animationSpeed, 2.0f);
    // Changing the mesh moves the use across: the archer goes from 1 to 0 and the knight from 0 to
    // 1.
    EXPECT_EQ(archer.useCount, 0u);
    EXPECT_EQ(knight.useCount, 1u);

    // Clearing the template returns to the unit link; a link that names nothing empties it.
    ASSERT_TRUE(Run("a.TemplateLinkedTo = ''"));
    Step();
    EXPECT_EQ(Portrait().Mesh(), &archer);
    // Text that is not a number reads as link 0, which has no entry in units.
    ASSERT_TRUE(Run("a.UnitLinkedTo = 'first'"));
    Step();
    EXPECT_EQ(Portrait().Mesh(), nullptr);
    // These are defaults and not leftovers: the archer's step had set colour index 4 and alpha
    // 0.5.
    EXPECT_EQ(Portrait().playerColourIndex, 0);
    EXPECT_EQ(Portrait().alphaLevel, 1.0f);
    EXPECT_EQ(archer.useCount, 0u);
    // Four steps make four requests. While a template name is set the unit link is not asked for
    // at all, although it still holds 1.7.
    EXPECT_EQ(portraits.asked,
              (std::vector<std::string>{"unit 1", "template Knight -1", "unit 1", "unit 0"}));
}

TEST_F(GUIPortraitControlTest, IndicesReachTheSynchroniserAndAnUnchangedMeshKeepsItsUse) {
    ASSERT_TRUE(Run("a.TemplateLinkedTo = 'Knight' a.MeshIndex = 0"));
    Step();
    EXPECT_EQ(Portrait().Mesh(), &knight);
    // Another index that gives the same mesh: no release and re-take.
    knight.useCount = 7;
    ASSERT_TRUE(Run("a.MeshIndex = -1"));
    Step();
    // A further take would read 8 here and a lone release 6.
    EXPECT_EQ(knight.useCount, 7u);
    // Numbers are cut towards zero, 2.9 to 2, and text that is no number is stored as 0.
    ASSERT_TRUE(Run("a.MeshIndex = 2.9 x = a.MeshIndex a.OverlayIndex = 'x' y = a.OverlayIndex"));
    EXPECT_EQ(Number("x"), 2.0f);
    EXPECT_EQ(Number("y"), 0.0f);
    Step();
    EXPECT_EQ(Portrait().Mesh(), &knightOnHorse);
    // Changing to the other mesh gives back exactly one use, 7 to 6.
    EXPECT_EQ(knight.useCount, 6u);
    // The six uses left over from the count set by hand have no holder that would release them.
    knight.useCount = 0;
    EXPECT_EQ(portraits.asked.back(), "template Knight 2");
    // A number names the template by its "%.5g" text; other values clear the name.
    ASSERT_TRUE(Run("a.TemplateLinkedTo = 1/3"));
    EXPECT_EQ(Portrait().TemplateLinkedTo, "0.33333");
    ASSERT_TRUE(Run("a.TemplateLinkedTo = {}"));
    EXPECT_EQ(Portrait().TemplateLinkedTo, "");
}

TEST_F(GUIPortraitControlTest, APortraitQueuesItsBackgroundAndOneModelCommand) {
    ASSERT_TRUE(Run("a.UnitLinkedTo = 1"));
    Step();
    std::vector<GUIRenderCommand> commands = Queued();
    ASSERT_EQ(commands.size(), 1u) << "no background picture yet";
    const GUIRenderCommand& model = commands[0];
    EXPECT_EQ(model.kind, GUICommandKind::Portrait);
    EXPECT_EQ(model.z, GUIDepthToZ(11));
    // Left, top, right and bottom: 10 + 64 = 74 and 20 + 48 = 68.
    EXPECT_EQ(model.pixelRect, (std::array<int32_t, 4>{10, 20, 74, 68}));
    EXPECT_EQ(model.mesh, &archer);
    EXPECT_EQ(model.portraitTextures[0], portraits.texture);
    // The alpha level of the unit's record arrives as the alpha test level, and its colour index
    // as the player index.
    EXPECT_EQ(model.alphaTestLevel, 0.5f);
    EXPECT_EQ(model.playerIndex, 4);

    ASSERT_TRUE(Run("a.BackGroundTexture = {'Art/Interface/StandardWindow'}")) << LastError();
    commands = Queued();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].kind, GUICommandKind::TexturedQuad);
    EXPECT_EQ(commands[0].colour.w, 1.0f);
    EXPECT_FALSE(Run("a.BackGroundTexture = 3"));
    EXPECT_TRUE(LastErrorIs("TextureInfo must be a table"));

    ASSERT_TRUE(Close("a"));
    EXPECT_EQ(archer.useCount, 0u) << "a destroyed portrait gives its uses back";
    // The script variable outlives the control, so reading and writing a field must both fail with
    // the same message.
    EXPECT_FALSE(Run("x = a.MeshIndex"));
    EXPECT_TRUE(LastErrorIs("Attempt to access Portrait that no longer exists"));
    EXPECT_FALSE(Run("a.UnitLinkedTo = 2"));
    EXPECT_TRUE(LastErrorIs("Attempt to access Portrait that no longer exists"));
}

} // namespace

namespace {

TEST_F(GUIPortraitControlTest, TheDrawPassDrawsALinkedUnitsModelInItsPlayersColour) {
    // A mesh with buffers, gone before the device at the end of the body.
    GMesh model(9104, "model");
    model.AllocateBuffers(3, 1, false);
    portraits.units[1] = &model;
    ASSERT_TRUE(Run("a.UnitLinkedTo = 1"));
    Step();
    ForgetCalls();
    const std::vector<std::array<float, 3>> colours(5, {0.25f, 0.5f, 0.75f});
    Gui().Render(colours, {0.1f, 0.1f, 0.1f}, {0.9f, 0.9f, 0.9f});
    uint32_t vertexVectors = 0;
    float firstPixelConstant = 0;
    for (const D3D9CallRecord& call : Device().CurrentFrame().Calls()) {
        // Stopping at the first indexed draw leaves the last uploads made before it, which are
        // those in force for the model.
        if (call.call == D3D9Call::DrawIndexedPrimitive) break;
        if (call.call == D3D9Call::SetVertexShaderConstantF) vertexVectors = call.arguments[1];
        // The call record holds raw 32-bit words, so the float is recovered from its bits and not
        // converted as a number.
        if (call.call == D3D9Call::SetPixelShaderConstantF)
            firstPixelConstant = std::bit_cast<float>(call.arguments[2]);
    }
    EXPECT_EQ(Device().CurrentFrame().Count(D3D9Call::DrawIndexedPrimitive), 1u);
    EXPECT_EQ(vertexVectors, 4u) << "a model without an animation: the four view rows";
    EXPECT_FLOAT_EQ(firstPixelConstant, 0.25f) << "the colour of the unit's player";
    EXPECT_EQ(Device().CurrentFrame().Texts(D3D9Call::SetViewport).front(), "SetViewport(10,20,64,48)");
    // The model is a local and ends before TearDown runs. Emptying the link and stepping once
    // makes the portrait give back its use first.
    portraits.units.clear();
    Step();
    EXPECT_EQ(model.useCount, 0u);
}

} // namespace
