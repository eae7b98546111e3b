// Writing the running scenario as a ZIP archive: a scenario for the editor or a saved game with
// the state its scripts cannot rebuild. The archive is written under a temporary name and only
// then takes the place of the previous file (scenario_save_file.h), which is kept under its
// "twkbak" name.
#include "scenario/scenario_saving.h"

#include "base/engine_log.h"
#include "creatures/g_battalion.h"
#include "map/g_ai_map.h"
#include "map/map_bin.h"
#include "objects/custom_properties.h"
#include "scenario/g_scenario.h"
#include "scenario/scenario_members.h"
#include "scenario/scenario_resume_state.h"
#include "scenario/scenario_save_file.h"
#include "scenario/scenario_save_steps.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"
#include "stx/exact_float_stream.h"
#include "stx/exceptions.h"
#include "stx/host_path.h"
#include "stx/zip_writer.h"

#include <filesystem>
#include <sstream>
#include <string_view>
#include <system_error>

namespace {

// SaveScenario drives the save: WriteArchive fills a temporary archive member by member, and once
// that archive is closed PutSaveInPlace moves it to the final name. Settings, object, battalion
// and property members are first built as script text in string streams, while map binaries and
// fog sections write into their open member. With savedGame set, the archive also gets the
// formation counter, player resources, minimap flares, Saved values, fog, resume state and
// battalions. An archive that cannot be created or closed makes the save return false with the
// temporary removed.
void Log(const std::string& line) {
    RunLoggingSafely([&] { engine_log << line << std::endl; });
}

// The ID goes out as four byte arguments, lowest byte first: 258 (0x102) is written as (2,1,0,0).
void WriteIdBytes(std::ostream& out, const char* function, uint32_t id) {
    out << function << "(" << (id & 0xff) << "," << (id >> 8 & 0xff) << "," << (id >> 16 & 0xff) << ","
        << (id >> 24) << ")\r\n";
}

// The value must be a string. The view points at the Lua string's own bytes, so it is good only
// while that string lives; the stored length keeps embedded zero bytes.
std::string_view StringOf(LuaState& state, LuaValue value) {
    const LuaString* text = state.global->String(value.payload);
    return {text->Text(), text->length};
}

// The string-keyed entries of the global table Saved whose values are strings, numbers or booleans.
// Keys and strings are quoted literals, so a saved value can never turn into code.
void WriteSavedValues(std::ostream& out, LuaState& state) {
    const LuaValue saved = state.Globals().Get(LuaValue::String(state.global->NewStringFromText("Saved")));
    // Scripts can assign any value to this global, so anything but a table means there is nothing
    // to save.
    if (!saved.IsTable()) return;
    const LuaTable& table = *state.global->Table(saved.payload);
    LuaValue key, value;
    while (table.Next(key, value)) {
        // Entries such as Saved[1] or a nested table are skipped without notice; key "wave" with
        // the number 3 becomes Saved["wave"]=3.
        if (!key.IsString() || !(value.IsString() || value.IsNumber() || value.tag == LuaTagBoolean))
            continue;
        out << "Saved[";
        WriteQuoted(out, StringOf(state, key));
        out << "]=";
        if (value.IsString())
            WriteQuoted(out, StringOf(state, value));
        else if (value.IsNumber())
            out << value.AsNumber();
        else
            out << (value.IsTrue() ? "true" : "false");
        out << "\r\n";
    }
}

// The calls are made on the script variable M, so the caller must have written M's assignment to
// this map first. The texture is stored by name, since a pointer means nothing in a later run.
void WriteFlares(std::ostream& out, const GMapMinimapMarks& marks) {
    for (const auto& [flareName, flare] : marks.MinimapFlares()) {
        out << "M:AddMinimapFlare(";
        WriteQuoted(out, flareName);
        out << "," << flare.player << "," << flare.x << "," << flare.y << "," << flare.size << ","
            << flare.red << "," << flare.green << "," << flare.blue << ",";
        WriteQuoted(out, flare.texture.Name());
        out << ")\r\n";
    }
}

// The error-code overload does not throw for a file that is missing or cannot be removed, so
// SaveScenario's cleanup can go on to report or rethrow the first failure.
void Remove(const std::string& path) {
    std::error_code failed;
    std::filesystem::remove(stx::host_path(path), failed);
}

std::string ScenarioPropertiesText(const GScenario& scenario, bool savedGame) {
    std::ostringstream out;
    stx::write_exact_floats(out);
    // Written before the early return, so an editor scenario carries the object counter too.
    WriteIdBytes(out, "SetObjectIDCurrentIndex", scenario.IDCounters().nextObject);
    if (!savedGame) return out.str();
    out << "DisableCreation()\r\n";
    WriteIdBytes(out, "SetFormationIDCurrentIndex", scenario.IDCounters().nextFormation);
    for (uint32_t p = 0; p < PlayerCount; ++p)
        for (uint32_t r = 0; r < PlayerResourceCount; ++r)
            out << "Player[" << p << "].Resource[" << (r + 1) << "]=" << scenario.Player(p)->resources[r]
                << "\r\n";
    const ScenarioMaps& maps = scenario.Maps();
    // Declared once and reassigned for each map; the first map, k = 0, is MapList[1].
    out << "var M\r\n";
    for (size_t k = 0; k < maps.Count(); ++k) {
        out << "M=MapList[" << (k + 1) << "]\r\n";
        WriteFlares(out, maps.At(k)->MinimapMarks());
    }
    {
        LuaStackGuard guard(scenario.MainState());
        WriteSavedValues(out, scenario.MainState());
    }
    return out.str();
}

std::string BattalionsText(const GScenario& scenario) {
    std::ostringstream out;
    stx::write_exact_floats(out);
    out << "var B;\r\nvar NEB=MapList[1].NewEmptyBattalion;\r\n";
    for (const auto& entry : scenario.BattalionIndex())
        entry.value->SaveScript(out);
    return out.str();
}

// Every member in order; false when the archive could not be created.
bool WriteArchive(stx::zip::archive_writer& archive, const GScenario& scenario,
                  const std::string& levelScriptText, bool savedGame) {
    {
        // A writer whose file could not be created opens no member.
        const std::string properties = ScenarioPropertiesText(scenario, savedGame);
        // This first member doubles as the test of whether the archive exists. The block ends its
        // handle before the next member is opened.
        const auto member = archive.open_member(ScenarioPropertiesMember);
        if (!member) return false;
        member->write(properties.data(), static_cast<uint32_t>(properties.size()));
    }
    const ScenarioMaps& maps = scenario.Maps();
    for (uint32_t i = 0; i < maps.Count(); ++i) {
        // The member is moved into WriteBinary, so this function no longer owns it afterwards.
        if (auto member = archive.open_member(MapBinMemberName(i)))
            maps.At(i)->WriteBinary(std::move(member));
        if (!savedGame) continue;
        const auto& sections = maps.At(i)->FogSections();
        // Fog numbering restarts at 0 for each map, so the member name needs both the map and the
        // section index.
        for (uint32_t j = 0; j < sections.size(); ++j)
            if (auto member = archive.open_member(FogMemberName(i, j))) sections[j]->WriteToStream(*member);
    }
    // A second pass over the maps, so the binaries and fog of all maps come before the first
    // settings member: with two maps, binary 0, binary 1, then the settings and cells of map 0.
    for (uint32_t i = 0; i < maps.Count(); ++i) {
        GAIMap& map = *maps.At(i);
        std::ostringstream properties;
        stx::write_exact_floats(properties);
        map.WriteSettingsScript(i, properties);
        archive.add_member(MapPropertiesMemberName(i), properties.str());
        // Each cell gets its own member, row by row, even when it holds no objects: 4 cells across
        // and 3 down give 12 members.
        for (uint32_t y = 0; y < map.CellsDown(); ++y)
            for (uint32_t x = 0; x < map.CellsAcross(); ++x) {
                std::ostringstream objects;
                stx::write_exact_floats(objects);
                map.WriteObjectScriptHeader(x, y, objects, savedGame);
                archive.add_member(MapObjectCellMemberName(i, x, y), objects.str());
            }
    }
    if (savedGame) {
        archive.add_member(ResumeStateMember, ResumeStateText(scenario));
        archive.add_member(BattalionsMember, BattalionsText(scenario));
    }
    archive.add_member(LevelScriptMember, levelScriptText);
    return true;
}

} // namespace

bool SaveScenario(const GScenario& scenario, const std::string& levelScriptText, bool savedGame,
                  const std::string& fileName) {
    Log("Saving Scenario \"" + fileName + "\"");
    // Appending to the full name keeps the temporary in the target's folder, so the final step can
    // be a plain rename: "a.twksav" is built as "a.twksav.saving".
    const std::string temporary = fileName + ".saving";
    bool written = false;
    try {
        // Declared inside the try block so that the writer is destroyed before a handler runs or
        // the file is renamed.
        stx::zip::archive_writer archive(temporary, false);
        written = WriteArchive(archive, scenario, levelScriptText, savedGame);
        if (written) PassSaveStep(SaveStep::MembersWritten);
        // close is not called after a failed write, and its own result decides whether the archive
        // counts as complete.
        written = written && archive.close();
    } catch (const stx::critical_exception& failure) {
        Log(std::string("Save failed: ") + failure.what());
    } catch (...) {
        // Reading a fog texture off the render thread: no half-written file stays behind.
        Remove(temporary);
        // PutSaveInPlace has not been reached here, so the previous save is untouched when the
        // caller sees the exception.
        throw;
    }
    if (written) PassSaveStep(SaveStep::ArchiveClosed);
    // A failed write skips PutSaveInPlace, and a failed PutSaveInPlace leaves the temporary
    // behind, so one removal serves both cases.
    if (!written || !PutSaveInPlace(temporary, fileName)) {
        Remove(temporary);
        Log("Save file access Failed");
        return false;
    }
    return true;
}
