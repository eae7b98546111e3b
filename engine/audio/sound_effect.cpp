// Loading a sound effect from its WAV file and playing it on pooled voices.
#include "audio/sound_effect.h"

#include "audio/audio_device.h"
#include "audio/wav_header.h"
#include "base/engine_log.h"
#include "dsound/dsound.h"
#include "script/global_state.h"
#include "script/state.h"
#include "stx/abstract_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

// Loads a WAV file into a DirectSound master buffer and plays it on a pool of at most maxPlays
// voices. Load must succeed before Play has anything to play; Play then reuses an idle voice or
// lets MakeVoice add one. The first voice shares the master buffer and later ones are duplicates
// of it. Each voice owns one reference to its buffer and one to its 3D interface, and moving a
// voice empties the source so that each reference is released once.
GSoundEffectVoice::GSoundEffectVoice(GSoundEffectVoice&& other) noexcept
    : buffer(std::exchange(other.buffer, nullptr)), buffer3D(std::exchange(other.buffer3D, nullptr)) {}

GSoundEffectVoice& GSoundEffectVoice::operator=(GSoundEffectVoice&& other) noexcept {
    if (this != &other) {
        this->~GSoundEffectVoice();
        buffer = std::exchange(other.buffer, nullptr);
        buffer3D = std::exchange(other.buffer3D, nullptr);
    }
    return *this;
}

GSoundEffectVoice::~GSoundEffectVoice() {
    // Both pointers are null in a voice that was moved from.
    if (buffer3D) buffer3D->Release();
    if (buffer) buffer->Release();
    buffer3D = nullptr;
    buffer = nullptr;
}

// A voice without a buffer, or whose status query fails, counts as idle.
bool GSoundEffectVoice::IsPlaying() const {
    DWORD status = 0;
    return buffer && SUCCEEDED(buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
}

GSoundEffect::GSoundEffect(IDirectSound8* device, std::string name, int32_t maxPlays)
    : maxPlays(maxPlays), device_(device), name_(std::move(name)) {}

GSoundEffect::~GSoundEffect() {
    // SoundEffect script values that still name the effect stop resolving.
    if (LuaEngineMainState && LuaEngineMainState->global)
        LuaEngineMainState->global->engineHandles.Revoke(this);
    Unload();
}

void GSoundEffect::LogError(const std::string& text) const {
    engine_log << "Audio Wav Error \"" << name_ << "\" " << text << std::endl;
}

// The reader must stand at the WAV header, and is3D must already be set, since it decides both the
// header check and the buffer flags.
bool GSoundEffect::Load(stx::abstract_reader& reader) {
    uint8_t bytes[WavHeaderSize];
    try {
        reader.read(bytes, WavHeaderSize);
    } catch (const stx::abstract_reader::past_end_exception&) {
        LogError("file is shorter than its " + std::to_string(WavHeaderSize) + "-byte header");
        return false;
    }
    const WavHeader header = ParseWavHeader(bytes);
    // Kept signed and clamped to 0, so a position past the end does not turn into a huge unsigned
    // size.
    const int64_t left = static_cast<int64_t>(reader.size()) - reader.position();
    const std::string problem =
        CheckWavHeader(header, is3D, static_cast<uint64_t>(std::max<int64_t>(left, 0)));
    if (!problem.empty()) {
        LogError(problem);
        return false;
    }
    std::vector<uint8_t> samples(header.dataSize);
    try {
        reader.read(samples.data(), header.dataSize);
    } catch (const stx::abstract_reader::past_end_exception&) {
        LogError("data size=" + std::to_string(header.dataSize) + " beyond the end of the file");
        return false;
    }

    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(header.channels);
    format.nSamplesPerSec = header.sampleRate;
    format.wBitsPerSample = static_cast<WORD>(header.bitsPerSample);
    // 16-bit stereo gives 2 * 16 / 8 = 4 bytes per frame, and at 44100 Hz 176400 bytes per second.
    format.nBlockAlign = static_cast<WORD>(header.channels * header.bitsPerSample / 8);
    format.nAvgBytesPerSec = format.nBlockAlign * header.sampleRate;
    DSBUFFERDESC description{};
    description.dwSize = sizeof description;
    // A 3D buffer gets its level from distance and falls silent beyond the maximum; a 2D one has
    // volume and pan controls instead.
    description.dwFlags = is3D ? DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE | DSBCAPS_LOCDEFER
                               : DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_GLOBALFOCUS;
    description.dwBufferBytes = header.dataSize;
    description.lpwfxFormat = &format;
    description.guid3DAlgorithm = DS3DALG_DEFAULT;
    // Done only after the file was read and checked, so a bad file leaves the previous sound
    // usable. The old master must be released before master_ is overwritten, or its reference
    // would leak.
    Unload();
    if (!device_ || FAILED(device_->CreateSoundBuffer(&description, &master_, nullptr))) {
        master_ = nullptr;
        LogError("CreateSoundBuffer failed");
        return false;
    }
    void* region = nullptr;
    DWORD regionBytes = 0;
    // DSBLOCK_ENTIREBUFFER makes the zero size irrelevant and starts at the beginning, so no
    // second region is needed.
    if (FAILED(master_->Lock(0, 0, &region, &regionBytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) {
        LogError("Lock failed");
        return false;
    }
    // The smaller size wins, so the copy overruns neither the region nor the samples.
    std::memcpy(region, samples.data(), std::min<size_t>(regionBytes, samples.size()));
    if (FAILED(master_->Unlock(region, regionBytes, nullptr, 0))) {
        LogError("Unlock failed");
        return false;
    }
    return true;
}

bool GSoundEffect::MakeVoice() {
    GSoundEffectVoice voice;
    if (voices_.empty()) {
        // The voice releases its buffer when destroyed, so sharing the master needs a reference of
        // its own. This also applies when ReleaseIdleVoice has emptied the pool and the master is
        // taken up again.
        master_->AddRef();
        voice.buffer = master_;
    } else if (FAILED(device_->DuplicateSoundBuffer(master_, &voice.buffer))) {
        voice.buffer = nullptr;
        LogError("DuplicateSoundBuffer failed");
        return false;
    }
    void* buffer3D = nullptr;
    // A voice without the 3D interface is still kept; Play then skips setting its position.
    if (FAILED(voice.buffer->QueryInterface(IID_IDirectSound3DBuffer, &buffer3D))) {
        LogError("DuplicateSoundBuffer failed");
    } else {
        voice.buffer3D = static_cast<IDirectSound3DBuffer*>(buffer3D);
        const AudioState& audio = Audio();
        DS3DBUFFER parameters{};
        parameters.dwSize = sizeof parameters;
        parameters.vPosition = {0, 0, 0};
        parameters.vVelocity = {0, 0, 0};
        // With both cones at 360 degrees the sound is equal in all directions, so the orientation
        // and outside volume have no audible effect.
        parameters.dwInsideConeAngle = 360;
        parameters.dwOutsideConeAngle = 360;
        parameters.vConeOrientation = {0, -1, 0};
        parameters.lConeOutsideVolume = -10000;
        parameters.flMinDistance = audio.minDistance;
        parameters.flMaxDistance = audio.maxDistance;
        parameters.dwMode = DS3DMODE_NORMAL;
        voice.buffer3D->SetAllParameters(&parameters, DS3D_IMMEDIATE);
    }
    voices_.push_back(std::move(voice));
    return true;
}

void GSoundEffect::Play(float x, float y, float z) {
    if (!master_) return;
    auto idle = std::find_if(voices_.begin(), voices_.end(),
                             [](const GSoundEffectVoice& v) { return !v.IsPlaying(); });
    GSoundEffectVoice* voice = idle != voices_.end() ? &*idle : nullptr;
    if (!voice) {
        // With maxPlays 2 and two voices playing, a third call is dropped without a message. The
        // signed comparison makes a negative maxPlays refuse every new voice instead of becoming a
        // huge limit.
        if (static_cast<int64_t>(voices_.size()) >= maxPlays || !MakeVoice()) return;
        // Taken after MakeVoice, since growing the vector can move the voices.
        voice = &voices_.back();
    }
    // Set before Play, so the sound starts at its place rather than where the voice last played.
    if (voice->buffer3D) voice->buffer3D->SetPosition(x, y, z, DS3D_IMMEDIATE);
    voice->buffer->Play(0, 0, DSBPLAY_TERMINATEBY_TIME | DSBPLAY_TERMINATEBY_PRIORITY);
}

bool GSoundEffect::IsPlaying() const {
    return std::any_of(voices_.begin(), voices_.end(),
                       [](const GSoundEffectVoice& v) { return v.IsPlaying(); });
}

void GSoundEffect::Unload() {
    // The voices drop their references first, then the master its own. Calling this again does
    // nothing, as the pool is empty and master_ is null.
    voices_.clear();
    if (master_) master_->Release();
    master_ = nullptr;
}

// Frees at most one voice per call and leaves playing voices alone; with none idle it does
// nothing.
void GSoundEffect::ReleaseIdleVoice() {
    auto idle = std::find_if(voices_.begin(), voices_.end(),
                             [](const GSoundEffectVoice& v) { return !v.IsPlaying(); });
    if (idle != voices_.end()) voices_.erase(idle);
}
