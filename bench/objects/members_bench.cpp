// Script member reads: 1,000,000 reads of a map object's Hover from a script (the class's get
// handler: the object resolved by ID, the member found in the shared table by the key's hash) beside
// 1,000,000 reads of a plain table's field in the same run and the same loop shape.
#include "bindings/script_class_tags.h"
#include "bindings/script_world.h"
#include "map/g_ai_map.h"
#include "map/g_ai_map_script.h"
#include "map/g_map_cell.h"
#include "objects/g_map_object_base.h"
#include "objects/g_object_id_index.h"
#include "objects/g_template_registry.h"
#include "objects/map_object_script_members.h"
#include "objects/map_object_script_world.h"
#include "objects/script_class_handlers.h"
#include "script/global_state.h"
#include "script/state.h"
#include "support/bench_engine.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Runs one generated script loop over two expressions and prints the time per read of each and
// their quotient. main first builds what an object read needs: a script world holding the ID
// index, and a registered class whose handlers go by smObjectClass. The tag of that class must be
// stored before the object is pushed, because PushToScript pairs it with the object's ID. At the
// end the map goes first, then the earlier script world is put back and the state closed.
constexpr int reads = 1000000;
constexpr int runs = 5;

class BenchObject : public GMapObjectBase {
public:
    using GMapObjectBase::GMapObjectBase;
    // Linking, unlinking and marking must all name the same list of the cell, since an object is
    // taken out of the list it was put in.
    void LinkToCell(GMapCell& cell) override { cell.Link(cell.markers, *this); }
    void UnlinkFromCell(GMapCell& cell) override { cell.Unlink(cell.markers, *this); }
    void MarkCellChanged(GMapCell& cell) override { cell.Mark(cell.markers); }
    bool Update(uint32_t, GObjectStepPhase, uint32_t&) override { return false; }
    // The script value holds the class tag and the ID, not a pointer. The tag is read at the call,
    // so a later change of it does not reach values already pushed.
    void PushToScript(LuaState& state) override { state.Push(LuaValue{ScriptClassTags.smObject, ID}); }
    void SetRenderPosition(float, float, float) override {}
};

class BenchTemplate : public GMapObjectBaseTemplate {
public:
    explicit BenchTemplate(const std::string& name) : GMapObjectBaseTemplate(GObjectKind::Plain, name) {}
    GTemplateTypeBits GetTypeBits() const override { return 0x1; }
    GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                 const GVector3& forward, const GVector3& up, int32_t) override {
        return new BenchObject(GObjectKind::Plain, map, *this, id, location.x, location.y, location.walkLevel,
                               hover, forward, up);
    }
};

const LuaMapObjectClass smObjectClass{"SMObject", "SMObject", &MapObjectMemberTable(),
                                      &MapObjectTemplateMemberTable(), nullptr};
int ObjectGet(LuaState* state) {
    return LuaMapObjectClassGet(*state, smObjectClass);
}
int ObjectSet(LuaState* state) {
    return LuaMapObjectClassSet(*state, smObjectClass);
}

// Seconds of the fastest of the runs of the loop reading `expression`.
double TimeLoop(LuaState& state, const char* expression) {
    // For obj.Hover the body is "sum = sum + obj.Hover", run for i = 1 to 1000000. Only the
    // expression differs between two measurements, so both carry the same cost of loop and
    // addition.
    const std::string text = std::string("local sum = 0\nfor i = 1, ") + std::to_string(reads) +
                             " do\nsum = sum + " + expression + "\nend";
    // Starts above any real run time, so the first run replaces it.
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        if (state.DoString(text.c_str(), "bench") != 0) {
            std::fprintf(stderr, "the loop over %s failed\n", expression);
            // Zero marks a failure: main then prints a ratio of 0 and does not divide by a failed
            // plain loop.
            return 0.0;
        }
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main() {
    test::ScopedTempFolder folder;
    BenchEngine engine;
    LuaState state;
    state.Open();
    LuaEngineMainState = &state;
    GObjectIDIndex index;
    GTemplateRegistry registry;
    auto world = std::make_shared<GMapObjectScriptWorld>(&index, &registry);
    // The world was given the addresses of two locals of main, so the earlier one is kept here and
    // put back before they go out of scope.
    const std::shared_ptr<ScriptWorld> saved = script_world.exchange(world);
    LuaSetUp_Map(state);
    LuaSetUp_MapObjectBase(state);
    LuaUserType& type = state.global->UserTypes().Register("SMObject");
    type.get = ObjectGet;
    type.set = ObjectSet;
    // The index is known only once the type is registered; index 3, for example, would give
    // LuaTagFirstClass + 3.
    ScriptClassTags.smObject = LuaTagFirstClass + type.index;

    BenchTemplate objectTemplate("bench");
    GMapContext context;
    context.objectIndex = &index;
    context.view = {1000.0f, 300.0f, 3000.0f, 45.0f, 35.0f, 50.0f, 2000.0f};
    {
        GAIMap map(context, 0, "Bench", 32, 32);
        GMapObjectBase* object =
            map.NewObject(state, &objectTemplate, 1, {100, 100, 0}, 2.0f, {1, 0, 0}, {0, 0, 1}, 0);
        object->PushToScript(state);
        // The pushed value is read from the top of the stack, stored as the global obj, and then
        // dropped by the next line.
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText("obj")), state.ValueAt(-1));
        state.SetTopIndex(-2);
        // Script assignments reach only globals that exist.
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText("plain")),
                            LuaValue::Boolean(false));
        if (state.DoString("plain = {Hover = 2}", "bench") != 0) return 1;

        const double member = TimeLoop(state, "obj.Hover");
        const double plain = TimeLoop(state, "plain.Hover");
        const double ratio = plain > 0 ? member / plain : 0.0;
        // Seconds times 1e9 over the reads gives nanoseconds: 0.05 s for 1,000,000 reads prints as
        // 50.0. The loop's own cost is in both figures, which draws the ratio towards 1.
        std::printf("obj.Hover %.1f ns per read, plain table field %.1f ns per read: ratio %.2f (target: at "
                    "most 3)\n",
                    member * 1e9 / reads, plain * 1e9 / reads, ratio);
    }
    script_world.exchange(saved);
    state.Close();
    LuaEngineMainState = nullptr;
    return 0;
}
