// The virtual sound card's mix: cursors that advance with each voice's rate, gains from decibels,
// inverse-distance 3-D attenuation and a simple pan, summed into the output ring.
#include "dsound/dsound_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dsound {

namespace {

// Mixes the playing buffers into a ring of stereo floats, driven by an explicit clock.
// AdvanceClock takes the mixer's lock and calls Mixer::Advance, which works in blocks of at most
// this many frames; for each block MixVoice settles a voice's step and gain once, and MixFrames
// adds its samples and moves its cursor. The running total mixed_ gives the ring position for
// writing and, in Tail, for reading back. Mixer's own methods do not lock, so the free functions
// take the lock around them; the mutex is not recursive, and none of them may be called with it
// held.
constexpr uint32_t MixBlockFrames = 1024;

// Both sides default to 0, so returning {} from Gain3D means silence.
struct StereoGain {
    float left = 0;
    float right = 0;
};

D3DVECTOR Minus(const D3DVECTOR& a, const D3DVECTOR& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float Dot(const D3DVECTOR& a, const D3DVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// The order of the arguments sets the sign: (0,1,0) x (0,0,1) gives (1,0,0), while swapping them
// gives (-1,0,0) and would exchange left and right.
D3DVECTOR Cross(const D3DVECTOR& a, const D3DVECTOR& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Pan from -1 (all left) to 1 (all right): the louder side keeps full gain.
StereoGain Panned(float gain, float pan) {
    // pan must lie within -1 to 1, or one side's gain turns negative. Gain 0.5 with pan 0.25 gives
    // left 0.375 and right 0.5.
    return {gain * (pan > 0 ? 1 - pan : 1.0f), gain * (pan < 0 ? 1 + pan : 1.0f)};
}

StereoGain Gain3D(const BufferState& voice, const DS3DLISTENER& listener) {
    const DS3DBUFFER& p = voice.parameters3D;
    const bool headRelative = p.dwMode == DS3DMODE_HEADRELATIVE;
    // A head-relative position is already an offset from the listener, so neither the listener's
    // position nor, below, its orientation is applied to it.
    const D3DVECTOR relative = headRelative ? p.vPosition : Minus(p.vPosition, listener.vPosition);
    float distance = std::sqrt(Dot(relative, relative));
    // A position that is not finite, or so large that its square overflows, mutes the voice; one
    // NaN added to the ring would spoil the sum of all the other voices.
    if (!std::isfinite(distance)) return {};
    // The lower bound keeps the divisor of the gain above zero even when the minimum distance is 0
    // or negative.
    const float minDistance = std::max(p.flMinDistance, 1e-6f);
    if (distance > p.flMaxDistance) {
        // With the flag the voice is silent beyond the maximum distance; without it the
        // attenuation stops growing there.
        if (voice.flags & DSBCAPS_MUTE3DATMAXDISTANCE) return {};
        distance = p.flMaxDistance;
    }
    // A negative rolloff counts as 0, which means no attenuation; otherwise the divisor below
    // could reach zero. With minimum 1, rolloff 1 and distance 4 the gain is 1 / (1 + 3) = 0.25.
    const float rolloff = std::max(listener.flRolloffFactor, 0.0f);
    const float gain =
        distance <= minDistance ? 1.0f : minDistance / (minDistance + rolloff * (distance - minDistance));
    // The listener's right hand in the platform's left-handed frame: top x front.
    const D3DVECTOR front = headRelative ? D3DVECTOR{0, 0, 1} : listener.vOrientFront;
    const D3DVECTOR top = headRelative ? D3DVECTOR{0, 1, 0} : listener.vOrientTop;
    const D3DVECTOR right = Cross(top, front);
    const float rightLength = std::sqrt(Dot(right, right));
    // Pan stays centred when the source sits on the listener or when top and front are parallel,
    // as neither case gives a direction to divide by. Otherwise it is the cosine of the angle to
    // the right hand: offset (3,0,4) at distance 5 gives 0.6.
    float pan = 0;
    if (distance > 0 && rightLength > 0)
        pan = std::clamp(Dot(relative, right) / (distance * rightLength), -1.0f, 1.0f);
    if (!std::isfinite(gain) || !std::isfinite(pan)) return {};
    return Panned(gain, pan);
}

// A voice placed in 3-D takes its left and right balance from its position, and its pan setting is
// ignored; volume scales both kinds.
StereoGain VoiceGain(const BufferState& voice, const DS3DLISTENER& listener) {
    const float volume = GainFromVolume(voice.volume);
    if ((voice.flags & DSBCAPS_CTRL3D) && voice.parameters3D.dwMode != DS3DMODE_DISABLE) {
        const StereoGain placed = Gain3D(voice, listener);
        return {placed.left * volume, placed.right * volume};
    }
    StereoGain gain{volume, volume};
    // Pan is an attenuation in hundredths of a decibel on the far side: -600 leaves the left alone
    // and scales the right by about 0.5. The next line negates a positive pan because
    // GainFromVolume attenuates only for negative values.
    if (voice.pan < 0) gain.right *= GainFromVolume(voice.pan);
    if (voice.pan > 0) gain.left *= GainFromVolume(-voice.pan);
    return gain;
}

template <int Channels, int Bits> float SampleAt(const uint8_t* frame, int channel) {
    if constexpr (Bits == 16) {
        int16_t value;
        // Copying the bytes avoids a misaligned or wrongly typed read, since the samples are a
        // plain byte block.
        std::memcpy(&value, frame + 2 * channel, 2);
        return static_cast<float>(value) * (1.0f / 32768.0f);
    } else {
        // 8-bit samples are unsigned with silence at 128: 0 becomes -1, 128 becomes 0 and 255
        // becomes about 0.992.
        return static_cast<float>(static_cast<int>(frame[channel]) - 128) * (1.0f / 128.0f);
    }
}

template <int Channels, int Bits> void MixFrame(const uint8_t* frame, StereoGain gain, float* out) {
    const float left = SampleAt<Channels, Bits>(frame, 0);
    const float right = Channels == 2 ? SampleAt<Channels, Bits>(frame, 1) : left;
    // Voices are added without clamping, so the sum of several loud ones can go beyond 1.
    out[0] += left * gain.left;
    out[1] += right * gain.right;
}

// count frames in a row from frames on.
template <int Channels, int Bits>
void MixRun(const uint8_t* frames, StereoGain gain, float* out, uint32_t count) {
    constexpr uint32_t frameBytes = Channels * Bits / 8;
    for (uint32_t i = 0; i < count; ++i)
        MixFrame<Channels, Bits>(frames + static_cast<size_t>(i) * frameBytes, gain, out + 2 * i);
}

// One voice in its own format over a block; returns false when a voice that does not loop ran out.
// The frames up to the end of the samples go in one run without a check per frame.
template <int Channels, int Bits>
bool MixFrames(BufferState& voice, uint64_t step, StereoGain gain, float* out, uint32_t frames) {
    // FrameCount divides by the format's nBlockAlign, while the reads use this size. The two must
    // agree, or the cursor's range would not match the bytes.
    constexpr uint32_t frameBytes = Channels * Bits / 8;
    const uint8_t* data = voice.samples->data();
    // End and cursor are both fixed point with 32 fractional bits. There must be at least one
    // whole frame, because a looping cursor is reduced modulo this value.
    const uint64_t end = static_cast<uint64_t>(voice.FrameCount()) << 32;
    uint64_t cursor = voice.cursor;
    for (uint32_t i = 0; i < frames;) {
        if (cursor >= end) {
            if (!voice.looping) {
                voice.cursor = 0;
                return false;
            }
            // The remainder keeps the overshoot and the fraction, so a loop does not drift at its
            // seam.
            cursor %= end;
        }
        // Every frame of the run starts below the end.
        const uint64_t beforeEnd = step == 0 ? frames : (end - cursor + step - 1) / step;
        // beforeEnd is a division rounded up: with 4 frames left and a step of 1.5, frames start
        // at 0, 1.5 and 3, so 3 fit. As the cursor is below the end, the run is at least 1 and the
        // loop always moves on.
        const uint32_t run = static_cast<uint32_t>(std::min<uint64_t>(beforeEnd, frames - i));
        if (step == uint64_t{1} << 32) {
            // At the output's own rate the frames follow one another.
            MixRun<Channels, Bits>(data + static_cast<size_t>(cursor >> 32) * frameBytes, gain, out + 2 * i,
                                   run);
            cursor += uint64_t{run} << 32;
            i += run;
            continue;
        }
        for (const uint32_t runEnd = i + run; i < runEnd; ++i) {
            // The shift drops the fraction, so the frame at or before the cursor is used without
            // interpolation; at a step of 0.5 each source frame is heard twice.
            MixFrame<Channels, Bits>(data + static_cast<size_t>(cursor >> 32) * frameBytes, gain,
                                     out + 2 * i);
            cursor += step;
        }
    }
    // A voice whose last frame falls on the block's last frame is stopped or wrapped now; left to
    // the next block, it would still be counted as playing after the clock has stopped moving.
    if (cursor >= end) {
        if (!voice.looping) {
            voice.cursor = 0;
            return false;
        }
        cursor %= end;
    }
    voice.cursor = cursor;
    return true;
}

} // namespace

float GainFromVolume(LONG volume) {
    if (volume <= DSBVOLUME_MIN) return 0;
    // 2000 is 100 hundredths times the 20 of an amplitude decibel: -2000 gives 0.1. A positive
    // volume is not capped and gives a gain above 1.
    return std::pow(10.0f, static_cast<float>(volume) / 2000.0f);
}

Mixer& TheMixer() {
    static Mixer mixer;
    return mixer;
}

DS3DLISTENER DefaultListener() {
    DS3DLISTENER listener{};
    listener.dwSize = sizeof listener;
    // Front +z and top +y make +x the right hand, the same axes Gain3D uses for head-relative
    // voices.
    listener.vOrientFront = {0, 0, 1};
    listener.vOrientTop = {0, 1, 0};
    listener.flDistanceFactor = DS3D_DEFAULTDISTANCEFACTOR;
    listener.flRolloffFactor = DS3D_DEFAULTROLLOFFFACTOR;
    listener.flDopplerFactor = DS3D_DEFAULTDOPPLERFACTOR;
    return listener;
}

DS3DBUFFER Default3DParameters() {
    // Position, velocity and the outside cone volume start at zero. The mix reads only the
    // position, the two distances and the mode.
    DS3DBUFFER parameters{};
    parameters.dwSize = sizeof parameters;
    parameters.dwInsideConeAngle = 360;
    parameters.dwOutsideConeAngle = 360;
    parameters.vConeOrientation = {0, 0, 1};
    parameters.flMinDistance = DS3D_DEFAULTMINDISTANCE;
    parameters.flMaxDistance = DS3D_DEFAULTMAXDISTANCE;
    parameters.dwMode = DS3DMODE_NORMAL;
    return parameters;
}

// listener is declared before deferredListener, so it is already set when it is copied here.
Mixer::Mixer() : listener(DefaultListener()), deferredListener(listener) {}

void Mixer::Register(BufferState* state) {
    // The pointer is not owned: the state must be unregistered before it is destroyed, because
    // Advance follows it. Registering it twice would mix it twice in each block.
    voices_.push_back(state);
}

void Mixer::Unregister(BufferState* state) {
    voices_.erase(std::remove(voices_.begin(), voices_.end(), state), voices_.end());
}

// Registered voices, their cursors and the spare staging blocks are left as they are.
void Mixer::Reset(uint32_t rate, uint32_t ringFrames) {
    // A rate or ring size of 0 is raised to 1, as MixVoice divides by the rate and Advance takes a
    // remainder by the ring's size.
    rate_ = std::max<uint32_t>(rate, 1);
    ring_.assign(2 * static_cast<size_t>(std::max<uint32_t>(ringFrames, 1)), 0.0f);
    mixed_ = 0;
    faults = {};
    listener = DefaultListener();
    deferredListener = listener;
    listenerDeferred = false;
    listenerChanges = 0;
}

uint32_t Mixer::PlayingCount() const {
    uint32_t count = 0;
    for (const BufferState* voice : voices_)
        count += voice->playing;
    return count;
}

SampleBytes Mixer::TakeStaging(size_t size) {
    // The smallest spare that is large enough.
    auto best = spareStaging_.end();
    for (auto it = spareStaging_.begin(); it != spareStaging_.end(); ++it)
        if (it->size() >= size && (best == spareStaging_.end() || it->size() < best->size())) best = it;
    // The block returned can be larger than asked and holds old or unset bytes, so the caller must
    // keep its own length. With spares of 1000, 2000 and 4000 bytes, a request for 1500 takes the
    // 2000.
    if (best == spareStaging_.end()) return SampleBytes::Unfilled(size);
    SampleBytes taken = std::move(*best);
    spareStaging_.erase(best);
    return taken;
}

void Mixer::GiveBackStaging(SampleBytes staging) {
    // A few spares cover the buffers that are filled at one time; the smallest go first.
    constexpr size_t MaxSpares = 4;
    if (staging.empty()) return;
    spareStaging_.push_back(std::move(staging));
    if (spareStaging_.size() <= MaxSpares) return;
    const auto smallest =
        std::min_element(spareStaging_.begin(), spareStaging_.end(),
                         [](const SampleBytes& a, const SampleBytes& b) { return a.size() < b.size(); });
    spareStaging_.erase(smallest);
}

void Mixer::MixVoice(BufferState& voice, float* out, uint32_t frames) {
    // A frequency of 0 stands for the format's own rate.
    const uint64_t rate = voice.frequency ? voice.frequency : voice.format.nSamplesPerSec;
    // Source frames per output frame, in the cursor's fixed point: 22050 Hz into 44100 Hz gives
    // 0x80000000, half a frame. The fraction beyond 32 bits is cut off.
    const uint64_t step = (rate << 32) / rate_;
    const StereoGain gain = VoiceGain(voice, listener);
    const bool stereo = voice.format.nChannels == 2;
    const bool wide = voice.format.wBitsPerSample == 16;
    bool going;
    if (stereo)
        going = wide ? MixFrames<2, 16>(voice, step, gain, out, frames)
                     : MixFrames<2, 8>(voice, step, gain, out, frames);
    else
        going = wide ? MixFrames<1, 16>(voice, step, gain, out, frames)
                     : MixFrames<1, 8>(voice, step, gain, out, frames);
    if (!going) voice.playing = false;
}

void Mixer::Advance(uint32_t frames) {
    const size_t ringFrames = ring_.size() / 2;
    block_.resize(2 * MixBlockFrames);
    while (frames > 0) {
        const uint32_t count = std::min(frames, MixBlockFrames);
        const size_t start = static_cast<size_t>(mixed_ % ringFrames);
        // A block that fits before the ring's end is mixed in place; one that wraps goes through the
        // block and is copied round.
        const bool inPlace = start + count <= ringFrames;
        // With a ring of 88200 frames and a start at 87500, a block of 1024 does not fit: it is
        // mixed aside, then 700 frames go to the ring's end and 324 to its front.
        float* out = inPlace ? ring_.data() + 2 * start : block_.data();
        // Voices only add to the output, so the old contents must be cleared first; with no voice
        // playing this also writes the silence.
        std::fill(out, out + 2 * count, 0.0f);
        for (BufferState* voice : voices_)
            if (voice->playing && !voice->primary && !voice->samples->empty()) MixVoice(*voice, out, count);
        for (uint32_t i = 0; !inPlace && i < count; ++i) {
            // When the ring is shorter than the block, later frames overwrite earlier ones and the
            // newest remain.
            const size_t at = (start + i) % ringFrames;
            ring_[2 * at] = block_[2 * i];
            ring_[2 * at + 1] = block_[2 * i + 1];
        }
        mixed_ += count;
        frames -= count;
    }
}

std::vector<float> Mixer::Tail(uint32_t frames) {
    const uint64_t ringFrames = ring_.size() / 2;
    // Limiting by mixed_ keeps frames that were never mixed out of the result and stops the
    // subtraction below from going under zero. With 10 frames mixed, a request for 4 returns
    // frames 6 to 9.
    const uint64_t count = std::min<uint64_t>({frames, ringFrames, mixed_});
    std::vector<float> tail(2 * count);
    for (uint64_t i = 0; i < count; ++i) {
        const size_t at = static_cast<size_t>((mixed_ - count + i) % ringFrames);
        tail[2 * i] = ring_[2 * at];
        tail[2 * i + 1] = ring_[2 * at + 1];
    }
    return tail;
}

void ResetVirtualDevice(uint32_t outputRate, uint32_t ringFrames) {
    Mixer& mixer = TheMixer();
    std::lock_guard<std::mutex> guard(mixer.lock);
    mixer.Reset(outputRate, ringFrames);
}

void SetVirtualDeviceFaults(const VirtualDeviceFaults& faults) {
    Mixer& mixer = TheMixer();
    std::lock_guard<std::mutex> guard(mixer.lock);
    mixer.faults = faults;
}

VirtualDeviceFaults GetVirtualDeviceFaults() {
    Mixer& mixer = TheMixer();
    std::lock_guard<std::mutex> guard(mixer.lock);
    return mixer.faults;
}

void AdvanceClock(uint32_t frames) {
    Mixer& mixer = TheMixer();
    std::lock_guard<std::mutex> guard(mixer.lock);
    mixer.Advance(frames);
}

void AdvanceClockSeconds(double seconds) {
    // Written as a negated test so that NaN is turned away along with zero and negative times.
    if (!(seconds > 0)) return;
    // OutputRate releases the lock before AdvanceClock takes it. The 0.5 rounds to the nearest
    // frame, and the cap keeps the value within 32 bits: 0.01 seconds at 44100 Hz is 441 frames.
    AdvanceClock(static_cast<uint32_t>(std::min(seconds * OutputRate() + 0.5, 4.0e9)));
}

uint32_t OutputRate() {
    Mixer& mixer = TheMixer();
    std::lock_guard<std::mutex> guard(mixer.lock);
    return mixer.Rate();
}

uint64_t MixedFrames() {
    Mixer& mixer = TheMixer();
    std::lock_guard<std::mutex> guard(mixer.lock);
    return mixer.Mixed();
}

std::vector<float> OutputTail(uint32_t frames) {
    Mixer& mixer = TheMixer();
    std::lock_guard<std::mutex> guard(mixer.lock);
    return mixer.Tail(frames);
}

uint32_t LiveBufferCount() {
    Mixer& mixer = TheMixer();
    std::lock_guard<std::mutex> guard(mixer.lock);
    return mixer.LiveCount();
}

uint32_t PlayingBufferCount() {
    Mixer& mixer = TheMixer();
    std::lock_guard<std::mutex> guard(mixer.lock);
    return mixer.PlayingCount();
}

uint64_t ListenerChangeCount() {
    Mixer& mixer = TheMixer();
    std::lock_guard<std::mutex> guard(mixer.lock);
    return mixer.listenerChanges;
}

DS3DLISTENER CurrentListener() {
    Mixer& mixer = TheMixer();
    std::lock_guard<std::mutex> guard(mixer.lock);
    return mixer.listener;
}

} // namespace dsound
