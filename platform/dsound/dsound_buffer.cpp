// Reference counting and the sound buffer: caps, format, cursors, status, volume, pan, lock and play.
#include "dsound/dsound.h"
#include "dsound/dsound_mixer.h"

#include <algorithm>
#include <cstring>

using dsound::BufferState;
using dsound::TheMixer;

ULONG DirectSoundObject::AddRef() {
    // The count is atomic, so references can be taken and dropped on different threads without the
    // mixer lock.
    return ++references_;
}

ULONG DirectSoundObject::Release() {
    // The result is kept in a local because the object, and its counter with it, may be gone after
    // the delete. Only the one thread that brings the count to zero sees 0 here.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

namespace {

using Guard = std::lock_guard<std::mutex>;

// The cursor is fixed point: whole sample frames in the upper 32 bits, the fraction of a frame
// below. At frame 5 and a half with 4 bytes a frame this gives 20. The caller holds the mixer
// lock.
DWORD CursorBytes(const BufferState& state) {
    return static_cast<DWORD>(state.cursor >> 32) * state.format.nBlockAlign;
}

} // namespace

IDirectSoundBuffer::IDirectSoundBuffer(std::unique_ptr<BufferState> state) : state_(std::move(state)) {
    // A primary buffer is never registered with the mixer; the destructor makes the same test, so
    // the two calls stay paired.
    if (state_->primary) return;
    Guard guard(TheMixer().lock);
    TheMixer().Register(state_.get());
}

// The body runs before state_ is destroyed, so the mixer gives up its pointer while the state
// still exists.
IDirectSoundBuffer::~IDirectSoundBuffer() {
    if (state_->primary) return;
    Guard guard(TheMixer().lock);
    TheMixer().Unregister(state_.get());
}

// The listener comes only from a primary buffer and the 3-D controls only from a secondary one,
// both created with DSBCAPS_CTRL3D. Each success makes a new interface object with its own single
// reference, which the caller must release.
HRESULT IDirectSoundBuffer::QueryInterface(REFIID id, void** object) {
    if (!object) return DSERR_INVALIDPARAM;
    *object = nullptr;
    bool refuse;
    {
        Guard guard(TheMixer().lock);
        const dsound::VirtualDeviceFaults& faults = TheMixer().faults;
        if (id == IID_IDirectSound3DListener) {
            refuse = !state_->primary || !(state_->flags & DSBCAPS_CTRL3D) || faults.listener;
        } else if (id == IID_IDirectSound3DBuffer) {
            refuse = state_->primary || !(state_->flags & DSBCAPS_CTRL3D) || faults.buffer3D;
        } else {
            return DSERR_NOINTERFACE;
        }
    }
    if (refuse) return DSERR_NOINTERFACE;
    if (id == IID_IDirectSound3DListener)
        *object = new IDirectSound3DListener(this);
    else
        *object = new IDirectSound3DBuffer(this);
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetCaps(DSBCAPS* caps) {
    if (!caps) return DSERR_INVALIDPARAM;
    Guard guard(TheMixer().lock);
    *caps = {};
    caps->dwSize = sizeof *caps;
    caps->dwFlags = state_->flags | DSBCAPS_LOCSOFTWARE;
    caps->dwBufferBytes = static_cast<DWORD>(state_->samples->size());
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) {
    Guard guard(TheMixer().lock);
    if (written) *written = sizeof(WAVEFORMATEX);
    // A null format with a place for the size is a size query and succeeds; with neither there is
    // nothing to answer.
    if (!format) return written ? DS_OK : DSERR_INVALIDPARAM;
    if (size < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
    *format = state_->format;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) {
    Guard guard(TheMixer().lock);
    if (state_->primary) return DSERR_INVALIDCALL;
    // Both cursors report the same position, and either pointer may be null.
    const DWORD play = CursorBytes(*state_);
    if (playCursor) *playCursor = play;
    if (writeCursor) *writeCursor = play;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetCurrentPosition(DWORD position) {
    Guard guard(TheMixer().lock);
    if (state_->primary) return DSERR_INVALIDCALL;
    if (position >= state_->samples->size()) return DSERR_INVALIDPARAM;
    // The position rounds down to a whole frame: byte 10 with 4-byte frames becomes frame 2, read
    // back as byte 8. The cast must come before the shift, since a 32-bit value cannot be shifted
    // by 32.
    state_->cursor = static_cast<uint64_t>(position / state_->format.nBlockAlign) << 32;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetStatus(DWORD* status) {
    if (!status) return DSERR_INVALIDPARAM;
    Guard guard(TheMixer().lock);
    *status = state_->playing ? DSBSTATUS_PLAYING | (state_->looping ? DSBSTATUS_LOOPING : 0) : 0;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetVolume(LONG* volume) {
    if (!volume) return DSERR_INVALIDPARAM;
    Guard guard(TheMixer().lock);
    if (!(state_->flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    *volume = state_->volume;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetVolume(LONG volume) {
    Guard guard(TheMixer().lock);
    // The capability is tested before the range, so a buffer created without volume control
    // answers DSERR_CONTROLUNAVAIL whatever the value.
    if (!(state_->flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume > DSBVOLUME_MAX || volume < DSBVOLUME_MIN) return DSERR_INVALIDPARAM;
    state_->volume = volume;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetPan(LONG* pan) {
    if (!pan) return DSERR_INVALIDPARAM;
    Guard guard(TheMixer().lock);
    if (!(state_->flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    *pan = state_->pan;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetPan(LONG pan) {
    Guard guard(TheMixer().lock);
    if (!(state_->flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan > DSBPAN_RIGHT || pan < DSBPAN_LEFT) return DSERR_INVALIDPARAM;
    state_->pan = pan;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetFrequency(DWORD* frequency) {
    if (!frequency) return DSERR_INVALIDPARAM;
    Guard guard(TheMixer().lock);
    if (!(state_->flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    *frequency = state_->frequency ? state_->frequency : state_->format.nSamplesPerSec;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetFrequency(DWORD frequency) {
    Guard guard(TheMixer().lock);
    if (!(state_->flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
        return DSERR_INVALIDPARAM;
    // DSBFREQUENCY_ORIGINAL is zero and is stored as such; GetFrequency turns it back into the
    // format's own rate.
    state_->frequency = frequency;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Lock(DWORD offset, DWORD bytes, void** region1, DWORD* bytes1, void** region2,
                                 DWORD* bytes2, DWORD flags) {
    if (!region1 || !bytes1) return DSERR_INVALIDPARAM;
    *region1 = nullptr;
    *bytes1 = 0;
    if (region2) *region2 = nullptr;
    if (bytes2) *bytes2 = 0;
    Guard guard(TheMixer().lock);
    BufferState& state = *state_;
    if (state.primary) return DSERR_PRIOLEVELNEEDED;
    if (TheMixer().faults.lock) return DSERR_INVALIDCALL;
    // A buffer has a single staging area, so a second lock is refused until Unlock has ended the
    // first.
    if (state.locked) return DSERR_INVALIDCALL;
    const DWORD size = static_cast<DWORD>(state.samples->size());
    if (flags & DSBLOCK_FROMWRITECURSOR) offset = CursorBytes(state);
    // Tested after the write cursor flag, so the entire buffer wins when both are set.
    if (flags & DSBLOCK_ENTIREBUFFER) {
        offset = 0;
        bytes = size;
    }
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    // The part up to the buffer's end; the rest wraps to the start. In a buffer of 1000 bytes, 300
    // bytes from offset 900 give regions of 100 and 200. The check above keeps the subtraction
    // from going below zero.
    const DWORD first = std::min(bytes, size - offset);
    if (first < bytes && !region2) return DSERR_INVALIDPARAM;
    state.lockStaging = TheMixer().TakeStaging(bytes);
    uint8_t* staged = state.lockStaging.data();
    const dsound::SampleBytes& samples = *state.samples;
    // Samples not yet written are all silence, so the staging is filled instead of copied.
    if (samples.Pristine()) {
        std::memset(staged, samples.Silence(), bytes);
    } else {
        std::memcpy(staged, samples.data() + offset, first);
        std::memcpy(staged + first, samples.data(), bytes - first);
    }
    state.locked = true;
    state.lockOffset = offset;
    state.lockBytes = bytes;
    *region1 = staged;
    *bytes1 = first;
    if (first < bytes) {
        *region2 = staged + first;
        *bytes2 = bytes - first;
    }
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Unlock(void* region1, DWORD bytes1, void* region2, DWORD bytes2) {
    Guard guard(TheMixer().lock);
    BufferState& state = *state_;
    if (!state.locked) return DSERR_INVALIDCALL;
    // The lock ends here even if a check below fails; the staged bytes are then dropped and the
    // samples stay as they were.
    state.locked = false;
    // The staging goes back to the mixer's spares however the unlock ends.
    struct GiveBack {
        // Declared after the guard, so it is destroyed first and the staging is handed back with
        // the mixer lock still held.
        BufferState& state;
        ~GiveBack() { TheMixer().GiveBackStaging(std::move(state.lockStaging)); }
    } giveBack{state};
    if (TheMixer().faults.unlock) return DSERR_INVALIDCALL;
    uint8_t* staged = state.lockStaging.data();
    const DWORD size = static_cast<DWORD>(state.samples->size());
    const DWORD first = std::min<DWORD>(state.lockBytes, size - state.lockOffset);
    const DWORD second = state.lockBytes - first;
    // The caller must return the pointers Lock gave out and may report fewer bytes than it locked,
    // never more. Only the reported bytes are copied. With bytes2 at zero, region2 is not looked
    // at.
    if (region1 != staged || bytes1 > first) return DSERR_INVALIDPARAM;
    if (bytes2 > 0 && (region2 != staged + first || bytes2 > second)) return DSERR_INVALIDPARAM;
    std::memcpy(state.samples->data() + state.lockOffset, staged, bytes1);
    std::memcpy(state.samples->data(), staged + first, bytes2);
    // From now on Lock copies the real samples instead of filling in silence. An unlock that wrote
    // nothing leaves them pristine.
    if (bytes1 + bytes2 > 0) state.samples->MarkWritten();
    return DS_OK;
}

// The cursor is not moved, so playback goes on from where it stands. Calling this on a playing
// buffer only updates the looping flag.
HRESULT IDirectSoundBuffer::Play(DWORD, DWORD, DWORD flags) {
    Guard guard(TheMixer().lock);
    state_->playing = true;
    state_->looping = (flags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Stop() {
    Guard guard(TheMixer().lock);
    // The cursor and the looping flag stay; GetStatus reports looping only while the buffer plays.
    state_->playing = false;
    return DS_OK;
}
