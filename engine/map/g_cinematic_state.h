// GCinematicState: a map's camera track (keys placed in simulation steps of a quarter second) and its
// screen fade. Scripts set them; each step advances them; the render scene reads views and fade
// levels at the scene swap.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class LuaState;

struct GCameraKey {
    std::array<float, 3> position{0.0f, 0.0f, 0.0f};
    std::array<float, 3> direction{1.0f, 0.0f, 0.0f};
    float fieldOfView = 75.0f;
    float time = 0.0f; // the step at which the camera is at this key
};

// One camera view: where it stands, where it looks and its vertical field of view in degrees.
struct GCameraView {
    std::array<float, 3> position{0.0f, 0.0f, 0.0f};
    std::array<float, 3> direction{1.0f, 0.0f, 0.0f};
    float fieldOfView = 75.0f;
};

class GCameraTrack {
public:
    GCameraTrack();

    // The track becomes the one key; it holds there and forgets its trigger.
    void SetKey(const GCameraView& view);
    // The track becomes the one key and holds there; the trigger name stays.
    void HoldAt(const GCameraView& view);
    // From the last key to the new one; returns the move's seconds. An empty trigger enables none.
    float MoveTo(const GCameraView& view, float timeValue, const std::string& triggerName);
    // Replaces the track with the keys (three or more become an even-speed smooth path) and returns
    // its seconds. A positive time value is world units per second, a negative one minus a duration
    // in seconds; 0 keeps the earlier step count. No keys change nothing and give 0.
    float Build(const std::vector<GCameraKey>& keys, float timeValue);
    // Script keys through live map objects (position x, y, elevation + hover; the object's forward
    // vector; the field of view raised to at least 10); a key at exactly the previous key's position
    // is left out. The pairs form reads (object, field of view) from stack index 4 to `last` and
    // skips pairs without a live object; the table form reads {object, number, ...} at the stack
    // index and ends at the first entry that is no live object.
    static std::vector<GCameraKey> KeysFromPairs(LuaState& state, int last);
    static std::vector<GCameraKey> KeysFromTable(LuaState& state, int tableIndex);
    // Build with those keys; the track's seconds.
    float SetFromPairs(LuaState& state, int last, float timeValue);
    float SetFromTable(LuaState& state, int tableIndex, float timeValue);
    // The track holds its last key from now on; the trigger named for the move is not enabled.
    void StopMoving() { stepCount_ = 0; }
    // The move under way runs on, but enables no trigger when it ends.
    void ForgetTrigger() { triggerName_.clear(); }
    // One step; when the last step is reached the track holds its last key and the trigger name (if
    // any) goes to enableTrigger once.
    void Step(const std::function<void(const std::string&)>& enableTrigger);
    // The views at the current step and the next.
    void GetStepView(GCameraView& view0, GCameraView& view1) const;

    const std::vector<GCameraKey>& Keys() const { return keys_; }
    uint32_t CurrentStep() const { return currentStep_; }
    uint32_t StepCount() const { return stepCount_; }
    const std::string& TriggerName() const { return triggerName_; }
    bool Running() const { return stepCount_ > 0 && currentStep_ < stepCount_; }

private:
    GCameraView Sample(float time, size_t& cursor) const;
    void SetStepCount(float length, float timeValue);
    void BuildPath(const std::vector<GCameraKey>& keys, float timeValue);

    std::vector<GCameraKey> keys_;
    uint32_t currentStep_ = 0;
    uint32_t stepCount_ = 0;
    std::string triggerName_;
};

class GCinematicState {
public:
    GCameraTrack track;
    bool faded = false;
    std::array<float, 3> fadeColour{0.0f, 0.0f, 0.0f};
    int32_t fadeCounter = 0;
    // Above 0 a fade out of that many steps, below 0 a fade in of minus that many, 0 none.
    int32_t fadeDuration = 0;

    // One step: the track only in cinematic mode, the fade always.
    void Step(bool cinematicMode, const std::function<void(const std::string&)>& enableTrigger);
    // Cover levels (0 clear, 1 covered) at the current and the next step.
    void GetFadeLevels(float& level0, float& level1) const;
};
