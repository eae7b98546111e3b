// The SMObjectTemplate script class: the template constructor, every template member, the resource
// list classes, the constants, and what they refuse.
#include "template_script_fixture.h"

#include "bindings/script_class_tags.h"
#include "bindings/script_value_classes.h"
#include "objects/g_template_registry.h"
#include "objects/map_object_script_members.h"
#include "objects/map_object_script_world.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "support/log_lines.h"
#include "units/static_model_script.h"
#include "units/unit_script_classes.h"

namespace unit_test {
namespace {

class SMObjectTemplateScriptTest : public TemplateScriptTest {
protected:
    // The name must already be registered, since the result of the lookup is dereferenced without
    // a check. The cast expects a template made by one of this class's constructors.
    GUnitObjectTemplate& Made(const char* name) {
        return *static_cast<GUnitObjectTemplate*>(registry.FindTemplate(name));
    }
};

TEST_F(SMObjectTemplateScriptTest, ConstructorMakesARegisteredTemplateWithTheDefaults) {
    // Two constructor names are tried, and both must put their template in the registry under the
    // given name.
    ASSERT_TRUE(Run("T = NewSMObjectTemplate('Rock') P = NewUnitObjectTemplate('Tree')"));
    ASSERT_NE(registry.FindTemplate("Rock"), nullptr);
    ASSERT_NE(registry.FindTemplate("Tree"), nullptr);
    EXPECT_TRUE(registry.FindTemplate("Rock")->Is(GObjectKind::UnitObject));
    // These rows only read, so their order does not matter. An index with no entry reads as nil in
    // the resource lists, including a negative one, and does not raise.
    const struct {
        const char* condition;
    } cases[] = {
        {"T.Name == 'Rock' and P.Name == 'Tree'"},
        {"T.DefaultMesh == -1 and T.DefaultTexture == -1 and T.DefaultNormalMap == -1"},
        {"T.DefaultPlayerMask == -1 and T.DefaultOverlay == -1 and T.DefaultAnimation == -1"},
        {"T.HasCollision == true and T.CollisionHeight == -1 and T.CollisionQuickRadius == 1"},
        {"T.HasGravity == true and T.Floats == false and T.ForceGaia == false"},
        {"T.RecordInstances == false and T.ObstructsView == false and T.FadeTop == false"},
        {"T.SlopeReaction == 0 and T.WaterReaction == 0 and T.CastsShadow == true"},
        {"T.Selectable == true and T.Targetable == true"},
        {"T.DefaultScale.x == 1 and T.DefaultScale.y == 1 and T.DefaultScale.z == 1"},
        {"T.WalkMeshAdjustmentHack.x == 0 and T.WalkMeshAdjustmentHack.y == 0"},
        {"T.OnCreation == nil and T.OnDestruction == nil and T.OnHeartBeat == nil and T.OnReload == nil"},
        {"T.Mesh[0] == nil and T.Texture[3] == nil and T.Animation[-1] == nil"},
        {"LandOnly == 0 and WaterOnly == 1 and BothLandWater == 2"},
        {"NoInput == 0 and InputUnit == 1 and InputPoint == 2"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Holds("", c.condition)) << c.condition;
}

TEST_F(SMObjectTemplateScriptTest, MembersStoreWhatTheyAreGiven) {
    ASSERT_TRUE(Run("T = NewSMObjectTemplate('Rock')"));
    // Whole-number members cut towards zero: 2.9 becomes 2 and -3.5 becomes -3. Text that is no
    // number becomes 0. WaterReaction keeps the low byte, so 257 becomes 1. Booleans follow Lua's
    // truth, where nil is false but 0 is true.
    const struct {
        const char* statements;
        const char* condition;
    } cases[] = {
        {"T.DefaultMesh = 2.9", "T.DefaultMesh == 2"},
        {"T.DefaultAnimation = 'x'", "T.DefaultAnimation == 0"},
        {"T.DefaultOverlay = -3.5", "T.DefaultOverlay == -3"},
        {"T.HasCollision = nil", "T.HasCollision == false"},
        {"T.Floats = 0", "T.Floats == true"},
        {"T.CollisionHeight = 2.5", "T.CollisionHeight == 2.5"},
        {"T.CollisionHeight = 'x'", "T.CollisionHeight == 0"},
        {"T.SlopeReaction = 3.7", "T.SlopeReaction == 3"},
        {"T.WaterReaction = 257", "T.WaterReaction == 1"},
        {"T.DefaultScale = {2, 3, 4}", "T.DefaultScale.x == 2 and T.DefaultScale.z == 4"},
        {"P = T.DefaultScale P.y = 9", "T.DefaultScale.y == 9"},
        {"T.WalkMeshAdjustmentHack = {5, 6}", "T.WalkMeshAdjustmentHack.y == 6"},
        {"T.DefaultScale = 'x'", "T.DefaultScale.x == 0"},
        {"T.OnCreation = 7", "T.OnCreation == 7"},
        {"P = function() end T.OnHeartBeat = P", "T.OnHeartBeat == P"},
        {"T.CollisionWidth = 3 T.CollisionLength = 4", "T.CollisionQuickRadius == 5"},
        {"T.CollisionRadius = 2", "T.CollisionQuickRadius == 2"},
        {"T.SubType = 4", "T.SubType == 4 and T.IsStaticModel == true"},
    };
    // Rows share one template and run in order. P taken from DefaultScale is a live view, so
    // setting P.y changes the template itself. A width of 3 and a length of 4 give a quick radius
    // of 5, the root of 9 + 16, until CollisionRadius replaces it with 2.
    for (const auto& c : cases)
        EXPECT_TRUE(Holds(c.statements, c.condition)) << c.statements << " / " << c.condition;
    GUnitObjectTemplate& rock = Made("Rock");
    // CollisionRadius was the last collision member written, so the shape is now a circle, and the
    // earlier width of 3 and length of 4 have both been overwritten with the radius.
    EXPECT_EQ(rock.CollisionShape, GCollisionShape::Circle);
    EXPECT_EQ(rock.CollisionWidth, 2.0f);
    EXPECT_EQ(rock.CollisionLength, 2.0f);
    ASSERT_TRUE(Run("T.WalkMeshExcludeSubTypes = {1, {2, 35}}"));
    // Bits wrap at 32 as in the other ID tables: 35 becomes 3, so bits 1, 2 and 3 are set, which
    // is 2 + 4 + 8 = 0xe.
    EXPECT_EQ(rock.WalkMeshExcludeSubTypes, 0xeu);
    ASSERT_TRUE(Run("P = T.WalkMeshExcludeSubTypes"));
    // Reading the member gives back neither the table nor a number but a handle whose payload is
    // the mask. The raw value is fetched here to check its tag and payload directly.
    const LuaValue mask = state.Globals().Get(LuaValue::String(state.global->NewStringFromText("P")));
    EXPECT_EQ(mask.tag, static_cast<uint32_t>(LuaTagHandle));
    EXPECT_EQ(mask.payload, 0xeu);
}

TEST_F(SMObjectTemplateScriptTest, WrongUseRaisesItsExactError) {
    // Rock must exist before the rows run: it is the target of the member rows and the taken name
    // on which both constructors must fail.
    ASSERT_TRUE(Run("T = NewSMObjectTemplate('Rock')"));
    // Unknown members raise on reading as well as on writing, unlike on a unit, where an unknown
    // property reads as nil. CollisionRadius and CollisionWidth can only be written, as their
    // effect is read through CollisionQuickRadius, which in turn can only be read.
    const struct {
        const char* statements;
        const char* error;
    } cases[] = {
        {"NewSMObjectTemplate()", "Incorrect number of paramters wanted 1 got 0"},
        {"NewSMObjectTemplate('a', 'b')", "Incorrect number of paramters wanted 1 got 2"},
        {"NewSMObjectTemplate(5)", "Paramter 1 incorrect type wanted String got Number"},
        {"NewSMObjectTemplate('Rock')", "Attempt to create object template \"Rock\" that already exists"},
        {"NewUnitObjectTemplate('Rock')", "Attempt to create object template \"Rock\" that already exists"},
        {"P = T.CollisionRadius", "SMObjectTemplate member \"CollisionRadius\" is write only"},
        {"P = T.CollisionWidth", "SMObjectTemplate member \"CollisionWidth\" is write only"},
        {"P = T.WalkMesh", "SMObjectTemplate member \"WalkMesh\" is write only"},
        {"T.Mesh = 1", "SMObjectTemplate member \"Mesh\" is read only"},
        {"T.CollisionQuickRadius = 1", "SMObjectTemplate member \"CollisionQuickRadius\" is read only"},
        {"P = T.Nothing", "SMObjectTemplate has no member named \"Nothing\""},
        {"T.Nothing = 1", "SMObjectTemplate has no member named \"Nothing\""},
        {"T.WalkMeshExcludeSubTypes = {'a'}", "Bad type given to IDTable"},
        {"T.WalkMeshExcludeSubTypes = {{{1}}}", "Bad type given to IDTable"},
        {"T.WalkMeshExcludeSubTypes = 3", "Bad type given to IDTable"},
        {"P = T.Mesh['a']", "MeshList indexed with non-number"},
        {"T.Texture['a'] = 'x'", "TextureList indexed with non-number"},
        {"P = T.Animation[true]", "AnimationList indexed with non-number"},
    };
    for (const auto& c : cases)
        EXPECT_NE(ErrorOf(c.statements).find(c.error), std::string::npos)
            << c.statements << " raised " << ErrorOf(c.statements);
}

TEST_F(SMObjectTemplateScriptTest, ListNamesOutsideTheResourceTreeAreRefusedWithALogLine) {
    // A refused name does not raise: the whole chunk runs to its end, the entry stays nil and a
    // log line is the only sign. The three names cover an absolute path, one that climbs out
    // halfway and one that starts by climbing.
    ASSERT_TRUE(Run("T = NewSMObjectTemplate('Rock') T.Texture[1] = '/etc/skin' T.Mesh[2] = 'Art/../../rock' "
                    "T.Animation[3] = '../walk'"));
    EXPECT_TRUE(Holds("", "T.Texture[1] == nil and T.Mesh[2] == nil and T.Animation[3] == nil"));
    EXPECT_EQ(test::LogCount("TextureList name refused, it leaves the resource tree: /etc/skin"), 1u);
    // The path is shortened before it is judged: in Art/../../rock the first step up cancels Art,
    // and what is left, ../rock, is both refused and logged.
    EXPECT_EQ(test::LogCount("MeshList name refused, it leaves the resource tree: ../rock"), 1u);
    EXPECT_EQ(test::LogCount("AnimationList name refused, it leaves the resource tree: ../walk"), 1u);
}

TEST_F(SMObjectTemplateScriptTest, ListTexturesTakeTheUnitTextureSizeLimit) {
    // The limit is a global setting, so the old value is kept and written back after the script
    // has run.
    const uint32_t saved = engine_settings->maxUnitTextureSize;
    engine_settings->maxUnitTextureSize = 1024;
    // The texture is loaded before the script names it, so the assignment meets an object that
    // already exists and must apply the limit to that one.
    GTexture* skin = Raster().textureManager.GetColorTexture("Art/Skin", 0xff0000ffu);
    // Without this the last check would prove nothing, as the texture might have had a limit of
    // 1024 from the start.
    ASSERT_NE(skin->MaxBytes, 1024u);
    ASSERT_TRUE(Run("T = NewSMObjectTemplate('Rock') T.Texture[1] = 'Art/Skin'"));
    engine_settings->maxUnitTextureSize = saved;
    const auto* rock = static_cast<GUnitObjectTemplate*>(registry.FindTemplate("Rock"));
    const auto found = rock->Textures.find(1);
    ASSERT_NE(found, rock->Textures.end());
    // The list must hold the very object fetched above, not a second texture of the same name;
    // otherwise the limit would be checked on the wrong one.
    ASSERT_EQ(found->second, skin);
    EXPECT_EQ(skin->MaxBytes, 1024u);
}

TEST_F(SMObjectTemplateScriptTest, ValuesKeptAfterTheTemplateIsGoneRaiseInsteadOfReachingIt) {
    // Three kinds of value are kept: the template itself, one of its lists and a view of its
    // scale. All of them refer back to a template that is about to go.
    ASSERT_TRUE(Run("T = NewSMObjectTemplate('Rock') L = T.Mesh P = T.DefaultScale"));
    // The script world and the global service both let go of the registry before owned is reset,
    // so neither is left pointing at something destroyed.
    scriptWorld.SetRegistry(nullptr);
    template_registry.exchange(nullptr);
    owned.reset();
    EXPECT_NE(ErrorOf("Ok = T.DefaultMesh").find("Attempt to access SMObjectTemplate that no longer exists"),
              std::string::npos);
    // The list raises under its own class name, MeshList, although it was the template behind it
    // that went. For the scale view just the fact of an error is checked, not its wording.
    EXPECT_NE(ErrorOf("Ok = L[1]").find("Attempt to access MeshList that no longer exists"),
              std::string::npos);
    EXPECT_NE(ErrorOf("Ok = P.x"), "");
}

} // namespace
} // namespace unit_test
