// Stored scenarios and saved games: the members a save writes and their order and line formats, the
// round trip through a load, the folder and ZIP forms, and what the loader does with bad input.
#include "scenario_archive_support.h"
#include "scenario_fixture.h"

#include "base/engine_random.h"
#include "core/engine_core_state.h"
#include "core/engine_globals.h"
#include "core/scenario_owner.h"
#include "creatures/g_battalion.h"
#include "creatures/g_battalion_template.h"
#include "map/g_unit_services.h"
#include "map/map_bin.h"
#include "scenario/frame_scenario.h"
#include "scenario/player_script.h"
#include "scenario/scenario_loading.h"
#include "scenario/scenario_save_steps.h"
#include "scenario/scenario_saving.h"
#include "stx/zip_reader.h"
#include "stx/zip_writer.h"
#include "support/installed_service.h"
#include "support/log_lines.h"
#include "support/map_unit_services.h"
#include "support/non_regular_files.h"
#include "userdata/user_folder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using scenario_test::ArchiveMembers;
using scenario_test::ArchiveTemplates;
using scenario_test::FiledObject;
using scenario_test::FiledTemplate;
using scenario_test::MapBinMember;
using scenario_test::MemberNames;
using scenario_test::WriteZip;

using scenario_test::Members;

// Saves scenarios and compares the archive members byte by byte, then loads archives and inspects
// the scenario, the script globals and the log. Saving tests read members back with
// ArchiveMembers; loading tests write them by hand, as a ZIP or, through this function, as a
// folder with one file for each member, and go through Load. Objects report into the static
// FiledObject::created list, which SetUp empties and some tests empty again before the part they
// count. Later tests end a save in a child process and check what a load then finds.
void WriteFolder(const std::string& path, const Members& members) {
    std::filesystem::create_directories(path);
    for (const auto& [name, bytes] : members)
        test::WriteFile(path + "/" + name, bytes);
}

// Keeps the state that loading needs around a scenario: a template registry, the Player script
// class, a user folder and a log. Some of it is global to the process, so TearDown puts back what
// SetUp changed.
class ScenarioArchiveTest : public test::ScenarioFixture {
protected:
    void SetUp() override {
        ScenarioFixture::SetUp();
        templates = std::make_unique<ArchiveTemplates>();
        LuaSetUp_Player(state);
        // The pause is a setting of the whole process. Zero keeps the tests with refused files
        // quick, and TearDown sets it to 3000 milliseconds again.
        SetScenarioOpenFailurePause(std::chrono::milliseconds(0));
        *user_folder = "user";
        std::filesystem::create_directories("user/Saves");
        templates->AddTemplate(light);
        templates->AddTemplate(marker);
        FiledObject::created.clear();
        // Member scripts do arithmetic on these globals, such as ran = ran + 1. Starting from nil,
        // that would be a script error instead of a count.
        for (const char* name : {"ran", "order"})
            state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)), LuaValue::Number(0));
    }
    // The order matters: the scenario goes first because its objects refer to the templates, then
    // the registry that names them, and the base fixture last.
    void TearDown() override {
        DropScenario();
        templates.reset();
        SetScenarioOpenFailurePause(std::chrono::milliseconds(3000));
        ScenarioFixture::TearDown();
    }
    // The old scenario is released before the new one loads, and a refused load leaves the field
    // null. 13 is the seed the script generator starts from, which the resume test relies on.
    std::shared_ptr<GScenario> Load(const std::string& name) {
        scenario.reset();
        scenario = LoadScenarioByName(1, 13, name, "");
        return scenario;
    }
    GMapObjectBase* Place(GAIMap& map, GMapObjectBaseTemplate& objectTemplate, uint32_t id, float x, float y,
                          int32_t player = 0) {
        return map.NewObject(state, &objectTemplate, id, {x, y, 0}, 0.0f, {1, 0, 0}, {0, 0, 1}, player);
    }
    // A two-map game with everything a saved game keeps.
    void BuildGame() {
        // The values below are picked to expose losses in the text formats: IDs and counters of
        // several bytes, floats that need nine digits, quotes and backslashes in names, and fog
        // bytes away from the start.
        scenario->CreateNew("Round", 32, 32);
        // A width of 272 is 256 + 16, which gives this map two fog sections, the second only 16
        // wide. The 32 x 32 map has one.
        GAIMap& second = *scenario->Maps().Add("Second", 272, 16);
        GAIMap& first = *scenario->Maps().At(0);
        // 258 is 2 + 1 * 256, so its saved form starts with the bytes 2,1. An ID below 256 would
        // not show a wrong byte order.
        Place(first, light, 258, 100.5f, 200.0f);
        Place(first, light, 259, 600.0f, 40.0f);
        Place(first, marker, 300, 620.0f, 700.0f, 3)->Hover = 12.25f;
        Place(second, marker, 70000, 1000.0f, 100.0f, 8);
        scenario->IDCounters().nextObject = 0x01020304;
        scenario->IDCounters().nextFormation = 77;
        // Scripts count from 1, so resources[15] is written as Resource[16], and resources[0] of
        // the next line as Resource[1].
        scenario->Player(0)->resources[15] = 2.5f;
        scenario->Player(8)->resources[0] = 1.0f / 3.0f;
        scenario->Player(4)->resources[7] = 123456789.0f;
        GMinimapFlare flare;
        flare.player = 2;
        flare.x = 10.5f;
        flare.y = 20.0f;
        flare.red = 1.0f;
        flare.size = 64.0f;
        second.MinimapMarks().SetMinimapFlare("Beacon \"north\"", flare);
        first.FogSections()[0]->bits[5] = 0xA5;
        // Marking the last byte catches a member that is cut short, which a mark near the start
        // would not.
        second.FogSections()[1]->bits.back() = 0x81;
        ASSERT_TRUE(
            Run("Saved.Name = \"He said \\\"go\\\" \\\\ \\n\"; Saved.Count = 0.75; Saved.Done = true; "
                "Saved.Skip = {}; Saved[3] = 1"));
    }

    // Held by pointer so that TearDown can end the registry at a chosen moment, before the
    // template fields it names are destroyed.
    std::unique_ptr<ArchiveTemplates> templates;
    FiledTemplate light{"Light-Point Light", false};
    FiledTemplate marker{"Flag \"Red\"", true};
};

TEST_F(ScenarioArchiveTest, AScenarioSaveWritesItsMembersInOrder) {
    scenario->CreateNew("Two", 32, 32);
    scenario->Maps().Add("Other", 32, 32);
    // False asks for a plain scenario: the list below has no fog members, no Battalions.txt and no
    // resume state.
    ASSERT_TRUE(SaveScenario(*scenario, "-- level", false, "Two.twkscn"));
    const Members members = ArchiveMembers("Two.twkscn");
    // Both MapBin members come before any other map member, and then each map's properties precede
    // its cells. In the cell names the first coordinate runs fastest: 0_0, 1_0, 0_1, 1_1.
    const std::vector<std::string> expected = {
        "ScenarioProperties.txt", "MapBin0.map",        "MapBin1.map",        "MapProperties0.txt",
        "MapObject0_0_0.txt",     "MapObject0_1_0.txt", "MapObject0_0_1.txt", "MapObject0_1_1.txt",
        "MapProperties1.txt",     "MapObject1_0_0.txt", "MapObject1_1_0.txt", "MapObject1_0_1.txt",
        "MapObject1_1_1.txt",     "LevelScript.txt"};
    EXPECT_EQ(MemberNames(members), expected);
    // The next object ID is written as four numbers with the lowest byte first. A new scenario
    // starts at 1, hence 1,0,0,0.
    EXPECT_EQ(members[0].second, "SetObjectIDCurrentIndex(1,0,0,0)\r\n");
    // A cell without objects still gets its member, holding only the script header.
    EXPECT_EQ(members[4].second, "var O,C;\nvar NewObj;\nvar NewDObj;\nvar M=CurMap;\n"
                                 "NewObj=M.NewObjectFromSave\nNewDObj=M.NewDeadObjectFromSave\n");
    EXPECT_EQ(members.back().second, "-- level");
    EXPECT_TRUE(test::LogHas("Saving Scenario \"Two.twkscn\""));
}

TEST_F(ScenarioArchiveTest, ASavedGameWritesEveryBattalionIntoBattalionsTxt) {
    GBattalionTemplate squad("Squad");
    squad.InitialMemberCap = 2;
    GAIMap* map = scenario->Maps().Add("First", 16, 16);
    std::shared_ptr<GBattalion> battalion = map->NewBattalion(state, &squad, {100, 100, 0}, 1, 1.0f, 0.0f);
    ASSERT_TRUE(battalion);
    // The battalion's own script text serves as the reference. The member must be the two header
    // lines followed by exactly this text.
    std::ostringstream lines;
    battalion->SaveScript(lines);
    ASSERT_TRUE(SaveScenario(*scenario, "", true, "user/Saves/squad.twksav"));
    const Members members = ArchiveMembers("user/Saves/squad.twksav");
    const std::vector<std::string> names = MemberNames(members);
    const auto found = std::find(names.begin(), names.end(), "Battalions.txt");
    // Stops here if the member is absent, since the next check uses the position as an index.
    ASSERT_NE(found, names.end());
    EXPECT_EQ(members[static_cast<size_t>(found - names.begin())].second,
              "var B;\r\nvar NEB=MapList[1].NewEmptyBattalion;\r\n" + lines.str());
    EXPECT_NE(lines.str().find("B=NEB(MapList[1],\"Squad\","), std::string::npos);
    // The creatures go before their template.
    battalion.reset();
    // The squad template is local to this test and is gone when the body ends, so waiting for
    // TearDown to drop the scenario would be too late.
    DropScenario();
}

TEST_F(ScenarioArchiveTest, ASavedGameWritesItsStateInTheLineFormats) {
    BuildGame();
    ASSERT_TRUE(SaveScenario(*scenario, scenario->Source().levelScript, true, "user/Saves/game.twksav"));
    const Members members = ArchiveMembers("user/Saves/game.twksav");
    const std::vector<std::string> names = MemberNames(members);
    // Each map's fog sections follow its MapBin member directly, one for the first map and two for
    // the second, and the properties start only after the last map.
    const std::vector<std::string> start = {
        "ScenarioProperties.txt", "MapBin0.map",     "ForofWar0_0.fow",   "MapBin1.map",
        "ForofWar1_0.fow",        "ForofWar1_1.fow", "MapProperties0.txt"};
    EXPECT_TRUE(std::equal(start.begin(), start.end(), names.begin())) << ::testing::PrintToString(names);
    // Battalions.txt stands next to last, just before the level script. With no battalion in the
    // game it still holds its two header lines.
    EXPECT_EQ(names[names.size() - 2], "Battalions.txt");
    EXPECT_EQ(members[names.size() - 2].second, "var B;\r\nvar NEB=MapList[1].NewEmptyBattalion;\r\n");

    const std::string& properties = members[0].second;
    // Numbers are written in full, so a loaded game gets back exactly the values saved (1 / 3 and
    // 123456789 would read back as other floats from "0.333333" and "1.23457e+08").
    for (const char* line : {"SetObjectIDCurrentIndex(4,3,2,1)\r\nDisableCreation()\r\n"
                             "SetFormationIDCurrentIndex(77,0,0,0)\r\nPlayer[0].Resource[1]=0\r\n",
                             "Player[0].Resource[16]=2.5\r\n", "Player[8].Resource[1]=0.33333334\r\n",
                             "Player[4].Resource[8]=123456792\r\n",
                             "Player[8].Resource[16]=0\r\nvar M\r\nM=MapList[1]\r\nM=MapList[2]\r\n"
                             "M:AddMinimapFlare(\"Beacon \\\"north\\\"\",2,10.5,20,64,1,0,0,\"\")\r\n",
                             "Saved[\"Name\"]=\"He said \\\"go\\\" \\\\ \\n\"\r\n",
                             "Saved[\"Count\"]=0.75\r\n", "Saved[\"Done\"]=true\r\n"})
        EXPECT_NE(properties.find(line), std::string::npos) << line;
    // Saved.Skip holds a table, and the key must not appear in any form.
    EXPECT_EQ(properties.find("Skip"), std::string::npos);

    // Fog members hold exactly the bits: 16 x 16 cells of 32 x 32 fog cells, one bit each.
    EXPECT_EQ(members[2].second.size(), 2u * 2 * 128);
    EXPECT_EQ(static_cast<uint8_t>(members[2].second[5]), 0xA5);
    // Member 5 is ForofWar1_1, the strip past 256. It covers one 16 x 16 cell: 32 * 32 = 1024
    // bits, or 128 bytes.
    EXPECT_EQ(members[5].second.size(), 128u);

    // The cell member is looked up by name, because its position depends on how many fog members
    // and maps come before it.
    const auto cell = std::find_if(members.begin(), members.end(),
                                   [](const auto& m) { return m.first == "MapObject0_0_0.txt"; });
    ASSERT_NE(cell, members.end());
    // The four numbers after M are the ID 258 with its lowest byte first. The light belongs to
    // player 0 and its line ends with the template name.
    EXPECT_NE(cell->second.find("O=NewObj(M,2,1,0,0,100.5,200,0,0,0,0,0,\"Light-Point Light\")\r\n"),
              std::string::npos);
    const auto markerCell = std::find_if(members.begin(), members.end(),
                                         [](const auto& m) { return m.first == "MapObject0_1_1.txt"; });
    // ID 300 is 44 + 1 * 256. Unlike the light's line, this one carries the hover height 12.25, a
    // name with escaped quotes and the owner as a last argument.
    EXPECT_NE(
        markerCell->second.find("O=NewObj(M,44,1,0,0,620,700,0,12.25,0,0,0,\"Flag \\\"Red\\\"\",3)\r\n"),
        std::string::npos);
}

TEST_F(ScenarioArchiveTest, ACellMemberWritesItsObjectsInLinkOrderWithoutUnsavedOnes) {
    scenario->CreateNew("Cells", 32, 32);
    GAIMap& map = *scenario->Maps().At(0);
    Place(map, light, 5, 10.0f, 10.0f);
    Place(map, light, 6, 20.0f, 20.0f);
    // The flag is set after the object is linked into the cell, so it is the writer that has to
    // pass over ID 7.
    Place(map, light, 7, 30.0f, 30.0f)->Flags |= GMapObjectFlags::NoSave;
    // The high byte is set on purpose: the ID comes out as 8,0,0,1, which shows that the fourth
    // number is not dropped.
    Place(map, marker, 0x01000008, 15.0f, 15.5f, 4);
    const std::string header =
        "var O,C;\nvar NewObj;\nvar NewDObj;\nvar M=CurMap;\nNewObj=M.NewObjectFromSave\n"
        "NewDObj=M.NewDeadObjectFromSave\n";
    std::ostringstream cell;
    map.WriteObjectScriptHeader(0, 0, cell, false);
    EXPECT_EQ(cell.str(), header + "O=NewObj(M,5,0,0,0,10,10,0,0,0,0,0,\"Light-Point Light\")\r\n"
                                   "O=NewObj(M,6,0,0,0,20,20,0,0,0,0,0,\"Light-Point Light\")\r\n"
                                   "O=NewObj(M,8,0,0,1,15,15.5,0,0,0,0,0,\"Flag \\\"Red\\\"\",4)\r\n");
    // Cell 1,1 lies in the map but holds no object, while 2,0 is past the edge of a map two cells
    // wide. Both give the bare header.
    for (const auto& [x, y] : {std::pair{1u, 1u}, std::pair{2u, 0u}}) {
        std::ostringstream empty;
        map.WriteObjectScriptHeader(x, y, empty, true);
        EXPECT_EQ(empty.str(), header);
    }
}

TEST_F(ScenarioArchiveTest, SavingLoadingAndSavingAgainGivesTheSameMembers) {
    BuildGame();
    const std::string target = "user/Saves/game.twksav";
    ASSERT_TRUE(SaveScenario(*scenario, scenario->Source().levelScript, true, target));
    const Members first = ArchiveMembers(target);
    // This is a copy of the bits, since Load releases the scenario they belong to.
    const auto firstBits = scenario->Maps().At(1)->FogSections()[1]->bits;
    FiledObject::created.clear();

    ASSERT_TRUE(Load("Saves/game.twksav")) << test::ReadFile("Log1.txt");
    // A script error in a member does not make the load fail, so a successful Load alone would not
    // show that the members ran without errors.
    EXPECT_EQ(engine_core->scriptErrors, std::vector<std::string>{});
    ASSERT_EQ(scenario->Maps().Count(), 2u);
    EXPECT_EQ(scenario->Maps().At(1)->Name(), "Second");
    EXPECT_EQ(scenario->IDCounters().nextObject, 0x01020304u);
    EXPECT_EQ(scenario->IDCounters().nextFormation, 77u);
    EXPECT_EQ(scenario->Player(0)->resources[15], 2.5f);
    EXPECT_EQ(scenario->Player(8)->resources[0], 1.0f / 3.0f);
    EXPECT_EQ(scenario->Player(4)->resources[7], 123456789.0f);
    EXPECT_EQ(scenario->Maps().At(1)->FogSections()[1]->bits, firstBits);
    // A section that took its bits from a member is no longer fresh; one whose member was refused
    // keeps 1.
    EXPECT_EQ(scenario->Maps().At(1)->FogSections()[1]->fresh, 0);
    EXPECT_EQ(scenario->Maps().At(1)->MinimapMarks().MinimapFlares().count("Beacon \"north\""), 1u);
    // The ID is saved as the bytes 112,17,1,0, so finding 70000 again needs three of them put
    // together correctly.
    EXPECT_EQ(scenario->ObjectIndex().Find(70000)->GetPlayer(), 8);
    EXPECT_EQ(Evaluate("Saved.Name").IsString(), true);
    // A saved game completes its objects as reloaded, not fresh, once all members have run.
    ASSERT_EQ(FiledObject::created.size(), 4u);
    // The four entries stand for objects 258, 259, 300 and 70000. The second value is the fresh
    // flag, which is false for a reloaded object.
    EXPECT_FALSE(FiledObject::created[0].second);

    // Saving the loaded game must give the same bytes, so a value that the load dropped or changed
    // shows up as a difference in some member.
    ASSERT_TRUE(SaveScenario(*scenario, scenario->Source().levelScript, true, target));
    const Members second = ArchiveMembers(target);
    // Comparing the names first with an assertion also fixes the count, which keeps the index
    // below within both lists.
    ASSERT_EQ(MemberNames(second), MemberNames(first));
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(second[i].second, first[i].second) << first[i].first;
}

// The IDs of the index in object pass order.
std::vector<uint32_t> PassOrder(const GScenario& scenario) {
    std::vector<uint32_t> ids;
    scenario.ObjectIndex().ForEach([&](const GMapObjectBase* object) { ids.push_back(object->ID); });
    return ids;
}

TEST_F(ScenarioArchiveTest, ASavedGameResumesItsStepCountGeneratorAndObjectPassOrder) {
    BuildGame();
    GAIMap& first = *scenario->Maps().At(0);
    // Created in an order the cell-by-cell load does not give back.
    Place(first, light, 900, 700.0f, 700.0f);
    // Object 901 is created after 900 but lies in cell 0_0, while 900 lies in cell 1_1. Loading
    // cell by cell would therefore put 901 first, and only a restored order keeps it behind 900.
    Place(first, light, 901, 10.0f, 10.0f);
    const std::vector<uint32_t> order = PassOrder(*scenario);
    std::vector<uint32_t> randoms;
    uint32_t k = 0;
    scenario->ObjectIndex().ForEach([&](GMapObjectBase* object) {
        // Gives each object a different value, wrapping in 32 bits, so values handed back to the
        // wrong object would be noticed.
        object->Random = 0x9E3779B9u * ++k;
        randoms.push_back(object->Random);
    });
    scenario->Step().SetCount(1234);
    // The generator refills its 624 words after that many draws. With 700 it is past a refill and
    // 76 words into the block, so both the words and the position have to be saved.
    for (int draw = 0; draw < 700; ++draw)
        (*script_random)();
    const std::mt19937 generator = *script_random;
    const std::string target = "user/Saves/game.twksav";
    ASSERT_TRUE(SaveScenario(*scenario, scenario->Source().levelScript, true, target));
    const Members members = ArchiveMembers(target);
    const auto resume = std::find_if(members.begin(), members.end(),
                                     [](const auto& m) { return m.first == "ResumeState.txt"; });
    ASSERT_NE(resume, members.end());
    // rfind with position 0 tests that the text starts with this, which pins the step and the
    // generator to the first two lines.
    EXPECT_EQ(resume->second.rfind("Step=1234\nScriptRandom=", 0), 0u);

    (*script_random).seed(99);
    // The generator was reseeded with 99 just before, so matching the earlier copy proves that the
    // load restored it.
    ASSERT_TRUE(Load("Saves/game.twksav")) << test::ReadFile("Log1.txt");
    EXPECT_EQ(scenario->StepCount(), 1234u);
    EXPECT_TRUE(*script_random == generator);
    // The pass order is checked before the random values, because those are compared by their
    // place in the pass.
    EXPECT_EQ(PassOrder(*scenario), order);
    std::vector<uint32_t> loadedRandoms;
    scenario->ObjectIndex().ForEach([&](GMapObjectBase* object) { loadedRandoms.push_back(object->Random); });
    EXPECT_EQ(loadedRandoms, randoms);

    // Without the member, or with one that does not parse, the game loads as it always did: from
    // step 0 with the generator as seeded, objects in load order.
    const struct {
        // Null leaves the member out, while a text takes its place. The texts are a generator with
        // too few numbers, a step that is no number, an incomplete object line and an unknown key.
        const char* member;
        bool logged;
    } cases[] = {{nullptr, false},
                 {"Step=12\nScriptRandom=1 2 3\n", true},
                 {"Step=x\n", true},
                 {"Step=5\nObject=900\n", true},
                 {"Steps=5\n", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member ? c.member : "no member");
        // The other members are copied in their stored order, so the resume state is the one
        // difference from the archive that loaded in full.
        Members edited;
        for (const auto& member : members)
            if (member.first != "ResumeState.txt")
                edited.push_back(member);
            else if (c.member)
                edited.emplace_back(member.first, c.member);
        WriteZip("user/Saves/edited.twksav", edited);
        ASSERT_TRUE(Load("Saves/edited.twksav"));
        // Two of the texts open with a valid Step line, yet the count stays 0: the member is
        // checked as a whole before any of it is applied.
        EXPECT_EQ(scenario->StepCount(), 0u);
        EXPECT_TRUE(*script_random == std::mt19937(13));
        EXPECT_NE(PassOrder(*scenario), order);
        // The case that must not log a refusal comes first, before any other case has written that
        // line.
        EXPECT_EQ(test::LogHas("Scenario member \"ResumeState.txt\" refused: it does not parse"), c.logged);
    }
}

TEST_F(ScenarioArchiveTest, AHandBuiltScenarioLoadsInFolderAndZipForm) {
    const Members members = {
        {"ScenarioProperties.txt", "SetObjectIDCurrentIndex(1,2,0,0)\r\n"},
        {"MapBin0.map", MapBinMember("Hand", 32, 16)},
        {"MapProperties0.txt", "var M=MapList[1]\r\nM.Ambient={0.5,0.5,0.5}\r\nran = ran + 1\r\n"},
        {"MapObject0_0_0.txt", "var NewObj;\nvar M=CurMap;\nNewObj=M.NewObjectFromSave\n"
                               "O=NewObj(M,9,0,0,0,100,200,0,0,0,0,0,\"Light-Point Light\")\r\n"},
        {"MapObject0_1_0.txt", "ran = ran + 10\n"},
        {"LevelScript.txt", ""},
    };
    WriteFolder("Levels/Hand.twkscn", members);
    WriteZip("Levels/Zipped.twkscn", members);
    for (const char* name : {"Levels/Hand.twkscn", "Levels/Zipped.twkscn"}) {
        SCOPED_TRACE(name);
        // The loop loads the same content twice, so the count of the first round has to be
        // cleared.
        ASSERT_TRUE(Run("ran = 0"));
        FiledObject::created.clear();
        ASSERT_TRUE(Load(name));
        ASSERT_EQ(scenario->Maps().Count(), 1u);
        const GAIMap& map = *scenario->Maps().At(0);
        EXPECT_EQ(map.Name(), "Hand");
        EXPECT_EQ(map.Width(), 32u);
        // Elevation k belongs to vertex k, and a row of a map 32 wide has 33 vertices: 1 * 33 + 3
        // = 36.
        EXPECT_EQ(map.GetElevation(3, 1), 36);
        EXPECT_EQ(scenario->FileName(), name);
        // The properties add 1 and the second cell adds 10. 11 shows that both ran, once each.
        EXPECT_EQ(Global("ran"), 11.0f);
        // The bytes 1,2,0,0 mean 1 + 2 * 256 = 513.
        EXPECT_EQ(scenario->IDCounters().nextObject, 513u);
        // Without DisableCreation in the properties, the object is completed as fresh.
        EXPECT_EQ(FiledObject::created, (std::vector<std::pair<uint32_t, bool>>{{9, true}}));
        EXPECT_EQ(scenario->Maps().Current(), &map);
        EXPECT_TRUE(Evaluate("ScenarioInitializing").IsTrue());
        EXPECT_TRUE(test::LogHas("Scenario Subfile Loaded \"MapProperties0.txt\""));
        EXPECT_TRUE(test::LogHas("Scenario Loaded"));
        EXPECT_EQ(RunningFrameScenario(), scenario);
    }
    // Only a file is copied; the folder form leaves the copy of the archive alone.
    EXPECT_EQ(test::ReadFile("RunningScenario.dat"), test::ReadFile("Levels/Zipped.twkscn"));
}

// Records the reload events the map raises, in the same list as the creation events.
class ReloadRecorder : public test::MapUnitServices {
public:
    bool AddToGarrison(GMapObjectBase&, GMapObjectBase&, uint32_t) override { return false; }
    void Idle(GMapObjectBase&) override {}
    void Ungarrison(GMapObjectBase&) override {}
    // The 1000 added to the ID sets reload events apart from creation events in the shared list:
    // object 1 reloading appears as 1001.
    void RaiseReload(GMapObjectBase& object) override {
        FiledObject::created.push_back({object.ID + 1000, false});
    }
    // No battalions in these archives.
    std::shared_ptr<GBattalion> CreateBattalion(GAIMap&, GMapObjectBaseTemplate&, int32_t) override {
        return nullptr;
    }
    std::shared_ptr<GBattalion> CreateBattalionWithID(GAIMap&, GMapObjectBaseTemplate&, uint32_t,
                                                      int32_t) override {
        return nullptr;
    }
    int32_t InitialMemberCap(GMapObjectBaseTemplate&) override { return 0; }
    std::vector<GFormationSlot> FormationSlots(GMapObjectBaseTemplate&) override { return {}; }
    void AddMember(const std::shared_ptr<GBattalion>&, GMapObjectBase&) override {}
    GBattalion* BattalionOf(GMapObjectBase&, uint32_t&) override { return nullptr; }
};

TEST_F(ScenarioArchiveTest, DisableCreationMakesTheLoadASavedGameLoad) {
    ReloadRecorder recorder;
    // The map calls its unit services through a global, so the recorder has to be installed before
    // the load begins.
    test::InstallService(unit_services, &recorder);
    const std::string cell = "var NewObj;\nvar M=CurMap;\nNewObj=M.NewObjectFromSave\n"
                             "NewObj(M,1,0,0,0,10,10,0,0,0,0,0,\"Light-Point Light\")\r\n"
                             "NewObj(M,2,0,0,0,20,20,0,0,0,0,0,\"Light-Point Light\")\r\n";
    // The file has the extension of a plain scenario. What turns this into a saved game load is
    // the DisableCreation call in its properties.
    WriteZip("Saved.twkscn", {{"ScenarioProperties.txt", "DisableCreation()\r\n"},
                              {"MapBin0.map", MapBinMember("A", 16, 16)},
                              {"MapObject0_0_0.txt", cell}});
    ASSERT_TRUE(Load("Saved.twkscn"));
    // The recorder is a local, so the global must stop pointing to it before the test ends.
    test::InstallService(unit_services, nullptr);
    // Nothing is told of its creation while the members run; then each reloads and is completed.
    const std::vector<std::pair<uint32_t, bool>> expected = {
        {1001, false}, {1, false}, {1002, false}, {2, false}};
    // Each object is reloaded and completed before the next one's turn. If the reloads all came
    // first, 1002 would stand before 1.
    EXPECT_EQ(FiledObject::created, expected);
    // The script global is gone after the load, so it cannot affect objects created later.
    EXPECT_TRUE(Evaluate("DisableCreation").IsNil());
}

TEST_F(ScenarioArchiveTest, MissingMembersAreLoggedAndSkipped) {
    WriteFolder("Bare.twkscn",
                {{"MapBin0.map", MapBinMember("A", 16, 16)}, {"MapBin1.map", MapBinMember("B", 32, 16)}});
    ASSERT_TRUE(Load("Bare.twkscn"));
    EXPECT_EQ(scenario->Maps().Count(), 2u);
    // Map A is one cell and map B, 32 wide, is two, so cell 1_0 is looked for only in the second
    // map.
    for (const char* member : {"MapProperties0.txt", "MapObject0_0_0.txt", "MapProperties1.txt",
                               "MapObject1_0_0.txt", "MapObject1_1_0.txt"})
        EXPECT_TRUE(test::LogHas(std::string("Scenario Subfile Not Found \"") + member + "\"")) << member;
    // The log line speaks of MapScript.txt although the member looked for is LevelScript.txt. The
    // load still succeeds, with an empty level script.
    EXPECT_TRUE(test::LogHas("Scenario Load Error Couldn't open MapScript.txt"));
    EXPECT_EQ(scenario->Source().levelScript, "");

    // A gap in the map numbers ends the list.
    WriteZip("Gap.twkscn", {{"MapBin0.map", MapBinMember("A", 16, 16)},
                            {"MapBin1.map", MapBinMember("B", 16, 16)},
                            {"MapBin3.map", MapBinMember("D", 16, 16)}});
    ASSERT_TRUE(Load("Gap.twkscn"));
    // Maps 0 and 1 are found, the search stops at the absent 2, and MapBin3.map is not reached.
    EXPECT_EQ(scenario->Maps().Count(), 2u);
}

TEST_F(ScenarioArchiveTest, TheSingleObjectMemberReplacesTheMapsOtherMembers) {
    WriteZip("Old.twkscn", {{"MapBin0.map", MapBinMember("A", 32, 32)},
                            {"MapObject0.txt", "ran = ran + 1"},
                            {"MapProperties0.txt", "ran = ran + 100"},
                            {"MapObject0_0_0.txt", "ran = ran + 100"}});
    ASSERT_TRUE(Load("Old.twkscn"));
    // Had the other two members run as well, the count would be 201.
    EXPECT_EQ(Global("ran"), 1.0f);
    EXPECT_TRUE(test::LogHas("Scenario Subfile Loaded \"MapObject0.txt\""));
    // A 32 x 32 map would have four cells to look for. No complaint about cell 1_0 means the
    // search for cells was skipped, not just their scripts.
    EXPECT_FALSE(test::LogHas("Scenario Subfile Not Found \"MapObject0_1_0.txt\""));
}

TEST_F(ScenarioArchiveTest, AScriptErrorInAMemberLetsTheLoadGoOn) {
    // A runtime error keeps what ran before it, while a syntax error keeps the whole member from
    // running. The order goes 1, then 10, skips the + 2, then 100, then 103; with the cell member
    // it would end at 123.
    WriteZip("Faulty.twkscn", {{"ScenarioProperties.txt", "order = order + 1\nnil_call()"},
                               {"MapBin0.map", MapBinMember("A", 16, 16)},
                               {"MapProperties0.txt", "order = order * 10\nlocal x = {} + 1"},
                               {"MapObject0_0_0.txt", "order = order + 2\n)"},
                               {"Battalions.txt", "order = order * 10\nerror_here()"},
                               {"LevelScript.txt", "order = order + 3"}});
    ASSERT_TRUE(Load("Faulty.twkscn"));
    // The compile error of the cell member stops that member only; the level script still runs.
    EXPECT_EQ(Global("order"), 103.0f);
    // Four members fail, and each leaves at least one entry.
    EXPECT_GE(engine_core->scriptErrors.size(), 4u);
    EXPECT_TRUE(test::LogHas("Scenario Loaded"));
}

TEST_F(ScenarioArchiveTest, BadArchivesAndNamesLeaveNoScenario) {
    test::WriteFile("Garbage.twkscn", "this is no archive");
    WriteZip("NoMap.twkscn", {{"LevelScript.txt", ""}});
    // 500 of the 8683 bytes end within the elevations, so name and size can still be read but the
    // vertex data cannot.
    WriteZip("Short.twkscn", {{"MapBin0.map", MapBinMember("A", 16, 16).substr(0, 500)}});
    WriteZip("user/Saves/ok.twksav", {{"MapBin0.map", MapBinMember("A", 16, 16)}});
    // This file exists and is a valid archive, so the refusals of its name below come from the
    // rules for names and not from a missing file.
    WriteZip("outside.twksav", {{"MapBin0.map", MapBinMember("A", 16, 16)}});
    const std::string absolute = (std::filesystem::current_path() / "NoMap.twkscn").string();
    // Several rows reach a real file by another route: through "..", by absolute path, or from
    // outside the user folder. They are answered in the same words as a file that does not exist.
    const struct {
        std::string name;
        std::string logLine;
    } cases[] = {
        {"Garbage.twkscn", "Couldn't OpenFile Scenario\"Garbage.twkscn\""},
        {"NoMap.twkscn", "Scenario \"NoMap.twkscn\" has no readable \"MapBin0.map\""},
        {"Short.twkscn", "Scenario \"Short.twkscn\" has no readable \"MapBin0.map\""},
        {"Missing.twkscn", "Could not find scenario to load \"Missing.twkscn\""},
        {"NoExtension", "Could not find scenario to load \"NoExtension\""},
        {"Levels/../NoMap.twkscn", "Could not find scenario to load \"Levels/../NoMap.twkscn\""},
        {absolute, "Could not find scenario to load \"" + absolute + "\""},
        {"Saves/../../outside.twksav", "Could not find scenario to load \"Saves/../../outside.twksav\""},
        {"../outside.twksav", "Could not find scenario to load \"../outside.twksav\""},
        {"Saves\\..\\Saves\\ok.twksav", "Could not find scenario to load \"Saves\\..\\Saves\\ok.twksav\""},
        // A saved game is looked for in the user folder only.
        {"outside.twksav", "Could not find scenario to load \"outside.twksav\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting each row without a scenario makes sure that a null running scenario is not
        // masked by one left over.
        DropScenario();
        EXPECT_EQ(Load(c.name), nullptr);
        EXPECT_EQ(RunningFrameScenario(), nullptr);
        EXPECT_TRUE(test::LogHas(c.logLine));
    }
    const auto lines = test::LogLines();
    // Only the start of the line is compared, because it goes on after these words.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("Scenario \"Short.twkscn\": \"MapBin0.map\" is truncated", 0) == 0;
    }));
    // A backslash on its own is accepted as a separator, so the similar name in the table was
    // refused for its "..".
    ASSERT_TRUE(Load("Saves\\ok.twksav"));
    EXPECT_EQ(scenario->FileName(), "user\\Saves\\ok.twksav");
}

TEST_F(ScenarioArchiveTest, FogMembersOfTheWrongSizeAreRefused) {
    // A 16 x 16 map needs 128 fog bytes. The first map gets one too few, the second 4096 too many
    // and the third exactly enough.
    const std::string bits(128, '\x3C');
    WriteZip("Fog.twkscn", {{"MapBin0.map", MapBinMember("A", 16, 16)},
                            {"ForofWar0_0.fow", bits.substr(0, 127)},
                            {"MapBin1.map", MapBinMember("B", 16, 16)},
                            {"ForofWar1_0.fow", bits + std::string(4096, '\x7F')},
                            {"MapBin2.map", MapBinMember("C", 16, 16)},
                            {"ForofWar2_0.fow", bits}});
    ASSERT_TRUE(Load("Fog.twkscn"));
    // Too short: nothing is read. Too long for a section without a texture: the bits only.
    EXPECT_EQ(scenario->Maps().At(0)->FogSections()[0]->bits, std::vector<uint8_t>(128, 0));
    // The section still counts as fresh, as if the archive had no member for it.
    EXPECT_EQ(scenario->Maps().At(0)->FogSections()[0]->fresh, 1);
    EXPECT_EQ(scenario->Maps().At(1)->FogSections()[0]->bits, std::vector<uint8_t>(128, 0x3C));
    // The refusals for the earlier maps do not keep a later map's fog from being read.
    EXPECT_EQ(scenario->Maps().At(2)->FogSections()[0]->bits, std::vector<uint8_t>(128, 0x3C));
    EXPECT_TRUE(test::LogHas(
        "Scenario fog member \"ForofWar0_0.fow\" refused: holds 127 bytes, the fog bits need 128"));
    EXPECT_TRUE(test::LogHas(
        "Scenario fog member \"ForofWar1_0.fow\" refused: has 4096 texture bytes, the texture holds 0"));
    // The folder form has no fog members.
    WriteFolder("FogFolder.twkscn", {{"MapBin0.map", MapBinMember("A", 16, 16)}, {"ForofWar0_0.fow", bits}});
    ASSERT_TRUE(Load("FogFolder.twkscn"));
    // The file in the folder has the right size, yet the bits stay zero because it is not read at
    // all.
    EXPECT_EQ(scenario->Maps().At(0)->FogSections()[0]->bits, std::vector<uint8_t>(128, 0));
}

// A FIFO as a folder scenario's member, or as the scenario file itself, blocked the load for as
// long as its writer liked: only regular files open, and a FIFO member reads as missing.
TEST_F(ScenarioArchiveTest, FifosNeitherOpenNorBlockAsScenariosOrMembers) {
    // Opening a FIFO for reading waits for a writer, and none ever comes here. The watchdog keeps
    // a blocking open from hanging the run.
    test::Watchdog watchdog(20);
    WriteFolder("Piped.twkscn", {{"MapBin0.map", MapBinMember("A", 16, 16)}});
    ASSERT_TRUE(test::MakeFifo("Piped.twkscn/ScenarioProperties.txt"));
    ASSERT_TRUE(test::MakeFifo("Piped.twkscn/LevelScript.txt"));
    // The scenario still loads, with the two FIFO members treated as absent. The FIFO standing in
    // for the scenario file itself makes the load fail.
    ASSERT_TRUE(Load("Piped.twkscn"));
    EXPECT_TRUE(test::LogHas("Scenario Load Error Couldn't open MapScript.txt"));
    ASSERT_TRUE(test::MakeFifo("Pipe.twkscn"));
    EXPECT_FALSE(Load("Pipe.twkscn"));
}

TEST_F(ScenarioArchiveTest, ASaveKeepsThePreviousFileAndNeverLosesIt) {
    scenario->CreateNew("Keep", 16, 16);
    ASSERT_TRUE(SaveScenario(*scenario, "first", false, "Keep.twkscn"));
    // Kept as bytes because the next save moves this content to the backup name, where it has to
    // arrive unchanged.
    const std::string firstBytes = test::ReadFile("Keep.twkscn");
    ASSERT_TRUE(SaveScenario(*scenario, "second", false, "Keep.twkscn"));
    EXPECT_EQ(test::ReadFile("Keep.twkbak"), firstBytes);
    EXPECT_EQ(ArchiveMembers("Keep.twkscn").back().second, "second");

    // A name shorter than the extension gets "twkbak" appended.
    ASSERT_TRUE(SaveScenario(*scenario, "a", false, "abc"));
    ASSERT_TRUE(SaveScenario(*scenario, "b", false, "abc"));
    EXPECT_EQ(ArchiveMembers("abctwkbak").back().second, "a");

    // The archive cannot be created: the file and its backup stay as they were.
    const std::string current = test::ReadFile("Keep.twkscn");
    // A folder with the temporary name stops the save from creating its archive there, before it
    // touches the file or the backup.
    std::filesystem::create_directories("Keep.twkscn.saving");
    EXPECT_FALSE(SaveScenario(*scenario, "third", false, "Keep.twkscn"));
    EXPECT_TRUE(test::LogHas("Save file access Failed"));
    EXPECT_EQ(test::ReadFile("Keep.twkscn"), current);
    EXPECT_EQ(test::ReadFile("Keep.twkbak"), firstBytes);
    EXPECT_FALSE(SaveScenario(*scenario, "x", false, "no/such/folder/x.twkscn"));
    // The failed save must not create the missing folders on its way.
    EXPECT_FALSE(std::filesystem::exists("no"));
}

// What a save stopped between its two renames used to leave: the previous file only as the backup,
// beside a half-written archive.
TEST_F(ScenarioArchiveTest, ASavedGameMissingUnderItsNameLoadsFromItsBackup) {
    scenario->CreateNew("Kept", 16, 16);
    ASSERT_TRUE(SaveScenario(*scenario, "-- kept", true, "user/Saves/big.twksav"));
    std::filesystem::rename("user/Saves/big.twksav", "user/Saves/big.twkbak");
    // A cut-off archive under the temporary name is the tempting wrong choice: it exists, but only
    // its first 100 bytes.
    test::WriteFile("user/Saves/big.twksav.saving", test::ReadFile("user/Saves/big.twkbak").substr(0, 100));
    // The extension is still completed to .twksav although no such file exists, because the backup
    // counts for the name.
    EXPECT_EQ(ScenarioNameWithExtension("Saves/big"), "Saves/big.twksav");
    ASSERT_TRUE(Load("Saves/big.twksav")) << test::ReadFile("Log1.txt");
    EXPECT_EQ(scenario->Source().levelScript, "-- kept");
    // The scenario reports the file it was really read from, which is the backup.
    EXPECT_EQ(scenario->FileName(), "user\\Saves/big.twkbak");
    EXPECT_TRUE(test::LogHas(
        "Saved game \"Saves/big.twksav\" is missing; loading its backup \"user\\Saves/big.twkbak\""));
    // Only a saved game falls back, and never to the half-written archive.
    std::filesystem::remove("user/Saves/big.twkbak");
    // The cut-off .saving file is still there, so the null result shows that it is not tried.
    EXPECT_EQ(Load("Saves/big.twksav"), nullptr);
    std::filesystem::create_directories("Levels");
    WriteZip("Levels/Edit.twkbak", {{"MapBin0.map", MapBinMember("A", 16, 16)}});
    EXPECT_EQ(Load("Levels/Edit.twkscn"), nullptr);
}

} // namespace

namespace {

// The step at which the child process below ends, as a crash would end it: no clean-up runs.
int stopAtStep = -1;

// Ends the process at the chosen step with status 0 and without running destructors or flushing
// buffers. In the parent the value stays -1, which matches no step.
void StopAtStep(SaveStep step) {
    if (static_cast<int>(step) == stopAtStep) _exit(0);
}

// Saves in a child process that stops at the step; its exit status (3: the step never came).
int SaveInChildStoppingAt(const GScenario& scenario, const std::string& levelScript,
                          const std::string& target, SaveStep step) {
    // The child gets its own copy of the scenario, so the hook and the step set below do not reach
    // the parent.
    const pid_t child = fork();
    if (child == 0) {
        // A child that hangs is killed by the alarm signal. The parent then sees no normal exit
        // and returns -1 instead of waiting for ever.
        alarm(60);
        stopAtStep = static_cast<int>(step);
        SetSaveStepHook(&StopAtStep);
        SaveScenario(scenario, levelScript, true, target);
        // Leaves by _exit and not by return, because a returning child would go on with the tests
        // next to its parent.
        _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ScenarioArchiveTest, ASaveStoppedAtAnyStepLeavesTheOldOrTheNewGameUnderItsName) {
    const std::string target = "user/Saves/game.twksav";
    const struct {
        SaveStep step;
        const char* loaded;
    } rows[] = {
        {SaveStep::MembersWritten, "-- old"}, {SaveStep::ArchiveClosed, "-- old"},
        {SaveStep::ArchiveSynced, "-- old"},  {SaveStep::OldBackupRemoved, "-- old"},
        {SaveStep::BackupMade, "-- old"},     {SaveStep::Replaced, "-- new"},
        {SaveStep::FolderSynced, "-- new"},
    };
    // A step added to the enumeration without a row here stops the build, so the table cannot fall
    // behind.
    static_assert(std::size(rows) == SaveStepCount);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.loaded + std::string(" at step ") + std::to_string(static_cast<int>(row.step)));
        // The load at the end of the last round replaced the scenario, so each row starts from a
        // new one.
        NewScenario();
        scenario->CreateNew("Game", 16, 16);
        // Two saves leave "-- older" as the backup and "-- old" under the name, so the stopped
        // save has an old backup to remove.
        ASSERT_TRUE(SaveScenario(*scenario, "-- older", true, target));
        ASSERT_TRUE(SaveScenario(*scenario, "-- old", true, target));
        const std::string oldBytes = test::ReadFile(target);
        // 0 means that the step was reached. 3 would mean that the save finished without it, and
        // -1 that the child was killed.
        ASSERT_EQ(SaveInChildStoppingAt(*scenario, "-- new", target, row.step), 0);

        ASSERT_TRUE(Load("Saves/game.twksav")) << test::ReadFile("Log1.txt");
        EXPECT_EQ(scenario->Source().levelScript, row.loaded);
        // The game loads from its own name at each step, BackupMade included, so making the backup
        // does not take the file away from its name.
        EXPECT_EQ(scenario->FileName(), "user\\Saves/game.twksav");
        // From this step on the backup holds the game that was current before the save. The
        // comparison relies on the enumeration following the order of the steps.
        if (row.step >= SaveStep::BackupMade) {
            EXPECT_EQ(test::ReadFile("user/Saves/game.twkbak"), oldBytes);
        }
        // A stopped save leaves nothing in the way of the next.
        ASSERT_TRUE(SaveScenario(*scenario, "-- next", true, target));
        EXPECT_EQ(ArchiveMembers(target).back().second, "-- next");
        // The stopped saves may leave a temporary archive, and the next save has to use up or
        // replace it.
        EXPECT_FALSE(std::filesystem::exists(target + ".saving"));
    }
}

TEST_F(ScenarioArchiveTest, MemberScriptsReachNoFileBeyondTheResourceTree) {
    // This file lies in the working directory. The three members include it by plain name, by
    // absolute path and through "..".
    test::WriteFile("inc.fus", "ran = ran + 1\n");
    const std::string absolute = (std::filesystem::current_path() / "inc.fus").string();
    WriteZip("Inc.twkscn", {{"MapBin0.map", MapBinMember("A", 16, 16)},
                            {"ScenarioProperties.txt", "--\n#include \"inc.fus\"\n"},
                            {"MapProperties0.txt", "--\n#include \"" + absolute + "\"\n"},
                            {"LevelScript.txt", "--\n#include \"Levels/../inc.fus\"\n"}});
    ASSERT_TRUE(Load("Inc.twkscn"));
    // Each include that works adds 1, so 1 instead of 3 means that only the plain name got
    // through.
    EXPECT_EQ(Global("ran"), 1.0f);
    // Counts the compiler's own errors: one for each refused include and none for the accepted
    // one.
    EXPECT_EQ(std::count_if(engine_core->scriptErrors.begin(), engine_core->scriptErrors.end(),
                            [](const std::string& e) {
                                return e.find("Couldn't open included file") != std::string::npos;
                            }),
              2);
    // The refusals name the files, which the compiler's error does not.
    for (const std::string& refused : {absolute, std::string("Levels/../inc.fus")})
        EXPECT_NE(std::find(engine_core->scriptErrors.begin(), engine_core->scriptErrors.end(),
                            "Couldn't Open File \"" + refused + "\": not a name inside the resource tree"),
                  engine_core->scriptErrors.end())
            << refused;
    // The script library itself offers no file, process or system access.
    for (const char* name :
         {"io", "os", "dofile", "loadfile", "loadlib", "require", "package", "execute", "popen"})
        EXPECT_TRUE(state.Globals().Get(LuaValue::String(state.global->NewStringFromText(name))).IsNil())
            << name;
    // The include rule holds only while members run.
    EXPECT_TRUE(Run("--\n#include \"" + absolute + "\"\n"));
}

} // namespace
