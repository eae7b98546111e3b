// One streamed music track: a 12-second looping buffer refilled half by half from the decoder, with
// its volume, a linear fade and a loop flag.
#pragma once

#include "dsound/dsound_types.h"

#include <cstdint>
#include <memory>
#include <string>

class GMusicTrackPreload;
class IDirectSound8;
class IDirectSoundBuffer;

constexpr uint32_t MusicBufferSeconds = 12;

// Byte length of a stream of sampleFrames frames; 64-bit, since long music exceeds 2 GiB of samples
// only after hours but a signed 32-bit count overflows after about 25 minutes of 44.1 kHz stereo.
int64_t MusicStreamBytes(int64_t sampleFrames, uint32_t bitsPerFrame);

// Used by one thread at a time: the main thread, or the music pump while a scenario loads.
class GMusicTrack {
public:
    // Creates the buffer and fills it whole; logs and stays without a buffer when that fails.
    GMusicTrack(IDirectSound8* device, std::shared_ptr<GMusicTrackPreload> source);
    ~GMusicTrack();
    GMusicTrack(const GMusicTrack&) = delete;
    GMusicTrack& operator=(const GMusicTrack&) = delete;

    void Start(bool loop, float fadeInSeconds);
    void Stop();
    void FadeOut(float seconds);
    // Moves the decoder and counts the play position on from there at the current play cursor; clears
    // the end-of-data mark, so the next refill decodes from the new position.
    void Seek(float seconds);
    void SetVolume(float volume);
    // The per-frame update: play position, end of stream, refill, fade.
    void Refill(float elapsedSeconds);
    // Sets the buffer from the volume and the fade (the volume rule).
    void ApplyVolume();
    // Silences the buffer; the track's own volume stays.
    void Mute();

    bool HasBuffer() const { return buffer_ != nullptr; }
    IDirectSoundBuffer* Buffer() const { return buffer_; }
    bool IsStopped() const { return stopped_; }
    bool Loops() const { return loop_; }
    bool EndOfData() const { return endOfData_; }
    float Volume() const { return volume_; }
    int32_t VolumeUnits() const { return volumeUnits_; }
    float FadeLength() const { return fadeLength_; }
    float FadeElapsed() const { return fadeElapsed_; }
    int64_t Position() const { return position_; }
    int64_t Total() const { return total_; }
    uint32_t WriteCursor() const { return writeCursor_; }
    uint32_t BufferSize() const { return bufferSize_; }
    // The buffer volume the volume rule gives now, in hundredths of a decibel.
    LONG RuleVolume() const;

private:
    bool BufferPlaying() const;
    uint32_t Decode(uint8_t* destination, uint32_t bytes);
    uint32_t FillRegion(void* region, uint32_t bytes);
    void Fill(uint32_t bytes);
    // After the stream ran dry everything ahead of the play cursor is silence: decode from the cursor at
    // once.
    void RefillFromCursor(uint32_t playCursor);

    IDirectSoundBuffer* buffer_ = nullptr;
    std::shared_ptr<GMusicTrackPreload> source_;
    float fadeElapsed_ = 0;
    float fadeLength_ = 0;
    float volume_ = 1.0f;
    int32_t volumeUnits_ = 5000;
    int64_t position_ = 0;
    // Where position 0 of the stream lies in the buffer, so that position + offset follows the play
    // cursor (modulo the buffer size) also after a seek.
    uint32_t cursorOffset_ = 0;
    int64_t total_ = 0;
    uint32_t writeCursor_ = 0;
    uint32_t bufferSize_ = 0;
    uint32_t bitsPerFrame_ = 0;
    bool endOfData_ = false;
    bool stopped_ = false;
    bool loop_ = true;
};

std::shared_ptr<GMusicTrack> MakeMusicTrack(std::shared_ptr<GMusicTrackPreload> source);
// A track (not started) for name + ".ogg", or null when that file does not exist.
std::shared_ptr<GMusicTrack> StartIntroVideoSound(const std::string& name);
