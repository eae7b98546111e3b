// The template registry: names, the unit-script tree, built-ins, aliases, hash collisions and the
// script template constructor.
#include "objects_test_support.h"

#include "audio/sound_effect.h"
#include "base/hash_name.h"
#include "base/interface_request_box.h"
#include "bindings/script_binding_helpers.h"
#include "core/engine_globals.h"
#include "support/installed_service.h"
#include "support/non_regular_files.h"

#include <filesystem>
#include <fstream>
#include <list>
#include <unordered_map>

namespace objects_test {
namespace {

using TemplateRegistry = ObjectsTest;

// Makes the folders on the way and replaces an existing file. The stream is closed at the end of
// the statement, so the text is written before a loader opens the file.
void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// NewTestTemplate(name): the pattern every kind's script constructor follows.
int NewTestTemplate(LuaState* state) {
    const char* name = LuaCheckString(*state, 0, 1);
    // The name is checked before a template is made, so a taken name raises here and does not get
    // as far as the hash table.
    LuaCheckTemplateNameUnused(*state, name);
    return LuaAddScriptTemplate(*state, std::make_shared<TestTemplate>(name));
}

// Two different capitalised names with the same hash, found by a birthday search.
std::pair<std::string, std::string> CollidingNames() {
    std::unordered_map<uint32_t, std::string> seen;
    for (uint32_t n = 0;; ++n) {
        // The rest of the name is n in base 26 with the lowest digit first: 28 = 1 x 26 + 2 gives
        // "Qcb". Different numbers give different names, so an equal hash is a true collision and
        // not a repeated name. The capital Q keeps the name as it is when names are capitalised.
        std::string name = "Q";
        for (uint32_t k = n; k; k /= 26)
            name += static_cast<char>('a' + k % 26);
        // When the hash is already there, emplace leaves the old entry alone, so the iterator
        // still gives the earlier name. With an even 32-bit hash this takes about 80,000 names on
        // average.
        auto [it, added] = seen.emplace(HashName(name), name);
        if (!added) return {it->second, name};
    }
}

// Stands in for the message box and keeps the lines it is asked to show.
class TextLines : public InterfaceTextLines {
public:
    void AddTextLine(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

TEST_F(TemplateRegistry, LoadsUnitScriptsInNameOrderWithSuggestedNames) {
    // The variable must hold a text before the scripts run, since each of them appends to it.
    ASSERT_TRUE(Run("names = ''"));
    const std::string append = "names = names .. SuggestedName .. ';'\n";
    // The second script in name order is written first, so the order of creation cannot pass for
    // the sorted one.
    WriteFile("Resource/Unit/b.fus", append);
    WriteFile("Resource/Unit/a.fus", append);
    WriteFile("Resource/Unit/bad.fus", "this is not a script\n");
    WriteFile("Resource/Unit/c.FUS", append);
    WriteFile("Resource/Unit/readme.txt", append);
    WriteFile("Resource/Unit/.hidden/x.fus", append);
    WriteFile("Resource/Unit/elf/archer.fus", append);
    WriteFile("Resource/Unit/elf/dark mage.fus", append);
    state.RegisterGlobalFunction("NewTestTemplate", NewTestTemplate);
    WriteFile("Resource/Unit/elf/tower.fus", "NewTestTemplate(SuggestedName)\n");
    // Counted beforehand, so that only errors from this load are compared.
    const size_t errorsBefore = engine_core->scriptErrors.size();
    registry.LoadTemplates();
    // The folder and the file name are joined by a dash and each word gets a capital. The file
    // with the upper-case extension, the text file and the hidden folder add nothing, and files
    // directly in the folder come before those in a subfolder.
    EXPECT_EQ(Global("names"), "A;B;Elf-Archer;Elf-Dark Mage;");
    EXPECT_EQ(engine_core->scriptErrors.size(), errorsBefore + 1)
        << "the failing script is reported, loading goes on";
    GMapObjectBaseTemplate* tower = registry.FindTemplate("ELF-TOWER");
    ASSERT_NE(tower, nullptr);
    EXPECT_EQ(tower->Name, "Elf-Tower");
    // The source path is kept with backslashes, although the files were written with forward
    // slashes.
    EXPECT_EQ(tower->SourceFile, "Resource\\Unit\\elf\\tower.fus");
    EXPECT_EQ(tower->NameHash, HashName("Elf-Tower"));
}

TEST_F(TemplateRegistry, FindsByNameInAnyCaseAndKeepsBuiltInsOutOfTheHashTable) {
    registry.LoadTemplates();
    GMapObjectBaseTemplate* text = registry.FindTemplate("tEXT-tEXT");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text, registry.TextTemplate().get());
    // A built-in has the hash 0 and can be found by name only. Looking up the hash of its name
    // gives nothing.
    EXPECT_EQ(text->NameHash, 0u);
    EXPECT_EQ(registry.TemplateWithHash(HashName("Text-Text")), nullptr);
    EXPECT_EQ(registry.FindTemplate("Text Text"), nullptr) << "only letter case is ignored";
    EXPECT_EQ(text->CreateObject(*map, 1, {}, 0, {1, 0, 0}, {0, 0, 1}, 0), nullptr);
    // The text template makes no map object, and NewObject passes that null on without entering
    // anything in the index. A null template ends the same way.
    EXPECT_EQ(map->NewObject(state, text, 1, {}, 0, {1, 0, 0}, {0, 0, 1}, 0), nullptr);
    EXPECT_EQ(map->NewObject(state, nullptr, 2, {}, 0, {1, 0, 0}, {0, 0, 1}, 0), nullptr);
    EXPECT_EQ(index.Size(), 0u);
}

TEST_F(TemplateRegistry, UnreadableUnitScriptIsLoggedAndShownAndLoadingGoesOn) {
    TextLines box;
    test::InstallService(interface_request_box, &box);
    registry.RunUnitScript("Resource\\Unit\\missing.fus");
    // The box is a local variable, so it must be uninstalled before the test returns, or the
    // service would point at a dead object.
    test::InstallService(interface_request_box, nullptr);
    EXPECT_EQ(box.lines, std::vector<std::string>{"Couldn't Open Unit Script \"Resource\\Unit\\missing.fus"});
    EXPECT_NE(ReadLog().find("Couldn't Open Unit Script \"Resource\\Unit\\missing.fus"), std::string::npos);
}

// A FIFO among the unit scripts blocked template loading for as long as its writer liked.
TEST_F(TemplateRegistry, AUnitScriptThatIsNoRegularFileIsAScriptErrorNamingIt) {
    // Opening a FIFO for reading waits until a writer appears. The watchdog keeps the test from
    // hanging if the loader tries it.
    test::Watchdog watchdog(20);
    std::filesystem::create_directories("Resource/Unit");
    ASSERT_TRUE(test::MakeFifo("Resource/Unit/pipe.fus"));
    registry.RunUnitScript("Resource/Unit/pipe.fus");
    EXPECT_EQ(LastError(), "Couldn't Open File \"Resource/Unit/pipe.fus\": not a regular file");
}

TEST_F(TemplateRegistry, HashCollisionRefusesTheNewTemplateWithALogLineAndAScriptError) {
    const auto [first, second] = CollidingNames();
    state.RegisterGlobalFunction("NewTestTemplate", NewTestTemplate);
    ASSERT_TRUE(Run("NewTestTemplate('" + first + "')"));
    EXPECT_NE(state.DoString(("NewTestTemplate('" + second + "')").c_str(), "test"), 0);
    EXPECT_NE(LastError().find("Template hash collision between \"" + first + "\" and \"" + second + "\""),
              std::string::npos)
        << LastError();
    EXPECT_NE(ReadLog().find("Template hash collision between\n"), std::string::npos);
    // The refused template must not be reachable by its name either, while the first one keeps its
    // place.
    EXPECT_EQ(registry.FindTemplate(second), nullptr);
    ASSERT_NE(registry.FindTemplate(first), nullptr);

    // The same name twice is refused by the name check before it reaches the hash table.
    EXPECT_NE(state.DoString(("NewTestTemplate('" + first + "')").c_str(), "test"), 0);
    EXPECT_NE(LastError().find("Attempt to create object template \"" + first + "\" that already exists"),
              std::string::npos)
        << LastError();
    // Directly, a second template of a held name collides too and leaves the first in place.
    GMapObjectBaseTemplate* held = registry.FindTemplate(first);
    EXPECT_FALSE(registry.AddTemplate(std::make_shared<TestTemplate>(first)));
    EXPECT_EQ(registry.FindTemplate(first), held);
}

TEST_F(TemplateRegistry, SearchAliasesExistOnceAnObjectWasMade) {
    auto tree = std::make_shared<TestTemplate>("oak");
    tree->SearchCircleHackName = "tree";
    auto rock = std::make_shared<TestTemplate>("rock");
    ASSERT_TRUE(registry.AddTemplate(tree));
    ASSERT_TRUE(registry.AddTemplate(rock));
    // Adding a template does not link its alias yet. That happens when the map makes the first
    // object from it.
    EXPECT_EQ(registry.FindSearchAlias("Tree", nullptr), nullptr);
    map->NewObject(state, tree.get(), 5, {10, 10, 0}, 0, {1, 0, 0}, {0, 0, 1}, 0);
    EXPECT_EQ(registry.FindSearchAlias("Tree", nullptr), tree);
    // The second argument is what comes back when no alias matches. The alias was stored as
    // "Tree", so "tree" does not match.
    EXPECT_EQ(registry.FindSearchAlias("tree", rock), rock) << "aliases are looked up exactly as passed";
    map->NewObject(state, rock.get(), 6, {10, 10, 0}, 0, {1, 0, 0}, {0, 0, 1}, 0);
    EXPECT_EQ(registry.FindSearchAlias("", nullptr), rock) << "the empty alias names the last template used";

    rock->DoNotShowInEditor = true;
    std::list<std::string> names{"Kept"};
    // The names are appended, so what the list held before stays. The rock is left out because of
    // its flag.
    registry.ListTemplateNames(names);
    EXPECT_EQ(names, (std::list<std::string>{"Kept", "Oak"}));
    tree->InstanceCount = 4;
    registry.ResetTemplates();
    // The test still holds the template through its own pointer, so the count can be read after
    // the registry has been reset.
    EXPECT_EQ(tree->InstanceCount, 0);
}

TEST_F(TemplateRegistry, EachObjectHoldsOneUseOfEveryEffectOfItsTemplateUntilItGoes) {
    GSoundEffect unused(nullptr, "Sound/Missing", 4);
    GSoundEffect shared(nullptr, "Sound/Shared", 4);
    shared.useCount = 5; // held by others too
    // The map holds plain pointers to the local effects above, so it has to be cleared before the
    // test ends.
    templ->SoundEffects = {{1, &unused}, {2, nullptr}, {3, &shared}};
    TestObject* first = Make(10, 10);
    Make(20, 10);
    // Two objects take one use each: 0 + 2 = 2 here, and 5 + 2 = 7 for the effect that others hold
    // too.
    EXPECT_EQ(unused.useCount, 2u);
    EXPECT_EQ(shared.useCount, 7u);
    EXPECT_EQ(templ->SoundEffects.at(2), nullptr) << "an empty slot stays empty";
    EXPECT_NE(ReadLog().find("SoundEffect File Load Error \"Sound/Missing\""), std::string::npos)
        << "the first use tries to load the effect";
    map->DeleteObject(first);
    EXPECT_EQ(unused.useCount, 1u);
    EXPECT_EQ(shared.useCount, 6u);
    unused.useCount = 0; // every use given back elsewhere
    // The second object goes with the map and gives back its uses: the shared count falls from 6
    // to 5, while the one already at 0 stays there.
    map.reset();
    EXPECT_EQ(unused.useCount, 0u) << "a use count never drops below 0";
    EXPECT_EQ(shared.useCount, 5u);
    templ->SoundEffects.clear();
}

TEST_F(TemplateRegistry, TemplateValuesOutlivingTheRegistryRaiseInsteadOfReadingFreedMemory) {
    // A second registry with a shorter life takes the place of the fixture's, so the script can
    // keep a template value longer than the registry that holds the template.
    auto scenarioRegistry = std::make_unique<GTemplateRegistry>();
    template_registry.Lend(scenarioRegistry.get());
    state.RegisterGlobalFunction("NewTestTemplate", NewTestTemplate);
    ASSERT_TRUE(Run("probe = NewTestTemplate('Short-Lived')\nresult = probe.SubType"));
    EXPECT_EQ(Global("result"), "1");
    scenarioRegistry.reset();
    // The fixture's registry is lent again straight after the other is destroyed, so that later
    // lookups and the teardown have a living one to work with.
    template_registry.Lend(&registry);
    // The script value still exists but its template is gone. Reading a member has to end in a
    // script error that names the class.
    EXPECT_NE(state.DoString("result = probe.SubType", "test"), 0);
    EXPECT_NE(LastError().find("Attempt to access TestObjectTemplate that no longer exists"),
              std::string::npos)
        << LastError();
}

} // namespace
} // namespace objects_test
