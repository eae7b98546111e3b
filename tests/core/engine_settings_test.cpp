// The settings block: defaults in game and editor mode, the script keys with their conversions and
// errors, the player-colour tables and the configuration script.
#include "base/engine_settings.h"
#include "bindings/script_value_classes.h"
#include "core/engine_defaults.h"
#include "core/engine_globals.h"
#include "core/engine_settings_script.h"
#include "frame_doubles.h"
#include "online/online_user_state.h"
#include "scenario/frame_scenario.h"
#include "script_fixture.h"
#include "support/non_regular_files.h"

#include <cmath>
#include <limits>

namespace {

// Writes defaults into the shared `engine_settings` block, then works on it from scripts through
// the `AppSetting` global and compares either the value read back or the C++ field itself. Reads
// go through the script getter, so fields without a readable key are checked in C++ instead. Most
// tests start with `WriteDefaultSettings`, because the block is one object and would otherwise
// still hold whatever was stored before. The last group calls `SetDefaultSettings`, which resets
// more engine state and then runs "config.fus" from the working folder over the fresh defaults.
class SettingsTest : public test::EngineScriptFixture {
protected:
    // The base fixture goes first because the registrations use its `state`. The player-colour
    // class is registered separately from the settings class; a state without it reads
    // `AppSetting.PlayerColor` as nil, as `TwoStatesShareOneBlock` shows.
    void SetUp() override {
        EngineScriptFixture::SetUp();
        RegisterPlayerColorClass(state);
        RegisterSettingClass(state);
        SetAppSettingGlobal(state);
        RegisterScriptValueClasses(state);
    }
    QuellmarSetting& settings() { return *engine_settings; }
    // Builds a script expression and evaluates it, so the value comes from the same getter that
    // scripts use. Because the text is pasted behind the dot, a path such as
    // "PortraitSunColor.Red" works as well as a plain key.
    LuaValue Read(const std::string& key) { return Evaluate("AppSetting." + key); }
};

// One readable key with the value expected after `WriteDefaultSettings(…, false)` in `game` and
// after `WriteDefaultSettings(…, true)` in `editor`.
struct DefaultCase {
    const char* key;
    LuaValue game;
    LuaValue editor;
};

LuaValue B(bool b) {
    return LuaValue::Boolean(b);
}
// Script numbers are floats here, so an expected value must be written as the float that the
// setting converts to.
LuaValue N(float f) {
    return LuaValue::Number(f);
}

// Six rows differ between the modes: trigger scripts, music, unit AI, fog and the interface go
// from on to off in the editor, while `DrawHiddenUnits` goes from off to on. The other rows must
// be equal in both columns.
TEST_F(SettingsTest, EveryReadableKeyGivesItsGameAndEditorDefault) {
    const DefaultCase cases[] = {
        {"EnableTriggerScript", B(true), B(false)},
        {"EnableBackgroundMusic", B(true), B(false)},
        {"EnableUnitAI", B(true), B(false)},
        {"EnableFogofWar", B(true), B(false)},
        {"DrawHiddenUnits", B(false), B(true)},
        {"DrawInterface", B(true), B(false)},
        {"DrawQuadBoxes", B(false), B(false)},
        {"PlayerColorVision", B(false), B(false)},
        {"DrawCollisionMapLevel", N(-1), N(-1)},
        {"DrawWalkMesh", B(false), B(false)},
        {"DrawPathFound", B(false), B(false)},
        {"DisplayFPS", B(false), B(false)},
        {"OutputScripts", B(false), B(false)},
        {"QuickUnitDeath", B(false), B(false)},
        {"HideErrors", B(false), B(false)},
        {"WaterMapHeight", N(1), N(1)},
        {"WaterDistortionFactor", N(10), N(10)},
        {"ViewHoverMin", N(300), N(300)},
        {"ViewHoverMax", N(3000), N(3000)},
        {"ViewDefaultHover", N(1000), N(1000)},
        {"ViewDefaultAngle", N(45), N(45)},
        {"ViewZoomedInPitch", N(35), N(35)},
        {"ViewZoomedOutPitch", N(50), N(50)},
        {"ViewDefaultFov", N(60), N(60)},
        {"ViewZoomedInFarPlane", N(1000), N(1000)},
        {"ViewZoomedOutFarPlane", N(2000), N(2000)},
        {"MouseViewMoveSpeed", N(256), N(256)},
        {"MouseZoomSpeed", N(0.5f), N(0.5f)},
        {"FadeTopBegin", N(96), N(96)},
        {"FadeTopRate", N(96), N(96)},
        {"AudioDistanceFactor", N(32), N(32)},
        {"AudioMinDistance", N(1600), N(1600)},
        {"AudioMaxDistance", N(6400), N(6400)},
        {"AudioRollOffFactor", N(1), N(1)},
        {"MaxUnitTextureSize", N(4194304), N(4194304)},
        {"X360ScrollSpeed", N(1024), N(1024)},
        {"X360TurnSpeed", N(60), N(60)},
        {"X360ZoomSpeed", N(256), N(256)},
        {"RallyFlagScale", N(1), N(1)},
        {"FogofWarIntensity", N(0.75f), N(0.75f)},
        {"MakeOutOfSyncDump", B(false), B(false)},
        {"LogLuaRandom", B(false), B(false)},
        {"LogMapObjectCreation", B(false), B(false)},
        {"LogProjectiles", B(false), B(false)},
        {"AutoChangeMultplayerInputDelay", B(true), B(true)},
        {"InitialMultiplayerInputDelay", N(1), N(1)},
        {"DelayInputThreshhold", N(10), N(10)},
        {"LuaExecutionTimeLimit", N(0), N(0)},
        {"ScenarioLoadMemoryBudget", N(2048), N(2048)},
        {"ScenarioLoadTimeBudget", N(120000), N(120000)},
        {"DoThoroughOutofSyncCheck", B(false), B(false)},
        {"CollisionForce", N(10), N(10)},
        {"PathMapUpdatePerStepLimit", N(1), N(1)},
        {"OnlineLocalPort", N(30844), N(30844)},
    };
    // The editor pass writes over the game values in the same block, so it also shows that the six
    // differing settings are really rewritten and do not keep their first value.
    for (const bool editor : {false, true}) {
        WriteDefaultSettings(settings(), editor);
        for (const DefaultCase& c : cases) {
            const LuaValue expected = editor ? c.editor : c.game;
            const LuaValue got = Read(c.key);
            // Raw equality compares the tag as well as the value, so a boolean setting that came
            // back as the number 1 would fail. The message prints the payload for values that are
            // not numbers.
            EXPECT_TRUE(LuaRawEqual(got, expected))
                << c.key << (editor ? " (editor)" : " (game)") << ": tag " << got.tag << " value "
                << (got.IsNumber() ? got.AsNumber() : static_cast<float>(got.payload));
        }
        // The cursor is text and is compared as such, outside the table, whose rows hold booleans
        // and numbers.
        EXPECT_EQ(Text(Read("DefaultCursor")), "");
    }
}

TEST_F(SettingsTest, FieldsWithoutKeysAndSetOnlyFieldsGetTheirDefaults) {
    // These fields are made wrong first. Without that, an empty animation name or cursor could
    // pass merely because it had been empty before the call.
    settings().rallyFlagAnimation = "Old";
    settings().defaultCursor = "Old";
    settings().playerColors[3] = {9, 9, 9};
    WriteDefaultSettings(settings(), false);
    EXPECT_TRUE(settings().topFadeEnabled);
    EXPECT_TRUE(settings().shutDownSteamAtTakeDown);
    EXPECT_FALSE(settings().singleThreadedStep);
    EXPECT_TRUE(settings().pointLightsEnabled);
    EXPECT_EQ(settings().musicStreamQuantity, 0);
    EXPECT_EQ(settings().rallyFlagMesh, "GeoSphere");
    EXPECT_EQ(settings().rallyFlagTexture, "White");
    EXPECT_EQ(settings().rallyFlagPlayerMask, "White");
    EXPECT_EQ(settings().rallyFlagAnimation, "");
    EXPECT_EQ(settings().defaultCursor, "");
    // The sizes are asserted before an entry is looked up, so a missing or surplus player stops
    // the test here and not in a misleading colour comparison.
    ASSERT_EQ(settings().playerColors.size(), 9u);
    ASSERT_EQ(settings().playerMiniMapColors.size(), 9u);
    EXPECT_FLOAT_EQ(settings().playerColors[3].red, 0.313f);
    EXPECT_FLOAT_EQ(settings().playerMiniMapColors[7].blue, 0.596f);
    EXPECT_FLOAT_EQ(settings().portraitSunColor.green, 0.7f);
    EXPECT_FLOAT_EQ(settings().portraitAmbientColor.red, 0.5f);
    EXPECT_FLOAT_EQ(settings().selectionHighlightColor.green, 1.0f);
    EXPECT_FLOAT_EQ(settings().selectionHighlightColor.blue, 0.0f);

    // The second call changes the mode on a block already filled with game values: the top fade
    // and the take-down flag must turn off, and single-threaded stepping must turn on.
    WriteDefaultSettings(settings(), true);
    EXPECT_FALSE(settings().topFadeEnabled);
    EXPECT_FALSE(settings().shutDownSteamAtTakeDown);
    EXPECT_TRUE(settings().singleThreadedStep);
}

// No assignment here may raise an error: a value of the wrong type is converted or replaced by a
// zero value. Booleans follow script truth, where just nil and false are false, so both 0 and 'no'
// switch a setting on.
TEST_F(SettingsTest, AssignmentsConvertEveryTypeWithoutRaising) {
    WriteDefaultSettings(settings(), false);
    // 2147483647 has no exact float, so the cast gives 2147483648. A stored int32 maximum goes
    // through the same rounding when it is read back, which lets the clamped 1e30 compare equal.
    const float int32Max = static_cast<float>(std::numeric_limits<int32_t>::max());
    // `assignment` is run as a script and `key` is then read back. `expected` is the value after
    // conversion to the field's type: -2.7 is cut towards zero to -2, -5 in an unsigned field
    // becomes 0, and the text '12' gives 0 because it is not parsed as a number.
    struct Case {
        const char* assignment;
        const char* key;
        LuaValue expected;
    } cases[] = {
        {"AppSetting.EnableUnitAI = 0", "EnableUnitAI", B(true)},
        {"AppSetting.EnableUnitAI = nil", "EnableUnitAI", B(false)},
        {"AppSetting.EnableUnitAI = 'no'", "EnableUnitAI", B(true)},
        {"AppSetting.EnableUnitAI = false", "EnableUnitAI", B(false)},
        {"AppSetting.ViewHoverMax = '12'", "ViewHoverMax", N(0)},
        {"AppSetting.ViewHoverMax = 2500.5", "ViewHoverMax", N(2500.5f)},
        {"AppSetting.DrawCollisionMapLevel = -2.7", "DrawCollisionMapLevel", N(-2)},
        {"AppSetting.DrawCollisionMapLevel = 1e30", "DrawCollisionMapLevel", N(int32Max)},
        {"AppSetting.DrawCollisionMapLevel = true", "DrawCollisionMapLevel", N(0)},
        {"AppSetting.MaxUnitTextureSize = 3000000000", "MaxUnitTextureSize", N(3000000000.0f)},
        {"AppSetting.MaxUnitTextureSize = -5", "MaxUnitTextureSize", N(0)},
        {"AppSetting.LuaExecutionTimeLimit = 250.9", "LuaExecutionTimeLimit", N(250)},
    };
    // The rows share one block and run in order, so a row may start from the value its predecessor
    // left. `EnableUnitAI` relies on this: it goes on, off, on and off again, and each change is
    // visible.
    for (const Case& c : cases) {
        ASSERT_TRUE(Run(c.assignment)) << c.assignment << ": " << LastError();
        const LuaValue got = Read(c.key);
        EXPECT_TRUE(LuaRawEqual(got, c.expected))
            << c.assignment << " read back tag " << got.tag << " value " << got.AsNumber();
    }
    // Text settings take a number in its written form but turn a boolean into empty text. The
    // boolean row comes last, so the empty result must replace the "12.5" stored before it.
    const struct {
        const char* assignment;
        const char* text;
    } texts[] = {{"AppSetting.DefaultCursor = 'Hand'", "Hand"},
                 {"AppSetting.DefaultCursor = 12.5", "12.5"},
                 {"AppSetting.DefaultCursor = true", ""}};
    for (const auto& c : texts) {
        ASSERT_TRUE(Run(c.assignment)) << c.assignment;
        EXPECT_EQ(settings().defaultCursor, c.text) << c.assignment;
    }
    // Texts keep every byte.
    ASSERT_TRUE(Run("AppSetting.DefaultCursor = 'a\\0b'"));
    // The length 3 is given explicitly because a `std::string` built from the bare literal would
    // end at the zero byte and hold just "a".
    EXPECT_EQ(settings().defaultCursor, std::string("a\0b", 3));
}

// Scripts cannot make a NaN (their 0/0 is nil), so the set operation is called with one directly.
TEST_F(SettingsTest, NaNStoresZeroInIntegerSettings) {
    WriteDefaultSettings(settings(), false);
    // The handle is fetched once through the script and its payload is reused for the three direct
    // calls.
    const LuaValue appSetting = Evaluate("AppSetting");
    for (const char* key : {"DrawCollisionMapLevel", "LuaExecutionTimeLimit", "MusicStreamQuanity"}) {
        LuaStackGuard guard(state);
        // The function is pushed first and its three arguments after it, in the order object, key,
        // value. The 3 passed to `CallFunction` must match that count.
        state.PushCFunction(&LuaSettingSet);
        state.Push({LuaTagHandle, appSetting.payload});
        state.PushString(key);
        state.PushNumber(std::numeric_limits<float>::quiet_NaN());
        ASSERT_EQ(state.CallFunction(3), 0) << key << ": " << LastError();
    }
    // Casting NaN to an integer is undefined in C++, so the zero has to come from a deliberate
    // check in the conversion. This field starts at -1, which makes its zero proof of a write; the
    // other two start at 0 and would reveal any stray value.
    EXPECT_EQ(settings().collisionMapLevelToDraw, 0);
    EXPECT_EQ(settings().scriptExecutionTimeLimit, 0u);
    EXPECT_EQ(settings().musicStreamQuantity, 0);
}

// A colour read from `AppSetting` acts as a view of the stored setting and not as a copy. Its
// members answer to colour names and to coordinate names, so `z` of the highlight colour is its
// blue part, 0.
TEST_F(SettingsTest, ColoursAreReadAsPointsThatReferToTheSetting) {
    WriteDefaultSettings(settings(), false);
    EXPECT_TRUE(LuaRawEqual(Read("PortraitSunColor.Red"), N(0.7f)));
    EXPECT_TRUE(LuaRawEqual(Read("SelectionHighlightColor.z"), N(0)));
    // The colour is held in a local and never assigned back to `AppSetting`, yet the setting
    // changes. Storing the text 'x' in a component gives 0, as it does for plain number settings.
    ASSERT_TRUE(Run("local sun = AppSetting.PortraitSunColor sun.Red = 0.25 sun.Blue = 'x'")) << LastError();
    EXPECT_FLOAT_EQ(settings().portraitSunColor.red, 0.25f);
    EXPECT_FLOAT_EQ(settings().portraitSunColor.green, 0.7f);
    // The neighbouring colours are checked too, since a reference that pointed to the wrong place
    // in the block would change one of them.
    EXPECT_FLOAT_EQ(settings().portraitAmbientColor.red, 0.5f);
    EXPECT_FLOAT_EQ(settings().selectionHighlightColor.green, 1.0f);
    EXPECT_FLOAT_EQ(settings().portraitSunColor.blue, 0.0f);

    const auto expectColor = [](const SettingColor& c, float r, float g, float b) {
        EXPECT_FLOAT_EQ(c.red, r);
        EXPECT_FLOAT_EQ(c.green, g);
        EXPECT_FLOAT_EQ(c.blue, b);
    };
    // A table supplies red, green and blue by position. A component that is not a number becomes 0
    // without disturbing the others, so {0.1, 'x', 0.3} gives 0.1, 0, 0.3.
    ASSERT_TRUE(Run("AppSetting.SelectionHighlightColor = {0.1, 'x', 0.3}")) << LastError();
    expectColor(settings().selectionHighlightColor, 0.1f, 0, 0.3f);
    // A point is accepted as a colour as well. The source holds 0.25, 0.7 and 0 by now, from the
    // component writes above.
    ASSERT_TRUE(Run("AppSetting.PortraitAmbientColor = AppSetting.PortraitSunColor")) << LastError();
    expectColor(settings().portraitAmbientColor, 0.25f, 0.7f, 0);
    // A value that is neither a table nor a point is not refused: the assignment succeeds and
    // stores black. `PlayerColor` entries differ here, since they keep their old colour.
    ASSERT_TRUE(Run("AppSetting.PortraitSunColor = 5")) << LastError();
    expectColor(settings().portraitSunColor, 0, 0, 0);
    // A value of another class is no colour, whatever its payload refers to.
    ASSERT_TRUE(Run("AppSetting.PortraitAmbientColor = AppSetting")) << LastError();
    expectColor(settings().portraitAmbientColor, 0, 0, 0);
    EXPECT_FALSE(Run("local x = AppSetting.PortraitSunColor.w"));
    EXPECT_TRUE(LastErrorIs("Point3d has no member named \"w\""));
}

// The rows cover four reasons for the same error: a key that can be set but not read, one that can
// be read but not set, one in the wrong letter case, and one that does not exist. A number key
// appears in the message as its text, "5", and a table key as an empty name.
TEST_F(SettingsTest, UnknownKeysRaiseTheNoMemberErrorOnEitherSide) {
    WriteDefaultSettings(settings(), false);
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"local x = AppSetting.RallyFlagMesh", "QuellmarSetting has no member named \"RallyFlagMesh\""},
        {"local x = AppSetting.MusicStreamQuanity",
         "QuellmarSetting has no member named \"MusicStreamQuanity\""},
        {"local x = AppSetting.EnablePointLights",
         "QuellmarSetting has no member named \"EnablePointLights\""},
        {"AppSetting.PlayerColor = 1", "QuellmarSetting has no member named \"PlayerColor\""},
        {"AppSetting.PlayerMiniMapColor = {}", "QuellmarSetting has no member named \"PlayerMiniMapColor\""},
        {"local x = AppSetting.hideerrors", "QuellmarSetting has no member named \"hideerrors\""},
        {"AppSetting.Nonsense = true", "QuellmarSetting has no member named \"Nonsense\""},
        {"local x = AppSetting[5]", "QuellmarSetting has no member named \"5\""},
        {"local x = AppSetting[{}]", "QuellmarSetting has no member named \"\""},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Run(c.script)) << c.script;
        EXPECT_TRUE(LastErrorIs(c.message)) << c.script;
    }
}

// Set-only keys are checked in the C++ fields because reading them from a script raises an error.
// The usual conversions apply: 4.9 is cut to 4 and nil switches the point lights off.
TEST_F(SettingsTest, SetOnlyKeysStoreAndIgnoredKeysDoNothing) {
    WriteDefaultSettings(settings(), false);
    ASSERT_TRUE(Run("AppSetting.RallyFlagMesh = 'Flag' AppSetting.RallyFlagAnimation = 'Wave' "
                    "AppSetting.MusicStreamQuanity = 4.9 AppSetting.EnablePointLights = nil "
                    "AppSetting.UsePS14 = true AppSetting.Resolution = 5"))
        << LastError();
    EXPECT_EQ(settings().rallyFlagMesh, "Flag");
    EXPECT_EQ(settings().rallyFlagAnimation, "Wave");
    EXPECT_EQ(settings().musicStreamQuantity, 4);
    EXPECT_FALSE(settings().pointLightsEnabled);
    // These two keys are accepted on both sides without an error, but the value is not kept: 5 was
    // assigned and nil comes back.
    EXPECT_TRUE(Read("Resolution").IsNil());
    EXPECT_TRUE(Read("UsePS14").IsNil());
}

// Keys are reduced to a player number first: 2.9 is cut to 2, and the key `name`, being no number,
// means player 0. A new number such as 12 adds an entry instead of being refused.
TEST_F(SettingsTest, PlayerColorTablesTakeColoursByPlayerNumber) {
    WriteDefaultSettings(settings(), false);
    ASSERT_TRUE(Run("local colours = AppSetting.PlayerColor "
                    "colours[3] = {1, 0, 0} colours[12] = {0.25, 'x'} colours[2.9] = {0, 1, 0} "
                    "colours.name = {0.5, 0.5, 0.5} colours[4] = 7 "
                    "AppSetting.PlayerMiniMapColor[1] = {0, 0, 1}"))
        << LastError();
    const auto expectColor = [](const SettingColor& c, float r, float g, float b) {
        EXPECT_FLOAT_EQ(c.red, r);
        EXPECT_FLOAT_EQ(c.green, g);
        EXPECT_FLOAT_EQ(c.blue, b);
    };
    auto& colours = settings().playerColors;
    expectColor(colours[3], 1, 0, 0);
    expectColor(colours[12], 0.25f, 0, 0);
    expectColor(colours[2], 0, 1, 0);
    expectColor(colours[0], 0.5f, 0.5f, 0.5f); // a key that is not a number names player 0
    // Assigning 7, which is no colour, leaves player 4's default in place.
    expectColor(colours[4], 0.2f, 0.313f, 0.576f);
    // The defaults fill nine entries and player 12 adds the tenth. The other assignments hit
    // existing players, so they must not change the count.
    EXPECT_EQ(colours.size(), 10u);
    expectColor(settings().playerMiniMapColors[1], 0, 0, 1);
    // The minimap colours are a separate table: player 3 keeps the default here although the same
    // player was made red in the main table.
    expectColor(settings().playerMiniMapColors[3], 0.313f, 0.671f, 0.525f);

    // The colour table takes assignments but cannot be read by index, so the script error names
    // its class.
    EXPECT_FALSE(Run("local x = AppSetting.PlayerColor[3]"));
    EXPECT_TRUE(LastErrorIs("Can not index type Quellmar_PlayerColor"));
}

// Stands in for a loaded scenario and keeps the last fog switch it was given. `fog` starts at -1,
// which tells "not called" apart from off (0) and on (1).
class FogScenario : public test::RecordingScenario {
public:
    FogScenario(test::CallLog& log) : RecordingScenario(log, "Fog.twkscn") {}
    void SetFogOfWarEnabled(bool on) override { fog = on ? 1 : 0; }
    int fog = -1;
};

// The first assignment runs before this test installs a scenario, since the setting must be usable
// without one. Afterwards each assignment must reach both the block and the scenario.
TEST_F(SettingsTest, FogOfWarSwitchReachesTheLoadedScenario) {
    WriteDefaultSettings(settings(), false);
    ASSERT_TRUE(Run("AppSetting.EnableFogofWar = false"));
    test::CallLog log;
    auto scenario = std::make_shared<FogScenario>(log);
    RunningFrameScenario() = scenario;
    // The number 1 has to arrive as a boolean, so the scenario is given the converted value and
    // not the raw script value.
    ASSERT_TRUE(Run("AppSetting.EnableFogofWar = 1"));
    EXPECT_EQ(scenario->fog, 1);
    ASSERT_TRUE(Run("AppSetting.EnableFogofWar = false"));
    EXPECT_EQ(scenario->fog, 0);
    EXPECT_FALSE(settings().fogOfWarEnabled);
    // The global holder shares ownership, so without this reset the scenario would outlive the
    // local `log` it was built with.
    RunningFrameScenario().reset();
}

// The settings belong to the engine and not to a script state: a value written through `other` is
// read back through the fixture's `state`.
TEST_F(SettingsTest, TwoStatesShareOneBlock) {
    WriteDefaultSettings(settings(), false);
    LuaState other;
    other.Open();
    RegisterSettingClass(other); // a state that knows no player-colour class
    SetAppSettingGlobal(other);
    ASSERT_EQ(other.DoString("AppSetting.ViewDefaultHover = 1234", "other"), 0);
    EXPECT_TRUE(LuaRawEqual(Read("ViewDefaultHover"), N(1234)));
    // The name is created in `other`'s own string store, since it serves as a key in that state's
    // globals.
    const LuaValue name = LuaValue::String(other.global->NewStringFromText("playerColours"));
    // The global is set to false first. A nil found afterwards can then come just from the
    // assignment below, whereas an untouched global would also have been nil.
    other.Globals().Set(name, LuaValue::Boolean(false));
    ASSERT_EQ(other.DoString("playerColours = AppSetting.PlayerColor", "other"), 0);
    EXPECT_TRUE(other.Globals().Get(name).IsNil());
    other.Close();
}

// SetDefaultSettings with "config.fus" in the working folder.
class ConfigScriptTest : public SettingsTest {};

// Each value is first moved away from its default, so the test fails if `SetDefaultSettings`
// leaves one out. It covers the engine core and the online user state as well as the settings
// block.
TEST_F(ConfigScriptTest, DefaultsResetTheEngineState) {
    EngineCoreState& core = *engine_core;
    engine_settings->debugViewMode = 4;
    core.appActive = core.mapRenderingEnabled = core.presentArmed = false;
    core.flyMode = core.pathGridOverlay = true;
    online_user_state->logoutRequested = true;
    core.randomMapName = "Random";
    SetDefaultSettings(true);
    EXPECT_EQ(engine_settings->debugViewMode, 0);
    EXPECT_TRUE(core.appActive && core.mapRenderingEnabled && core.presentArmed);
    EXPECT_FALSE(core.flyMode || core.pathGridOverlay || online_user_state->logoutRequested);
    EXPECT_EQ(core.randomMapName, "");
    EXPECT_TRUE(LuaRawEqual(Read("EnableTriggerScript"), B(false)));
    EXPECT_TRUE(LuaRawEqual(Read("DrawHiddenUnits"), B(true)));
    // No "config.fus" was written in this test, and its absence must not count as a script error.
    EXPECT_TRUE(core.scriptErrors.empty());
}

// The script reads `ViewHoverMin` before anything assigned it, so the defaults must be in place
// before it runs: 300 * 2 gives 600.
TEST_F(ConfigScriptTest, ConfigScriptSeesAndOverridesTheDefaults) {
    test::WriteFile("config.fus", "AppSetting.ViewHoverMax = AppSetting.ViewHoverMin * 2\n"
                                  "AppSetting.RallyFlagMesh = 'Banner'\n");
    SetDefaultSettings(false);
    EXPECT_FLOAT_EQ(settings().viewHoverMax, 600);
    EXPECT_EQ(settings().rallyFlagMesh, "Banner");
    EXPECT_TRUE(engine_core->scriptErrors.empty());
}

TEST_F(ConfigScriptTest, AFailingConfigScriptIsReportedUnderItsChunkNameAndSetUpGoesOn) {
    test::WriteFile("config.fus", "AppSetting.ViewHoverMax = 10\nAppSetting.NoSuchKey = 1\n"
                                  "AppSetting.ViewHoverMin = 20\n");
    SetDefaultSettings(false);
    EXPECT_FLOAT_EQ(settings().viewHoverMax, 10);
    EXPECT_FLOAT_EQ(settings().viewHoverMin, 300); // the line after the error never ran
    ASSERT_EQ(engine_core->scriptErrors.size(), 1u);
    EXPECT_TRUE(LastErrorIs("QuellmarSetting has no member named \"NoSuchKey\""));
    EXPECT_NE(LastError().find("ConfigScript"), std::string::npos) << LastError();

    // A syntax error stops the whole chunk before any line runs. The 10 from the first run is gone
    // as well, because the defaults are written again before the script is loaded.
    test::WriteFile("config.fus", "AppSetting.ViewHoverMax = = 1\n");
    SetDefaultSettings(false);
    // The error list grows across calls to `SetDefaultSettings`, so the second failure makes two
    // entries.
    ASSERT_EQ(engine_core->scriptErrors.size(), 2u);
    EXPECT_NE(LastError().find("ConfigScript"), std::string::npos) << LastError();
    EXPECT_FLOAT_EQ(settings().viewHoverMax, 3000);
}

TEST_F(ConfigScriptTest, MissingEmptyOrBlankConfigScriptsRunQuietly) {
    SetDefaultSettings(false);
    test::WriteFile("config.fus", "");
    SetDefaultSettings(false);
    test::WriteFile("config.fus", "   \n\t ");
    SetDefaultSettings(false);
    EXPECT_TRUE(engine_core->scriptErrors.empty());
    // The three runs must also leave no call frame behind in the script state.
    EXPECT_EQ(state.FrameCount(), 0);
}

// The file under "Resource" would set 1 if it were found, so the default of 3000 shows that it was
// not run.
TEST_F(ConfigScriptTest, ConfigScriptIsReadFromTheWorkingFolderOnly) {
    std::filesystem::create_directory("Resource");
    test::WriteFile("Resource/config.fus", "AppSetting.ViewHoverMax = 1\n");
    SetDefaultSettings(false);
    EXPECT_FLOAT_EQ(settings().viewHoverMax, 3000);
}

// A FIFO named "config.fus" blocked set-up until something wrote to it; a folder of that name was
// taken for a missing file. Both are reported, and the defaults stand.
TEST_F(ConfigScriptTest, ASpecialFileNamedConfigScriptIsReportedAndSkipped) {
    // Opening a FIFO for reading waits for a writer, and this test has none. The watchdog keeps
    // such a wait from hanging the whole test run.
    test::Watchdog watchdog(20);
    ASSERT_TRUE(test::MakeFifo("config.fus"));
    SetDefaultSettings(false);
    ASSERT_EQ(engine_core->scriptErrors.size(), 1u);
    EXPECT_EQ(LastError(), "Couldn't Open File \"config.fus\": not a regular file");
    EXPECT_FLOAT_EQ(settings().viewHoverMax, 3000);
    // The FIFO has to go first, because a folder cannot be created under a name that is in use.
    std::filesystem::remove("config.fus");
    std::filesystem::create_directory("config.fus");
    SetDefaultSettings(false);
    ASSERT_EQ(engine_core->scriptErrors.size(), 2u);
    EXPECT_EQ(LastError(), "Couldn't Open File \"config.fus\": not a regular file");
}

} // namespace
