// The 3-D interfaces: a buffer's placement and distances, and the device's one listener.
#include "dsound/dsound.h"
#include "dsound/dsound_mixer.h"

#include <cmath>

using dsound::TheMixer;

namespace {

using Guard = std::lock_guard<std::mutex>;

// The vector setters here call this before storing, so no NaN or infinite coordinate gets through
// them to the mixer's records.
bool Finite(const D3DVECTOR& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Both ends must be finite, the minimum above zero and the maximum no smaller than it. Equal
// distances pass: 5 and 5 is valid, 5 and 4 is not.
bool ValidDistances(float minimum, float maximum) {
    return std::isfinite(minimum) && std::isfinite(maximum) && minimum > 0 && maximum >= minimum;
}

} // namespace

// The reference taken here keeps the buffer's state alive for as long as this interface exists,
// even after the caller has released the buffer itself.
IDirectSound3DBuffer::IDirectSound3DBuffer(IDirectSoundBuffer* buffer) : buffer_(buffer) {
    buffer_->AddRef();
}

IDirectSound3DBuffer::~IDirectSound3DBuffer() {
    // This may be the buffer's last reference. A secondary buffer's destructor takes the mixer
    // lock, which is not recursive, so this interface must not be released while that lock is
    // held.
    buffer_->Release();
}

HRESULT IDirectSound3DBuffer::GetAllParameters(DS3DBUFFER* parameters) {
    if (!parameters) return DSERR_INVALIDPARAM;
    Guard guard(TheMixer().lock);
    *parameters = buffer_->State().parameters3D;
    return DS_OK;
}

// The unnamed apply argument is ignored: a buffer's 3-D change takes effect at once, even when the
// caller asks for a deferred one. The whole record is checked first, so a refused call changes
// nothing.
HRESULT IDirectSound3DBuffer::SetAllParameters(const DS3DBUFFER* parameters, DWORD) {
    if (!parameters || !Finite(parameters->vPosition) ||
        !ValidDistances(parameters->flMinDistance, parameters->flMaxDistance) ||
        parameters->dwMode > DS3DMODE_DISABLE || parameters->lConeOutsideVolume < DSBVOLUME_MIN ||
        parameters->lConeOutsideVolume > DSBVOLUME_MAX)
        return DSERR_INVALIDPARAM;
    Guard guard(TheMixer().lock);
    buffer_->State().parameters3D = *parameters;
    // The caller's dwSize is not checked; the stored one is set here so that GetAllParameters
    // hands out a correct size.
    buffer_->State().parameters3D.dwSize = sizeof(DS3DBUFFER);
    return DS_OK;
}

HRESULT IDirectSound3DBuffer::SetPosition(float x, float y, float z, DWORD) {
    if (!Finite({x, y, z})) return DSERR_INVALIDPARAM;
    Guard guard(TheMixer().lock);
    buffer_->State().parameters3D.vPosition = {x, y, z};
    return DS_OK;
}

// The new minimum is judged against the stored maximum, so the check has to run under the lock.
// Order matters to callers: going from 1..10 to 20..50 needs SetMaxDistance first, because a
// minimum of 20 is refused while the maximum is still 10.
HRESULT IDirectSound3DBuffer::SetMinDistance(float distance, DWORD) {
    Guard guard(TheMixer().lock);
    DS3DBUFFER& p = buffer_->State().parameters3D;
    if (!ValidDistances(distance, p.flMaxDistance)) return DSERR_INVALIDPARAM;
    p.flMinDistance = distance;
    return DS_OK;
}

HRESULT IDirectSound3DBuffer::SetMaxDistance(float distance, DWORD) {
    Guard guard(TheMixer().lock);
    DS3DBUFFER& p = buffer_->State().parameters3D;
    if (!ValidDistances(p.flMinDistance, distance)) return DSERR_INVALIDPARAM;
    p.flMaxDistance = distance;
    return DS_OK;
}

HRESULT IDirectSound3DBuffer::SetMode(DWORD mode, DWORD) {
    if (mode > DS3DMODE_DISABLE) return DSERR_INVALIDPARAM;
    Guard guard(TheMixer().lock);
    buffer_->State().parameters3D.dwMode = mode;
    return DS_OK;
}

IDirectSound3DListener::IDirectSound3DListener(IDirectSoundBuffer* primary) : primary_(primary) {
    primary_->AddRef();
}

IDirectSound3DListener::~IDirectSound3DListener() {
    primary_->Release();
}

namespace {

// Immediate changes apply at once and also reach the pending record, so a later commit keeps them.
template <class Change> HRESULT ChangeListener(DWORD apply, Change&& change) {
    dsound::Mixer& mixer = TheMixer();
    Guard guard(mixer.lock);
    // Deferred changes are counted as well as immediate ones.
    ++mixer.listenerChanges;
    // With nothing pending, the deferred record may be out of date. It starts again from the live
    // listener, so a commit alters only what was changed since.
    if (!mixer.listenerDeferred) mixer.deferredListener = mixer.listener;
    // Example: a deferred position followed by an immediate rolloff puts both into the pending
    // record but only the rolloff into the live one; the commit then brings in the position and
    // keeps the rolloff.
    change(mixer.deferredListener);
    if (apply == DS3D_DEFERRED) {
        mixer.listenerDeferred = true;
    } else {
        change(mixer.listener);
    }
    return DS_OK;
}

} // namespace

// Reports the live listener; settings still waiting for a commit do not show here.
HRESULT IDirectSound3DListener::GetAllParameters(DS3DLISTENER* parameters) {
    if (!parameters) return DSERR_INVALIDPARAM;
    Guard guard(TheMixer().lock);
    *parameters = TheMixer().listener;
    return DS_OK;
}

HRESULT IDirectSound3DListener::SetAllParameters(const DS3DLISTENER* parameters, DWORD apply) {
    // The comparisons are written negated so that NaN, which fails every comparison, is refused
    // too.
    if (!parameters || !Finite(parameters->vPosition) || !Finite(parameters->vOrientFront) ||
        !Finite(parameters->vOrientTop) || !(parameters->flDistanceFactor > 0) ||
        !(parameters->flRolloffFactor >= 0))
        return DSERR_INVALIDPARAM;
    DS3DLISTENER record = *parameters;
    // The size is set on a local copy, which leaves the caller's record untouched. The change may
    // run twice, once for each listener record, and stores the same values both times.
    record.dwSize = sizeof record;
    return ChangeListener(apply, [&](DS3DLISTENER& l) { l = record; });
}

HRESULT IDirectSound3DListener::SetPosition(float x, float y, float z, DWORD apply) {
    if (!Finite({x, y, z})) return DSERR_INVALIDPARAM;
    return ChangeListener(apply, [&](DS3DLISTENER& l) { l.vPosition = {x, y, z}; });
}

HRESULT IDirectSound3DListener::SetOrientation(float frontX, float frontY, float frontZ, float topX,
                                               float topY, float topZ, DWORD apply) {
    if (!Finite({frontX, frontY, frontZ}) || !Finite({topX, topY, topZ})) return DSERR_INVALIDPARAM;
    return ChangeListener(apply, [&](DS3DLISTENER& l) {
        l.vOrientFront = {frontX, frontY, frontZ};
        l.vOrientTop = {topX, topY, topZ};
    });
}

HRESULT IDirectSound3DListener::SetDistanceFactor(float factor, DWORD apply) {
    if (!(factor > 0) || !std::isfinite(factor)) return DSERR_INVALIDPARAM;
    return ChangeListener(apply, [&](DS3DLISTENER& l) { l.flDistanceFactor = factor; });
}

HRESULT IDirectSound3DListener::SetRolloffFactor(float factor, DWORD apply) {
    if (!(factor >= 0) || !std::isfinite(factor)) return DSERR_INVALIDPARAM;
    return ChangeListener(apply, [&](DS3DLISTENER& l) { l.flRolloffFactor = factor; });
}

HRESULT IDirectSound3DListener::CommitDeferredSettings() {
    dsound::Mixer& mixer = TheMixer();
    Guard guard(mixer.lock);
    // With nothing deferred the live listener stays as it is, so a commit without pending settings
    // does no harm and still succeeds.
    if (mixer.listenerDeferred) mixer.listener = mixer.deferredListener;
    mixer.listenerDeferred = false;
    return DS_OK;
}
