// Inside the virtual sound card: the state of each buffer and the one mixer that owns the clock.
#pragma once

#include "dsound/dsound_sample_bytes.h"
#include "dsound/dsound_types.h"
#include "dsound/dsound_virtual_device.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace dsound {

// One buffer's state; every field is guarded by the mixer's lock.
struct BufferState {
    bool primary = false;
    DWORD flags = 0;
    WAVEFORMATEX format{};
    // Shared by a buffer and its duplicates.
    std::shared_ptr<SampleBytes> samples;
    bool playing = false;
    bool looping = false;
    // Play position in sample frames with 32 fractional bits.
    uint64_t cursor = 0;
    LONG volume = 0;
    LONG pan = 0;
    DWORD frequency = 0;
    DS3DBUFFER parameters3D{};
    // The regions handed out by Lock, copied into the samples by Unlock: lockBytes bytes at the start
    // of a staging block taken from the mixer's spares for the lock.
    bool locked = false;
    DWORD lockOffset = 0;
    DWORD lockBytes = 0;
    SampleBytes lockStaging;

    uint32_t FrameCount() const { return static_cast<uint32_t>(samples->size() / format.nBlockAlign); }
};

class Mixer {
public:
    Mixer();

    std::mutex lock;
    VirtualDeviceFaults faults;
    DS3DLISTENER listener{};
    DS3DLISTENER deferredListener{};
    bool listenerDeferred = false;
    uint64_t listenerChanges = 0;

    void Register(BufferState* state);
    void Unregister(BufferState* state);
    void Reset(uint32_t rate, uint32_t ringFrames);
    // Caller holds the lock.
    void Advance(uint32_t frames);
    std::vector<float> Tail(uint32_t frames);
    uint32_t Rate() const { return rate_; }
    uint64_t Mixed() const { return mixed_; }
    uint32_t LiveCount() const { return static_cast<uint32_t>(voices_.size()); }
    uint32_t PlayingCount() const;
    // Staging for a lock of size bytes, and its return at the unlock: the blocks are kept for the next
    // locks, so streaming takes no fresh pages after its first fill. Caller holds the lock.
    SampleBytes TakeStaging(size_t size);
    void GiveBackStaging(SampleBytes staging);

private:
    void MixVoice(BufferState& voice, float* out, uint32_t frames);

    std::vector<BufferState*> voices_;
    uint32_t rate_ = 44100;
    std::vector<float> ring_ = std::vector<float>(2 * 88200);
    uint64_t mixed_ = 0;
    std::vector<float> block_;
    std::vector<SampleBytes> spareStaging_;
};

Mixer& TheMixer();
DS3DLISTENER DefaultListener();
DS3DBUFFER Default3DParameters();

} // namespace dsound
