// The DirectSound device: creation, caps, cooperative level, buffer creation and duplication.
#include "dsound/dsound.h"
#include "dsound/dsound_mixer.h"

using dsound::BufferState;
using dsound::TheMixer;

namespace {

using Guard = std::lock_guard<std::mutex>;

// Accepts only PCM, mono or stereo, 8 or 16 bits, whose derived fields agree. For 16-bit stereo at
// 22050 the frame must be 2 x 16 / 8 = 4 bytes and the byte rate 4 x 22050 = 88200. A passing
// format has a frame of at least one byte, so later divisions by nBlockAlign cannot be by zero.
bool ValidFormat(const WAVEFORMATEX& f) {
    if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
    if (f.nChannels != 1 && f.nChannels != 2) return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
    if (f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX) return false;
    if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return false;
    return f.nAvgBytesPerSec == f.nBlockAlign * f.nSamplesPerSec;
}

} // namespace

HRESULT IDirectSound8::GetCaps(DSCAPS* caps) {
    if (!caps) return DSERR_INVALIDPARAM;
    *caps = {};
    caps->dwSize = sizeof *caps;
    // A software device: every format mixes, nothing is in hardware.
    caps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                    DSCAPS_CONTINUOUSRATE | DSCAPS_EMULDRIVER | DSCAPS_SECONDARYMONO |
                    DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
    // The same limits ValidFormat and SetFrequency enforce.
    caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
    caps->dwPrimaryBuffers = 1;
    return DS_OK;
}

HRESULT IDirectSound8::SetCooperativeLevel(HWND window, DWORD level) {
    if (!window || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    {
        Guard guard(TheMixer().lock);
        // A refusal leaves the level set before in place.
        if (TheMixer().faults.cooperativeLevel) return DSERR_ALLOCATED;
    }
    cooperativeLevel_ = level;
    return DS_OK;
}

// Makes either a primary buffer, which brings its own fixed format, or a secondary one from the
// caller's format and size. The out pointer is cleared first, so it is null after any later
// failure.
HRESULT IDirectSound8::CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer,
                                         void* outer) {
    if (!buffer) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (!description || description->dwSize != sizeof(DSBUFFERDESC) || outer) return DSERR_INVALIDPARAM;
    const DWORD flags = description->dwFlags;
    // Held by a unique_ptr, so each early return below frees the half-built state.
    auto state = std::make_unique<BufferState>();
    state->flags = flags;
    state->parameters3D = dsound::Default3DParameters();
    if (flags & DSBCAPS_PRIMARYBUFFER) {
        // The caller may give neither a size nor a format for a primary buffer.
        if (description->dwBufferBytes != 0 || description->lpwfxFormat) return DSERR_INVALIDPARAM;
        {
            Guard guard(TheMixer().lock);
            if (TheMixer().faults.primaryBuffer) return DSERR_OUTOFMEMORY;
        }
        state->primary = true;
        // 16-bit stereo at 22050 frames a second: 4 bytes a frame, 88200 bytes a second.
        state->format = {WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
        state->samples = std::make_shared<dsound::SampleBytes>();
        *buffer = new IDirectSoundBuffer(std::move(state));
        return DS_OK;
    }
    const WAVEFORMATEX* format = description->lpwfxFormat;
    if (!format || !ValidFormat(*format)) return DSERR_BADFORMAT;
    // A 3-D voice is placed as a point: it must be mono, and it has no pan of its own.
    if ((flags & DSBCAPS_CTRL3D) && (format->nChannels != 1 || (flags & DSBCAPS_CTRLPAN)))
        return DSERR_INVALIDPARAM;
    // Trailing bytes that do not fill a frame are cut off: 1003 bytes of 4-byte frames become
    // 1000. The minimum is tested on the rounded size, the maximum on the requested one.
    const DWORD bytes = description->dwBufferBytes - description->dwBufferBytes % format->nBlockAlign;
    if (bytes < DSBSIZE_MIN || description->dwBufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
    {
        // The guard's scope must end before the buffer is constructed, because the constructor of
        // a secondary buffer takes this same lock.
        Guard guard(TheMixer().lock);
        if (TheMixer().faults.createBuffer) return DSERR_OUTOFMEMORY;
    }
    state->format = *format;
    state->format.cbSize = 0;
    // Silence is the midpoint of the sample range: 0x80 for unsigned 8-bit samples, 0 for signed
    // 16-bit ones.
    state->samples = std::make_shared<dsound::SampleBytes>(bytes, format->wBitsPerSample == 8 ? 0x80 : 0);
    *buffer = new IDirectSoundBuffer(std::move(state));
    return DS_OK;
}

// A primary buffer cannot be duplicated. The source is read under the mixer lock so that its
// settings are copied as one consistent set.
HRESULT IDirectSound8::DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) {
    if (!duplicate) return DSERR_INVALIDPARAM;
    *duplicate = nullptr;
    if (!original) return DSERR_INVALIDPARAM;
    auto state = std::make_unique<BufferState>();
    {
        Guard guard(TheMixer().lock);
        const BufferState& source = original->State();
        if (source.primary) return DSERR_INVALIDCALL;
        if (TheMixer().faults.duplicate) return DSERR_OUTOFMEMORY;
        state->flags = source.flags;
        state->format = source.format;
        // Copies the shared pointer, not the bytes: data written through either buffer is heard in
        // both, and the samples live until the last buffer using them is gone. Cursor, playing
        // state and any lock are not taken over.
        state->samples = source.samples;
        state->volume = source.volume;
        state->pan = source.pan;
        state->frequency = source.frequency;
        state->parameters3D = source.parameters3D;
    }
    *duplicate = new IDirectSoundBuffer(std::move(state));
    return DS_OK;
}

// The device GUID is ignored and aggregation is refused. Each call returns a separate device
// object with one reference, while buffers from every device register with the same mixer.
HRESULT DirectSoundCreate8(LPCGUID, IDirectSound8** directSound, void* outer) {
    if (!directSound) return DSERR_INVALIDPARAM;
    *directSound = nullptr;
    if (outer) return DSERR_INVALIDPARAM;
    {
        Guard guard(TheMixer().lock);
        if (TheMixer().faults.noDevice) return DSERR_NODRIVER;
    }
    *directSound = new IDirectSound8();
    return DS_OK;
}
