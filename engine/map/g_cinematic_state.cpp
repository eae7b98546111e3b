// Camera tracks: keys timed in steps, smooth paths through three or more keys, and the fade.
#include "map/g_cinematic_state.h"

#include "base/engine_log.h"
#include "map/rotation_from_to.h"
#include "stx/number_cast.h"

#include <algorithm>
#include <cmath>

namespace {

using Vec = std::array<float, 3>;

// Step counts become seconds through this factor: 20 steps are reported by Build as 5 seconds.
constexpr float secondsPerStep = 0.25f;
// A path gets one key per this many world units of each segment, or fewer when that would make more
// than maxPathKeys keys.
constexpr float pieceLength = 8.0f;
constexpr float maxPathKeys = 65536.0f;

Vec Lerp(const Vec& a, const Vec& b, float t) {
    return {a[0] * (1.0f - t) + b[0] * t, a[1] * (1.0f - t) + b[1] * t, a[2] * (1.0f - t) + b[2] * t};
}

float Distance(const Vec& a, const Vec& b) {
    const float x = b[0] - a[0], y = b[1] - a[1], z = b[2] - a[2];
    return std::sqrt(x * x + y * y + z * z);
}

// A vector of zero or NaN length comes back unchanged, which avoids dividing by zero.
Vec Normalised(const Vec& a) {
    const float length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    if (!(length > 0.0f)) return a;
    return {a[0] / length, a[1] / length, a[2] / length};
}

// Catmull-Rom through p0..p3 at t, between p1 and p2.
Vec CatmullRom(const Vec& p0, const Vec& p1, const Vec& p2, const Vec& p3, float t) {
    const float t2 = t * t, t3 = t2 * t;
    // Hermite weights, with half the difference of a point's neighbours as its tangent. At t = 0
    // just h1 is 1, giving p1; at t = 1 just h3 is 1, giving p2, so neighbouring segments meet.
    const float h1 = 2 * t3 - 3 * t2 + 1, h2 = t3 - 2 * t2 + t, h3 = -2 * t3 + 3 * t2, h4 = t3 - t2;
    Vec out{};
    for (size_t i = 0; i < 3; ++i)
        out[i] = h1 * p1[i] + h2 * (p2[i] - p0[i]) / 2 + h3 * p2[i] + h4 * (p3[i] - p1[i]) / 2;
    return out;
}

// Halfway between two directions; exactly opposite ones look sideways, level, to the right of a.
Vec MidDirection(const Vec& a, const Vec& b) {
    // Opposite directions have no single plane to turn in, so one is picked: (1, 0, 0) against
    // (-1, 0, 0) gives (0, -1, 0). A vertical pair is excluded because its sideways vector would
    // be zero.
    if (a[0] + b[0] == 0.0f && a[1] + b[1] == 0.0f && a[2] + b[2] == 0.0f && (a[0] != 0.0f || a[1] != 0.0f))
        return Normalised({a[1], -a[0], 0.0f});
    return RotationFromTo(a, b, 0.5f);
}

GCameraKey KeyOf(const GCameraView& view) {
    return {view.position, view.direction, view.fieldOfView, 0.0f};
}

GCameraView ViewOf(const GCameraKey& key) {
    return {key.position, key.direction, key.fieldOfView};
}

} // namespace

// Starting with one key gives keys_.back() something to read before a view is set.
GCameraTrack::GCameraTrack() {
    keys_.push_back({{0.0f, 0.0f, 100.0f}, {0.57735026f, 0.57735026f, -0.57735026f}, 75.0f, 0.0f});
}

void GCameraTrack::SetKey(const GCameraView& view) {
    HoldAt(view);
    triggerName_.clear();
}

// Zero steps mark the track as idle, so Step returns early and GetStepView shows this view.
void GCameraTrack::HoldAt(const GCameraView& view) {
    keys_.assign(1, KeyOf(view));
    currentStep_ = stepCount_ = 0;
}

float GCameraTrack::MoveTo(const GCameraView& view, float timeValue, const std::string& triggerName) {
    // The move starts at the last key, which during an unfinished move is that move's destination,
    // not the point reached so far. Build clears the trigger name, so the new one is stored
    // afterwards.
    const float seconds = Build({KeyOf(ViewOf(keys_.back())), KeyOf(view)}, timeValue);
    triggerName_ = triggerName;
    return seconds;
}

// A time value of 0 (or NaN) keeps the step count; counts saturate instead of overflowing.
void GCameraTrack::SetStepCount(float length, float timeValue) {
    // A positive value is a speed in units per second, a negative one a duration in seconds. For a
    // length of 100, both 20 and -5 give 20.5, cut to 20 steps.
    if (timeValue > 0.0f)
        stepCount_ = stx::saturate_cast<uint32_t>(length / (timeValue * secondsPerStep) + 0.5f);
    else if (timeValue < 0.0f)
        stepCount_ = stx::saturate_cast<uint32_t>(0.5f - timeValue / secondsPerStep);
}

float GCameraTrack::Build(const std::vector<GCameraKey>& keys, float timeValue) {
    // An empty list leaves the current track running and reports 0 seconds.
    if (keys.empty()) return 0.0f;
    triggerName_.clear();
    currentStep_ = 0;
    if (keys.size() == 1) {
        keys_ = keys;
        stepCount_ = 0;
    } else if (keys.size() == 2) {
        keys_ = keys;
        SetStepCount(Distance(keys[0].position, keys[1].position), timeValue);
        keys_[0].time = 0.0f;
        // Key times are counted in steps, so the last key falls exactly on the final step.
        keys_[1].time = static_cast<float>(stepCount_);
    } else {
        BuildPath(keys, timeValue);
    }
    return static_cast<float>(stepCount_) * secondsPerStep;
}

void GCameraTrack::BuildPath(const std::vector<GCameraKey>& keys, float timeValue) {
    const size_t n = keys.size();
    // The curve runs through the first key, the midpoint of each neighbouring pair and the last
    // key, so inner keys shape it without being control points. Positions 0, 100 and 200 on a line
    // give controls 0, 50, 150 and 200.
    std::vector<GCameraKey> controls{keys[0]};
    for (size_t i = 1; i < n; ++i) {
        const GCameraKey& a = keys[i - 1];
        const GCameraKey& b = keys[i];
        controls.push_back({Lerp(a.position, b.position, 0.5f), MidDirection(a.direction, b.direction),
                            (a.fieldOfView + b.fieldOfView) / 2.0f, 0.0f});
    }
    controls.push_back(keys[n - 1]);

    float span = 0.0f;
    for (size_t j = 0; j < n; ++j)
        span += Distance(controls[j].position, controls[j + 1].position);
    const float piece = std::max(pieceLength, span / maxPathKeys);
    if (piece > pieceLength && engine_log_store.exists())
        engine_log << "Camera track: " << span << " units long, given one key per " << piece << " units"
                   << std::endl;

    keys_.assign(1, controls[0]);
    keys_[0].time = 0.0f;
    for (size_t j = 0; j < n; ++j) {
        // At both ends the missing neighbour is replaced by the end control itself, which keeps
        // the indices within 0 to n.
        const GCameraKey& p0 = controls[j == 0 ? 0 : j - 1];
        const GCameraKey& p1 = controls[j];
        const GCameraKey& p2 = controls[j + 1];
        const GCameraKey& p3 = controls[std::min(j + 2, n)];
        const uint32_t pieces =
            stx::saturate_cast<uint32_t>(std::ceil(Distance(p1.position, p2.position) / piece));
        // Keys go strictly inside the segment: 20 units make 3 pieces and keys at t = 1/3 and 2/3,
        // while 8 units or fewer add none.
        for (uint32_t k = 1; k < pieces; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(pieces);
            GCameraKey key;
            key.position = CatmullRom(p0.position, p1.position, p2.position, p3.position, t);
            // Blending unit vectors doesn't preserve their length, hence the normalising.
            key.direction = Normalised(CatmullRom(p0.direction, p1.direction, p2.direction, p3.direction, t));
            key.fieldOfView = p1.fieldOfView * (1.0f - t) + p2.fieldOfView * t;
            // Until the rescaling below, time holds the distance travelled from the first key.
            key.time = keys_.back().time + Distance(keys_.back().position, key.position);
            keys_.push_back(key);
        }
    }
    const float length = keys_.back().time;
    // Every point within one piece of the start: nothing to travel, so the camera holds still.
    if (!(length > 0.0f)) {
        stepCount_ = 0;
        return;
    }
    SetStepCount(length, timeValue);
    // Distance becomes steps in proportion, which keeps the speed even: with length 200 and 40
    // steps, a key at 50 gets time 10.
    for (GCameraKey& key : keys_)
        key.time = key.time / length * static_cast<float>(stepCount_);
}

void GCameraTrack::Step(const std::function<void(const std::string&)>& enableTrigger) {
    if (stepCount_ == 0) return;
    // With 3 steps, two calls return here and the third ends the move and fires the trigger. The
    // keys stay, so the view rests on the last one.
    if (++currentStep_ < stepCount_) return;
    stepCount_ = 0;
    if (!triggerName_.empty() && enableTrigger) enableTrigger(triggerName_);
    triggerName_.clear();
}

// The cursor must start at 1 and moves forward only, so calls sharing it need times that don't
// decrease. The half-open test implies b.time > a.time, so the division is never by zero; a time
// at or past the end gives the last key.
GCameraView GCameraTrack::Sample(float time, size_t& cursor) const {
    for (; cursor < keys_.size(); ++cursor) {
        const GCameraKey& a = keys_[cursor - 1];
        const GCameraKey& b = keys_[cursor];
        if (a.time <= time && time < b.time) {
            const float s = (time - a.time) / (b.time - a.time);
            return {Lerp(a.position, b.position, s), RotationFromTo(a.direction, b.direction, s),
                    a.fieldOfView * (1.0f - s) + b.fieldOfView * s};
        }
    }
    return ViewOf(keys_.back());
}

void GCameraTrack::GetStepView(GCameraView& view0, GCameraView& view1) const {
    if (stepCount_ == 0 || currentStep_ >= stepCount_ || keys_.size() == 1) {
        view0 = view1 = ViewOf(keys_.back());
        return;
    }
    // The two views are the start and end of the current step. The second sample is later, so it
    // can continue from the first one's cursor.
    size_t cursor = 1;
    view0 = Sample(static_cast<float>(currentStep_), cursor);
    view1 = Sample(static_cast<float>(currentStep_ + 1), cursor);
}

void GCinematicState::Step(bool cinematicMode, const std::function<void(const std::string&)>& enableTrigger) {
    // The track advances in cinematic mode only, while the fade below counts on regardless.
    if (cinematicMode) track.Step(enableTrigger);
    // The sign of fadeDuration picks the direction: positive rises to level 1 and sets faded,
    // negative falls to 0, and zero means no fade is running.
    if (fadeDuration > 0) {
        if (++fadeCounter >= fadeDuration) {
            faded = true;
            fadeDuration = 0;
        }
    } else if (fadeDuration < 0) {
        if (++fadeCounter >= -fadeDuration) fadeDuration = 0;
    }
}

void GCinematicState::GetFadeLevels(float& level0, float& level1) const {
    const float c = static_cast<float>(fadeCounter);
    const float d = static_cast<float>(fadeDuration);
    // These zeros stand when no fade is running; faded is not consulted here.
    level0 = level1 = 0.0f;
    if (fadeDuration > 0 && fadeCounter >= fadeDuration) {
        level0 = level1 = 1.0f;
    } else if (fadeDuration > 0) {
        // Levels at the start and end of the current step: duration 4 at counter 1 gives 0.25 and
        // 0.5, and duration -4 gives 0.75 and 0.5.
        level0 = c / d;
        level1 = (c + 1.0f) / d;
    } else if (fadeDuration < 0 && fadeCounter < -fadeDuration) {
        level0 = 1.0f - c / -d;
        level1 = 1.0f - (c + 1.0f) / -d;
    }
}
