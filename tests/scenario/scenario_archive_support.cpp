// Stand-ins for the Map and Player script classes, and a reader of ZIP archives in stored order.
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
std::map<std::string, GMapObjectBaseTemplate*> ScriptClassesDouble::templates;

namespace {

LuaValue Text(LuaState& state, const char* text) {
    return LuaValue::String(state.global->NewStringFromText(text));
}

GAIMap* MapOf(LuaState& state, int argument) {
    auto* scenario = dynamic_cast<GScenario*>(engine_core->scenario.get());
    const LuaTable* table = state.ToTable(argument);
    if (!scenario || !table) return nullptr;
    const LuaValue index = table->Get(Text(state, "Index"));
    const auto i = static_cast<size_t>(index.AsNumber());
    return i < scenario->maps.size() ? scenario->maps[i].get() : nullptr;
}

// NewObjectFromSave(M, b0, b1, b2, b3, x, y, level, hover, spin, lean, leanDirection, template[, player])
int NewObjectFromSave(LuaState* state) {
    GAIMap* map = MapOf(*state, 1);
    const auto found = ScriptClassesDouble::templates.find(state->ToString(13));
    if (!map || found == ScriptClassesDouble::templates.end()) state->RaiseError("no such map or template");
    uint32_t id = 0;
    for (int byte = 0; byte < 4; ++byte)
        id |= static_cast<uint32_t>(state->ToNumber(2 + byte)) << (8 * byte);
    const int32_t player = state->FrameCount() >= 14 ? static_cast<int32_t>(state->ToNumber(14)) : 0;
    GMapObjectBase* object =
        map->NewObject(*state, found->second, id,
                       {state->ToNumber(6), state->ToNumber(7), static_cast<int32_t>(state->ToNumber(8))},
                       state->ToNumber(9), {1, 0, 0}, {0, 0, 1}, player);
    if (object && (state->ToNumber(10) != 0 || state->ToNumber(11) != 0))
        object->SetOrientation(state->ToNumber(10), state->ToNumber(11), state->ToNumber(12));
    state->Push(LuaValue{});
    return 1;
}

// AddMinimapFlare(M, name, player, x, y, size, red, green, blue, texture)
int AddMinimapFlare(LuaState* state) {
    GAIMap* map = MapOf(*state, 1);
    if (!map) state->RaiseError("no such map");
    GMinimapFlare flare;
    flare.player = static_cast<int32_t>(state->ToNumber(3));
    flare.x = state->ToNumber(4);
    flare.y = state->ToNumber(5);
    flare.size = state->ToNumber(6);
    flare.red = state->ToNumber(7);
    flare.green = state->ToNumber(8);
    flare.blue = state->ToNumber(9);
    map->SetMinimapFlare(state->ToString(2), std::move(flare));
    return 0;
}

int Ignore(LuaState*) {
    return 0;
}

} // namespace

ScriptClassesDouble::ScriptClassesDouble(LuaState& state) : state_(state) {
    SetScenarioMapScripting(this);
}

ScriptClassesDouble::~ScriptClassesDouble() {
    SetScenarioMapScripting(nullptr);
    templates.clear();
}

void ScriptClassesDouble::PushMapTable(LuaState& state, GAIMap& map) {
    state.PushNewTable();
    LuaTable& table = *state.ToTable(-1);
    table.Set(Text(state, "Index"), LuaValue::Number(static_cast<float>(map.Index())));
    const std::array<std::pair<const char*, LuaCFunction>, 5> methods = {{
        {"NewObjectFromSave", &NewObjectFromSave},
        {"NewDeadObjectFromSave", &NewObjectFromSave},
        {"AddMinimapFlare", &AddMinimapFlare},
        {"SetViewTargetBounds", &Ignore},
        {"NewEmptyBattalion", &Ignore},
    }};
    for (const auto& [name, function] : methods) {
        state.PushCFunction(function);
        table.Set(Text(state, name), state.ValueAt(-1));
        state.SetTopIndex(-2);
    }
}

void ScriptClassesDouble::PublishMapList(LuaState& state, GScenario& scenario) {
    LuaTable& list = state.global->NewTable();
    state.Globals().Set(Text(state, "MapList"), LuaValue::Table(list.index));
    for (size_t i = 0; i < scenario.maps.size(); ++i) {
        PushMapTable(state, *scenario.maps[i]);
        list.SetInt(static_cast<int32_t>(i + 1), state.ValueAt(-1));
        state.SetTopIndex(-2);
    }
}

void ScriptClassesDouble::SetMapGlobal(LuaState& state, const char* globalName, GAIMap* map) {
    if (!map) {
        state.Globals().Set(Text(state, globalName), LuaValue{});
        return;
    }
    PushMapTable(state, *map);
    state.Globals().Set(Text(state, globalName), state.ValueAt(-1));
    state.SetTopIndex(-2);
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
