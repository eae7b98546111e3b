// A stand-in for the Player script class, and a reader of ZIP archives in stored order.
#include "scenario_archive_support.h"

#include "core/engine_core_state.h"
#include "core/engine_globals.h"
#include "script/global_state.h"
#include "script/table.h"
#include "stx/host_path.h"
#include "stx/zip_writer.h"

#include <gtest/gtest.h>

#include <minizip/unzip.h>

#include <array>

namespace scenario_test {

std::vector<std::pair<uint32_t, bool>> FiledObject::created;

namespace {

LuaValue Text(LuaState& state, const char* text) {
    return LuaValue::String(state.global->NewStringFromText(text));
}

} // namespace

ScriptClassesDouble::ScriptClassesDouble(LuaState& state)
    : state_(state), previousRegistry_(ActiveTemplateRegistry()) {
    SetActiveTemplateRegistry(&registry_);
    // Each new table is reachable before the next is made, so no collection can take it.
    LuaTable& players = state.global->NewTable();
    state.Globals().Set(Text(state, "Player"), LuaValue::Table(players.index));
    for (int32_t p = 0; p < 9; ++p) {
        LuaTable& player = state.global->NewTable();
        players.SetInt(p, LuaValue::Table(player.index));
        player.Set(Text(state, "Resource"), LuaValue::Table(state.global->NewTable().index));
    }
}

ScriptClassesDouble::~ScriptClassesDouble() {
    SetActiveTemplateRegistry(previousRegistry_);
}

void ScriptClassesDouble::AddTemplate(GMapObjectBaseTemplate& objectTemplate) {
    // The caller owns the template; the registry only names it.
    registry_.AddTemplate(
        std::shared_ptr<GMapObjectBaseTemplate>(&objectTemplate, [](GMapObjectBaseTemplate*) {}));
}

void ScriptClassesDouble::ApplyResources(GScenario& scenario) {
    const LuaTable& players = *state_.global->Table(state_.Globals().Get(Text(state_, "Player")).payload);
    for (uint32_t p = 0; p < PlayerCount; ++p) {
        const LuaTable& player = *state_.global->Table(players.GetInt(static_cast<int32_t>(p)).payload);
        const LuaTable& resources = *state_.global->Table(player.Get(Text(state_, "Resource")).payload);
        for (uint32_t r = 0; r < PlayerResourceCount; ++r) {
            const LuaValue amount = resources.GetInt(static_cast<int32_t>(r + 1));
            if (amount.IsNumber()) scenario.players[p]->resources[r] = amount.AsNumber();
        }
    }
}

Members ArchiveMembers(const std::string& path) {
    Members members;
    unzFile archive = unzOpen64(stx::host_path(path).c_str());
    if (!archive) return members;
    for (int status = unzGoToFirstFile(archive); status == UNZ_OK; status = unzGoToNextFile(archive)) {
        unz_file_info64 info{};
        std::array<char, 512> name{};
        unzGetCurrentFileInfo64(archive, &info, name.data(), name.size(), nullptr, 0, nullptr, 0);
        std::string bytes(info.uncompressed_size, '\0');
        if (unzOpenCurrentFile(archive) == UNZ_OK) {
            if (!bytes.empty())
                unzReadCurrentFile(archive, bytes.data(), static_cast<unsigned>(bytes.size()));
            unzCloseCurrentFile(archive);
        }
        members.emplace_back(name.data(), std::move(bytes));
    }
    unzClose(archive);
    return members;
}

std::vector<std::string> MemberNames(const Members& members) {
    std::vector<std::string> names;
    for (const auto& member : members)
        names.push_back(member.first);
    return names;
}

std::string MapBinMember(const std::string& name, uint32_t width, uint32_t height) {
    std::string out;
    auto u32 = [&](uint32_t value) { out.append(reinterpret_cast<const char*>(&value), 4); };
    u32(static_cast<uint32_t>(name.size()));
    out += name;
    u32(width);
    u32(height);
    const uint32_t vertices = (width + 1) * (height + 1);
    for (uint32_t k = 0; k < vertices; ++k) {
        const auto elevation = static_cast<int16_t>(k);
        out.append(reinterpret_cast<const char*>(&elevation), 2);
    }
    out.append(size_t{vertices} * (16 + 12), '\0');
    return out;
}

void WriteZip(const std::string& path, const Members& members) {
    stx::zip::archive_writer archive(path, false);
    for (const auto& [name, bytes] : members)
        archive.add_member(name, bytes);
    ASSERT_TRUE(archive.close());
}

} // namespace scenario_test
