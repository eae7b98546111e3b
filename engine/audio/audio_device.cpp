// Audio set-up and take-down, the capability file and the 3-D listener with its caches.
#include "audio/audio_device.h"

#include "audio/sound_effect_manager.h"
#include "base/best_effort_file.h"
#include "base/engine_log.h"

#include <cmath>
#include <limits>

// Opens the DirectSound device, its primary buffer and the 3-D listener into one shared state
// object, and releases them in the opposite order. Set-up stores the settings first, then makes
// the three objects in turn, and goes through AudioTakeDown when one of them cannot be made.
// Listener changes take two paths: a whole record replaces everything at once, while position and
// orientation are first compared with cached values, so a camera that stands still costs no
// DirectSound call. Without a listener the state and caches are still updated and only the
// DirectSound call is left out.
constinit EngineGlobal<AudioState> audio_state;

AudioState& Audio() {
    return *audio_state;
}

namespace {

// Takes the pointer by reference so that the caller's copy becomes null; releasing the same member
// a second time then does nothing.
template <class T> void ReleaseInto(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// The listener came from the primary buffer and the buffer from the device, so they are released
// in the reverse of that order.
void ReleaseDevice(AudioState& audio) {
    ReleaseInto(audio.listener);
    ReleaseInto(audio.primaryBuffer);
    ReleaseInto(audio.device);
}

// Places the listener at rest at the origin, looking along +z with +y up; only the two factors
// vary between calls.
DS3DLISTENER ListenerRecord(float distanceFactor, float rollOffFactor) {
    DS3DLISTENER record{};
    // DirectSound checks dwSize to recognise the structure and rejects a record where it is not
    // set.
    record.dwSize = sizeof record;
    record.vPosition = {0, 0, 0};
    record.vVelocity = {0, 0, 0};
    record.vOrientFront = {0, 0, 1};
    record.vOrientTop = {0, 1, 0};
    record.flDistanceFactor = distanceFactor;
    record.flRolloffFactor = rollOffFactor;
    record.flDopplerFactor = 1.0f;
    return record;
}

// A NaN differs from everything, itself included, so it always counts as a change.
template <size_t N> bool SameAsCache(const std::array<float, N>& cache, const std::array<float, N>& value) {
    // The comparison is exact, with no tolerance, but 0.0 and -0.0 count as equal.
    for (size_t i = 0; i < N; ++i)
        if (!(cache[i] == value[i])) return false;
    return true;
}

void ApplyListenerRecord(AudioState& audio) {
    // DS3D_IMMEDIATE makes the change take effect now instead of waiting for a commit of deferred
    // settings.
    if (audio.listener) audio.listener->SetAllParameters(&audio.listenerRecord, DS3D_IMMEDIATE);
}

} // namespace

// Releases only this object's own pointers and leaves the sound effects alone. After AudioTakeDown
// the pointers are null and nothing happens here.
AudioState::~AudioState() {
    ReleaseDevice(*this);
}

bool AudioSetUp(HWND window, int32_t maxEffectPlays, float distanceFactor, float minDistance,
                float maxDistance, float rollOffFactor) {
    AudioState& audio = Audio();
    audio.cachedPosition = {0, 0, 0};
    audio.cachedOrientation = {1, 0, 0, 0, 0, 1};
    audio.distanceFactor = distanceFactor;
    audio.minDistance = minDistance;
    audio.maxDistance = maxDistance;
    audio.maxEffectPlays = maxEffectPlays;

    // The null device identifier selects the default playback device.
    if (FAILED(DirectSoundCreate8(nullptr, &audio.device, nullptr))) {
        engine_log << "Audio Error DirectSoundCreate8 failed" << std::endl;
        // This can run before GSoundEffectManager::Init was ever called, so DestroyAll has to cope
        // with that.
        AudioTakeDown();
        return false;
    }
    // Written before the primary buffer is requested, so the file exists for diagnosis even when a
    // later step fails.
    AudioWriteCaps();
    // Unlike the other steps, a failure here is only logged and set-up carries on.
    if (FAILED(audio.device->SetCooperativeLevel(window, DSSCL_PRIORITY)))
        engine_log << "Audio Error SetCooperativeLevel failed" << std::endl;

    DSBUFFERDESC primary{};
    primary.dwSize = sizeof primary;
    // The listener interface can only be queried from a primary buffer made with DSBCAPS_CTRL3D.
    // The size and format fields stay zero, as DirectSound demands for a primary buffer.
    primary.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    if (FAILED(audio.device->CreateSoundBuffer(&primary, &audio.primaryBuffer, nullptr))) {
        engine_log << "Audio Error Could not get Primary Buffer" << std::endl;
        AudioTakeDown();
        return false;
    }
    void* listener = nullptr;
    if (FAILED(audio.primaryBuffer->QueryInterface(IID_IDirectSound3DListener, &listener))) {
        engine_log << "Audio Error Could not create 3D Listener" << std::endl;
        AudioTakeDown();
        return false;
    }
    // QueryInterface has already added a reference, which this member now owns and ReleaseDevice
    // gives back.
    audio.listener = static_cast<IDirectSound3DListener*>(listener);
    audio.listenerRecord = ListenerRecord(distanceFactor, rollOffFactor);
    ApplyListenerRecord(audio);
    GSoundEffectManager::Init();
    return true;
}

// The effects are destroyed while the device still exists. Afterwards the listener pointer is
// null, so later position and orientation calls only update the caches.
void AudioTakeDown() {
    GSoundEffectManager::DestroyAll();
    ReleaseDevice(Audio());
}

void AudioWriteCaps() {
    AudioState& audio = Audio();
    // Cleared first, so without a device each flag is written as "No" and each counter as 0.
    audio.capabilities = {};
    audio.capabilities.dwSize = sizeof audio.capabilities;
    if (audio.device) audio.device->GetCaps(&audio.capabilities);
    const DSCAPS& caps = audio.capabilities;
    struct Flag {
        const char* name;
        DWORD bit;
    };
    // The names and bits are constants, so one static table serves all calls, whereas the counters
    // below copy current values and are rebuilt each time.
    static constexpr Flag flags[] = {
        {"DSCAPS_CERTIFIED", DSCAPS_CERTIFIED},
        {"DSCAPS_CONTINUOUSRATE", DSCAPS_CONTINUOUSRATE},
        {"DSCAPS_EMULDRIVER", DSCAPS_EMULDRIVER},
        {"DSCAPS_PRIMARY16BIT", DSCAPS_PRIMARY16BIT},
        {"DSCAPS_PRIMARY8BIT", DSCAPS_PRIMARY8BIT},
        {"DSCAPS_PRIMARYMONO", DSCAPS_PRIMARYMONO},
        {"DSCAPS_PRIMARYSTEREO", DSCAPS_PRIMARYSTEREO},
        {"DSCAPS_SECONDARY16BIT", DSCAPS_SECONDARY16BIT},
        {"DSCAPS_SECONDARY8BIT", DSCAPS_SECONDARY8BIT},
        {"DSCAPS_SECONDARYMONO", DSCAPS_SECONDARYMONO},
        {"DSCAPS_SECONDARYSTEREO", DSCAPS_SECONDARYSTEREO},
    };
    const std::pair<const char*, DWORD> counters[] = {
        {"MinSecondarySampleRate", caps.dwMinSecondarySampleRate},
        {"MaxSecondarySampleRate", caps.dwMaxSecondarySampleRate},
        {"PrimaryBuffers", caps.dwPrimaryBuffers},
        {"MaxHwMixingAllBuffers", caps.dwMaxHwMixingAllBuffers},
        {"MaxHwMixingStaticBuffers", caps.dwMaxHwMixingStaticBuffers},
        {"MaxHwMixingStreamingBuffers", caps.dwMaxHwMixingStreamingBuffers},
        {"FreeHwMixingAllBuffers", caps.dwFreeHwMixingAllBuffers},
        {"FreeHwMixingStaticBuffers", caps.dwFreeHwMixingStaticBuffers},
        {"FreeHwMixingStreamingBuffers", caps.dwFreeHwMixingStreamingBuffers},
        {"MaxHw3DAllBuffers", caps.dwMaxHw3DAllBuffers},
        {"MaxHw3DStaticBuffers", caps.dwMaxHw3DStaticBuffers},
        {"MaxHw3DStreamingBuffers", caps.dwMaxHw3DStreamingBuffers},
        {"FreeHw3DAllBuffers", caps.dwFreeHw3DAllBuffers},
        {"FreeHw3DStaticBuffers", caps.dwFreeHw3DStaticBuffers},
        {"FreeHw3DStreamingBuffers", caps.dwFreeHw3DStreamingBuffers},
        {"TotalHwMemBytes", caps.dwTotalHwMemBytes},
        {"FreeHwMemBytes", caps.dwFreeHwMemBytes},
        {"MaxContigFreeHwMemBytes", caps.dwMaxContigFreeHwMemBytes},
        {"UnlockTransferRateHwBuffers", caps.dwUnlockTransferRateHwBuffers},
        {"PlayCpuOverheadSwBuffers", caps.dwPlayCpuOverheadSwBuffers},
    };
    // A file that cannot be written must not stop set-up.
    WriteFileBestEffort("AudioCaps.txt", [&] {
        stx::lout file("AudioCaps.txt");
        // Each entry becomes one line of name, space and value, such as "DSCAPS_PRIMARYSTEREO
        // Yes"; the flags come before the counters.
        for (const Flag& flag : flags)
            file << flag.name << " " << ((caps.dwFlags & flag.bit) ? "Yes" : "No") << std::endl;
        for (const auto& [name, value] : counters)
            file << name << " " << value << std::endl;
    });
}

// The minimum and maximum distances are only stored, because the listener record has no fields for
// them; the distance and roll-off factors reach DirectSound at once.
void AudioApplyListenerSettings(float distanceFactor, float minDistance, float maxDistance,
                                float rollOffFactor) {
    AudioState& audio = Audio();
    audio.distanceFactor = distanceFactor;
    audio.minDistance = minDistance;
    audio.maxDistance = maxDistance;
    audio.listenerRecord = ListenerRecord(distanceFactor, rollOffFactor);
    ApplyListenerRecord(audio);
    // The listener now stands at the origin: forget where the camera was, so its next update is sent.
    constexpr float unknown = std::numeric_limits<float>::quiet_NaN();
    // If the camera stood at (100, 0, 50) and that value stayed cached, its next identical update
    // would be skipped and the listener would remain at the origin.
    audio.cachedPosition.fill(unknown);
    audio.cachedOrientation.fill(unknown);
}

// After (10, 0, 5) has been sent, the same three values return early, while (10, 0, 6) is stored
// and sent. A NaN coordinate never matches and is sent on each call.
void AudioSetListenerPosition(float x, float y, float z) {
    AudioState& audio = Audio();
    const std::array<float, 3> position{x, y, z};
    if (SameAsCache(audio.cachedPosition, position)) return;
    audio.cachedPosition = position;
    if (audio.listener) audio.listener->SetPosition(x, y, z, DS3D_IMMEDIATE);
}

// Front and top are compared as one set of six, so a change in a single component sends both
// vectors again.
void AudioSetListenerOrientation(float frontX, float frontY, float frontZ, float topX, float topY,
                                 float topZ) {
    AudioState& audio = Audio();
    const std::array<float, 6> orientation{frontX, frontY, frontZ, topX, topY, topZ};
    if (SameAsCache(audio.cachedOrientation, orientation)) return;
    audio.cachedOrientation = orientation;
    if (audio.listener)
        audio.listener->SetOrientation(frontX, frontY, frontZ, topX, topY, topZ, DS3D_IMMEDIATE);
}
