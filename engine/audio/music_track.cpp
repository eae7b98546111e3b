// Streaming a music track: decoding into the buffer's halves, the play position, looping, fades and volume.
#include "audio/music_track.h"

#include "audio/audio_device.h"
#include "audio/music_track_preload.h"
#include "base/engine_log.h"
#include "dsound/dsound.h"
#include "stx/pack_manager.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Streams decoded Ogg Vorbis through a DirectSound buffer used as a ring. The constructor fills
// the whole ring; after Start, Refill must run regularly to follow the play cursor, handle the end
// of the stream and, while the decoder has data, refill the half not being played and advance the
// fade. position_ counts stream bytes heard, cursorOffset_ maps it to a place in the ring, and
// writeCursor_ marks where the next Fill writes. endOfData_ means the decoder ran dry, which
// happens before the listener reaches the end.
constexpr float FullVolumeUnits = 5000.0f;

void LogOggError(const char* text) {
    engine_log << "Audio OGG Error " << text << std::endl;
}

} // namespace

// A negative count, which vorbisfile returns as an error, gives 0. One second of 44.1 kHz stereo
// is 44100 * 32 / 8 = 176400 bytes.
int64_t MusicStreamBytes(int64_t sampleFrames, uint32_t bitsPerFrame) {
    return std::max<int64_t>(sampleFrames, 0) * bitsPerFrame / 8;
}

GMusicTrack::GMusicTrack(IDirectSound8* device, std::shared_ptr<GMusicTrackPreload> source)
    : source_(std::move(source)) {
    OggVorbis_File* decoder = source_ ? source_->Decoder() : nullptr;
    const vorbis_info* info = decoder ? ov_info(decoder, -1) : nullptr;
    WAVEFORMATEX format{};
    DSBUFFERDESC description{};
    // The channel limit keeps the block size within a WORD: 2 * 0x7FFF is 65534.
    if (info && info->channels > 0 && info->channels <= 0x7FFF && info->rate > 0 &&
        info->rate <= 0x7FFFFFFF / 4) {
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = static_cast<WORD>(info->channels);
        format.nSamplesPerSec = static_cast<DWORD>(info->rate);
        format.wBitsPerSample = 16;
        format.nBlockAlign = static_cast<WORD>(2 * info->channels);
        format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
        description.dwSize = sizeof description;
        description.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_GLOBALFOCUS;
        // Multiplied in 64 bits and then capped, so the size cannot wrap. 44.1 kHz stereo gives 12
        // * 176400 = 2116800 bytes.
        description.dwBufferBytes = static_cast<DWORD>(
            std::min<uint64_t>(uint64_t{MusicBufferSeconds} * format.nAvgBytesPerSec, 0xFFFFFFFFu));
        description.lpwfxFormat = &format;
    }
    if (!info || !device || FAILED(device->CreateSoundBuffer(&description, &buffer_, nullptr))) {
        buffer_ = nullptr;
        LogOggError("CreateSoundBuffer failed");
        return;
    }
    DSBCAPS caps{};
    caps.dwSize = sizeof caps;
    // The size comes from the buffer itself, so the cursor arithmetic wraps where the buffer does.
    buffer_->GetCaps(&caps);
    bufferSize_ = caps.dwBufferBytes;
    bitsPerFrame_ = 16 * format.nChannels;
    total_ = MusicStreamBytes(ov_pcm_total(decoder, -1), bitsPerFrame_);
    writeCursor_ = 0;
    // A full fill brings writeCursor_ back to 0, so the first refill waits until the play cursor
    // enters the second half.
    Fill(bufferSize_);
}

GMusicTrack::~GMusicTrack() {
    if (buffer_) {
        buffer_->Stop();
        stopped_ = true;
        buffer_->Release();
        buffer_ = nullptr;
    }
    source_.reset();
}

// A failed status query counts as not playing. The caller must have checked buffer_.
bool GMusicTrack::BufferPlaying() const {
    DWORD status = 0;
    return SUCCEEDED(buffer_->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
}

void GMusicTrack::Start(bool loop, float fadeInSeconds) {
    if (!buffer_) return;
    fadeElapsed_ = 0;
    // A fade that is not a finite positive time is no fade.
    fadeLength_ = std::isfinite(fadeInSeconds) && fadeInSeconds > 0 ? fadeInSeconds : 0;
    loop_ = loop;
    stopped_ = false;
    // The buffer loops whatever the loop argument says, because it is a ring; loop_ only decides
    // what Refill does at the end of the stream. Nothing is rewound here.
    buffer_->Play(0, 0, DSBPLAY_LOOPING);
}

void GMusicTrack::Stop() {
    if (!buffer_) return;
    buffer_->Stop();
    stopped_ = true;
}

// The sign of fadeLength_ holds the direction: positive fades in, negative fades out and then
// stops. A time of 0 sets no fade, so no stop follows from it.
void GMusicTrack::FadeOut(float seconds) {
    fadeElapsed_ = 0;
    fadeLength_ = std::isfinite(seconds) ? -seconds : 0;
}

void GMusicTrack::Seek(float seconds) {
    if (!buffer_) return;
    OggVorbis_File* decoder = source_->Decoder();
    ov_time_seek(decoder, seconds);
    // Read back from the decoder, so position_ matches where it really landed rather than the time
    // asked for.
    position_ = MusicStreamBytes(ov_pcm_tell(decoder), bitsPerFrame_);
    DWORD playCursor = 0;
    buffer_->GetCurrentPosition(&playCursor, nullptr);
    // The remainder can be negative in C++, hence the added size. With size 1000, play cursor 300
    // and position 1200: -900 becomes 100, and (1200 + 100) % 1000 is 300 again.
    const int64_t size = bufferSize_;
    cursorOffset_ =
        static_cast<uint32_t>(((static_cast<int64_t>(playCursor) - position_) % size + size) % size);
    endOfData_ = false;
}

// Volume 1 gives 5000 - 5000 = 0, full level; 0.5 gives -2500. One second into a four-second
// fade-out the factor is 1 + 1 / -4 = 0.75, so full volume gives 3750 - 5000 = -1250. The negated
// comparisons also catch NaN.
LONG GMusicTrack::RuleVolume() const {
    if (!(volume_ > 0)) return DSBVOLUME_MIN;
    float factor = 1.0f;
    if (fadeLength_ > 0) factor = fadeElapsed_ / fadeLength_;
    if (fadeLength_ < 0) factor = 1.0f + fadeElapsed_ / fadeLength_;
    if (!(factor >= 0)) factor = 0;
    factor = std::min(factor, 1.0f);
    return static_cast<LONG>(static_cast<float>(volumeUnits_) * factor) - 5000;
}

void GMusicTrack::ApplyVolume() {
    // A positive value (a volume above 1) is refused by the device, which keeps the previous volume.
    if (buffer_) buffer_->SetVolume(RuleVolume());
}

// Because volume_ and volumeUnits_ are kept, the next ApplyVolume undoes this.
void GMusicTrack::Mute() {
    if (buffer_) buffer_->SetVolume(DSBVOLUME_MIN);
}

// 0.25 gives 1250 units. The cap below gives 400000 * 5000 = 2000000000, which still fits an
// int32_t.
void GMusicTrack::SetVolume(float volume) {
    if (!buffer_) return;
    volume_ = volume;
    if (!(volume > 0)) {
        volumeUnits_ = 0;
        buffer_->SetVolume(DSBVOLUME_MIN);
        return;
    }
    // Capped so the product stays an integer; anything above 1 is refused by the device all the same.
    volumeUnits_ = static_cast<int32_t>(std::min(volume, 400000.0f) * FullVolumeUnits);
    ApplyVolume();
}

uint32_t GMusicTrack::Decode(uint8_t* destination, uint32_t bytes) {
    OggVorbis_File* decoder = source_->Decoder();
    uint32_t written = 0;
    // ov_read may return less than asked, so it is called until the region is full. 0 is the end
    // of the stream; a negative result is an error and also leaves the loop, after which
    // FillRegion treats the short count as the end.
    while (written < bytes && !endOfData_) {
        int section = 0;
        const int wanted = static_cast<int>(std::min<uint32_t>(bytes - written, 1u << 30));
        const long got =
            ov_read(decoder, reinterpret_cast<char*>(destination + written), wanted, 0, 2, 1, &section);
        if (got == 0) endOfData_ = true;
        if (got <= 0) break;
        written += static_cast<uint32_t>(got);
    }
    return written;
}

uint32_t GMusicTrack::FillRegion(void* region, uint32_t bytes) {
    // Lock returns a second region only when the range wraps past the end of the buffer.
    if (!region || bytes == 0) return 0;
    uint8_t* at = static_cast<uint8_t*>(region);
    const uint32_t decoded = endOfData_ ? 0 : Decode(at, bytes);
    if (decoded < bytes) {
        endOfData_ = true;
        std::memset(at + decoded, 0, bytes - decoded);
    }
    // The silence after the stream is part of what was written: the buffer must not keep old samples there.
    return bytes;
}

void GMusicTrack::Fill(uint32_t bytes) {
    void* region1 = nullptr;
    void* region2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    if (FAILED(buffer_->Lock(writeCursor_, bytes, &region1, &bytes1, &region2, &bytes2, 0))) {
        LogOggError("Lock failed");
    } else {
        const uint32_t written1 = FillRegion(region1, bytes1);
        const uint32_t written2 = FillRegion(region2, bytes2);
        buffer_->Unlock(region1, written1, region2, written2);
    }
    // The cursor moves on even after a failed Lock, so it still lands on the half boundaries
    // Refill tests for.
    writeCursor_ = static_cast<uint32_t>((uint64_t{writeCursor_} + bytes) % bufferSize_);
}

// Leaves writeCursor_ at the start of the half being played, as Refill expects. With size 1000 and
// cursor 300, it writes 300 to 500, then 500 to 1000, and ends at 0; with cursor 700, it writes
// 700 to 1000, then 0 to 500, and ends at 500.
void GMusicTrack::RefillFromCursor(uint32_t playCursor) {
    const uint32_t half = bufferSize_ / 2;
    const bool inFirstHalf = playCursor < half;
    const uint32_t halfEnd = inFirstHalf ? half : bufferSize_;
    writeCursor_ = playCursor;
    Fill(halfEnd - playCursor);
    Fill(inFirstHalf ? bufferSize_ - half : half);
}

void GMusicTrack::Refill(float elapsedSeconds) {
    if (!buffer_ || !BufferPlaying()) return;
    DWORD playCursor = 0;
    buffer_->GetCurrentPosition(&playCursor, nullptr);
    const int64_t size = bufferSize_;
    // How far the play cursor moved since the last call. With size 1000, position 950, offset 0
    // and cursor 100, -850 becomes 150. A gap of a whole buffer or more cannot be seen here.
    int64_t delta = static_cast<int64_t>(playCursor) - ((position_ + cursorOffset_) % size + size) % size;
    if (delta < 0) delta += size;
    position_ += delta;

    if (position_ >= total_) {
        if (loop_) {
            // Must be read before Seek, which clears endOfData_.
            const bool ranDry = endOfData_;
            Seek(0);
            if (ranDry) RefillFromCursor(playCursor);
        } else {
            buffer_->Stop();
            stopped_ = true;
        }
    }
    if (endOfData_) return;

    const uint32_t half = bufferSize_ / 2;
    // Fill moves writeCursor_ to the other half, so each half is filled once per pass.
    if (playCursor < half && writeCursor_ == half) Fill(bufferSize_ - half);
    if (playCursor >= half && writeCursor_ == 0) Fill(half);

    if (fadeLength_ == 0) {
        fadeElapsed_ = 0;
        return;
    }
    // Applied before the end test, so the last step reaches its full factor. A one-second fade-in
    // with half-second frames applies 0, 0.5 and 1, and only then is the fade cleared.
    ApplyVolume();
    if (fadeElapsed_ >= std::fabs(fadeLength_)) {
        if (fadeLength_ < 0) {
            buffer_->Stop();
            stopped_ = true;
        }
        fadeLength_ = 0;
    }
    fadeElapsed_ += elapsedSeconds;
}

std::shared_ptr<GMusicTrack> MakeMusicTrack(std::shared_ptr<GMusicTrackPreload> source) {
    // With no device the track is still made, but without a buffer.
    return std::make_shared<GMusicTrack>(Audio().device, std::move(source));
}

std::shared_ptr<GMusicTrack> StartIntroVideoSound(const std::string& name) {
    if (!CPackManager::FileExtExists("ogg", name)) return {};
    return MakeMusicTrack(std::make_shared<GMusicTrackPreload>(name + ".ogg"));
}
