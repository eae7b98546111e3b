// The map-object tests with the engine's shared members: LuaSetUp_MapObjectBase in the fixture's
// state, an "SMObject" class over the shared tables (the class the argument readers accept), a
// template class over the template table, and a world that records queued sounds and hands out
// stand-in players.
#pragma once

#include "objects_test_support.h"

#include "bindings/script_binding_helpers.h"
#include "objects/map_object_script_members.h"

#include <gmock/gmock.h>

#include <array>
#include <string>
#include <vector>

namespace objects_test {

struct QueuedSound {
    GSoundEffect* effect;
    bool voice;
    float x, y, z;
};

class RecordingWorld : public GMapObjectScriptWorld {
public:
    using GMapObjectScriptWorld::GMapObjectScriptWorld;
    void QueueSound(GSoundEffect* effect, bool voice, float x, float y, float z) override {
        sounds.push_back({effect, voice, x, y, z});
    }
    bool ScenarioLoaded() override { return true; }
    // Stand-in players: only their addresses cross into scripts.
    GPlayer* Player(uint32_t slot) override {
        return slot < 9 ? reinterpret_cast<GPlayer*>(&players[slot]) : nullptr;
    }
    uint32_t PlayerSlot(const GPlayer& player) override {
        return static_cast<uint32_t>(reinterpret_cast<const int*>(&player) - players.data());
    }
    std::vector<QueuedSound> sounds;
    std::array<int, 9> players{};
};

// A template whose objects are of a chosen kind, filed like the test objects.
class KindTemplate : public TestTemplate {
public:
    KindTemplate(const std::string& name, GObjectKind templateKind, GObjectKind objectKind)
        : TestTemplate(name, templateKind), objectKind(objectKind) {}
    GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                 const GVector3& forward, const GVector3& up, int32_t) override {
        return new TestObject(map, *this, id, location, hover, forward, up, objectKind);
    }
    GObjectKind objectKind;
};

class MapObjectScript : public ObjectsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes a global of the script value of an object or a template.
    void Bind(const char* name, GMapObjectBase& object);
    void BindTemplate(const char* name, GMapObjectBaseTemplate& objectTemplate);
    // Runs the text expecting a script error; the error's text, or "(no error)".
    std::string Error(const std::string& text);
    // Evaluates an expression into the global `result`: strings as they are, numbers in "%g" form,
    // nil, true and false by name, any other value as its type name in angle brackets.
    std::string Eval(const std::string& expression);

    RecordingWorld recording{&index, &registry};
};

} // namespace objects_test
