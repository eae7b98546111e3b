// The unit and creature state a saved game's object lines leave out but the next steps read: the
// exact facing, the animation played and its place in its cycle, whether the creature's action came from an
// order, its step flags (a creature struck before its own step reads last step's), where its
// targets were last seen and its automatic-target pause; and of a corpse its exact facing, how far it
// is through dying, holding its pose and fading. Kept as lines of the resume-state member ("Unit=",
// "Creature=" and "Dead=" lines), each starting with the object's ID.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class GMapObjectBase;
class GScenario;

class GUnitResumeLines {
public:
    // Writes the object's lines; nothing for an object that is neither a unit nor a corpse.
    static void Write(std::ostream& out, const GMapObjectBase& object);
    // Reads the value of a "Unit" or "Creature" line into the records; false when it does not parse.
    bool Read(const std::string& key, const std::string& value);
    static bool IsKey(const std::string& key) { return key == "Unit" || key == "Creature" || key == "Dead"; }
    // Gives the recorded values to the scenario's objects of those IDs and kinds.
    void Apply(GScenario& scenario) const;

private:
    struct Action {
        float targetX = 0.0f;
        float targetY = 0.0f;
        int32_t targetLevel = -1;
    };
    struct UnitRecord {
        uint32_t id = 0;
        std::array<float, 3> forward{};
        std::array<float, 2> forward2d{};
        // Indices in the template's animation list; -1 for none.
        int32_t animation = -1;
        float animationPosition = 0.0f;
        int32_t animationLoop = 1;
        float animationSpeed = 1.0f;
        float animationEnd = 0.0f;
        int32_t prevAnimation = -1;
        float prevAnimationPosition = 0.0f;
    };
    struct CreatureRecord {
        uint32_t id = 0;
        // 0 or 1 each.
        uint32_t ordered = 0;
        uint32_t searched = 0;
        uint32_t mayRepath = 0;
        Action action;
        Action prevAction;
        uint32_t autoTargetPause = 0;
        std::array<float, 2> renderFacing{};
    };
    struct DeadRecord {
        uint32_t id = 0;
        std::array<float, 3> forward{};
        std::array<float, 3> upward{};
        int32_t mode = 0;
        int32_t deathPoseWaitCount = 0;
        float animationPosition = 0.0f;
        int32_t animationLoop = 1;
        float animationSpeed = 1.0f;
        float animationEnd = 0.0f;
        float transparency = 1.0f;
    };
    std::vector<UnitRecord> units_;
    std::vector<CreatureRecord> creatures_;
    std::vector<DeadRecord> dead_;
};
