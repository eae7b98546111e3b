// One sound effect: a WAV file loaded into a 3-D master buffer, played on up to max-plays voices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stx {
class abstract_reader;
}
class IDirectSound8;
class IDirectSoundBuffer;
class IDirectSound3DBuffer;

// A buffer that plays the effect and its 3-D interface (either may be missing); holds a reference to each.
struct GSoundEffectVoice {
    IDirectSoundBuffer* buffer = nullptr;
    IDirectSound3DBuffer* buffer3D = nullptr;

    GSoundEffectVoice() = default;
    GSoundEffectVoice(GSoundEffectVoice&& other) noexcept;
    GSoundEffectVoice& operator=(GSoundEffectVoice&& other) noexcept;
    ~GSoundEffectVoice();
    bool IsPlaying() const;
};

// Used on the main thread only.
class GSoundEffect {
public:
    GSoundEffect(IDirectSound8* device, std::string name, int32_t maxPlays);
    ~GSoundEffect();
    GSoundEffect(const GSoundEffect&) = delete;
    GSoundEffect& operator=(const GSoundEffect&) = delete;

    // Loads the master buffer from an open WAV file; false (logged) when the file or the device refuses.
    bool Load(stx::abstract_reader& reader);
    // Plays once at a world position on the first idle voice, a new one while below max plays, or not at all.
    void Play(float x, float y, float z);
    bool IsPlaying() const;
    // Releases every voice and the master buffer.
    void Unload();
    // Gives back the first idle voice, if any.
    void ReleaseIdleVoice();

    const std::string& Name() const { return name_; }
    bool HasMaster() const { return master_ != nullptr; }
    size_t VoiceCount() const { return voices_.size(); }
    const std::vector<GSoundEffectVoice>& Voices() const { return voices_; }
    IDirectSoundBuffer* Master() const { return master_; }

    const bool is3D = true;
    int32_t maxPlays;
    uint32_t useCount = 0;

private:
    bool MakeVoice();
    void LogError(const std::string& text) const;

    IDirectSound8* device_;
    IDirectSoundBuffer* master_ = nullptr;
    std::vector<GSoundEffectVoice> voices_;
    std::string name_;
};
