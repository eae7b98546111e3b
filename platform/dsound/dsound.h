// The stand-in DirectSound 8: the device, sound buffers, their 3-D interfaces and the 3-D listener.
#pragma once

#include "dsound/dsound_types.h"

#include <atomic>
#include <memory>

namespace dsound {
struct BufferState;
}

// Reference counting as the platform does it: born with one reference, deleted by the Release that
// takes the count to zero. Kept apart from the graphics stand-in's base so neither library needs the other.
class DSOUND_API DirectSoundObject {
public:
    DirectSoundObject(const DirectSoundObject&) = delete;
    DirectSoundObject& operator=(const DirectSoundObject&) = delete;

    ULONG AddRef();
    ULONG Release();

protected:
    DirectSoundObject() = default;
    virtual ~DirectSoundObject() = default;

private:
    std::atomic<ULONG> references_{1};
};

// A primary or secondary buffer. Duplicates share the samples of their original and have their own
// cursor, status, volume and 3-D parameters. Every call is safe from any thread.
class DSOUND_API IDirectSoundBuffer : public DirectSoundObject {
public:
    explicit IDirectSoundBuffer(std::unique_ptr<dsound::BufferState> state);

    HRESULT QueryInterface(REFIID id, void** object);
    HRESULT GetCaps(DSBCAPS* caps);
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written);
    HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor);
    HRESULT SetCurrentPosition(DWORD position);
    HRESULT GetStatus(DWORD* status);
    HRESULT GetVolume(LONG* volume);
    // Hundredths of a decibel from -10000 to 0; anything else is refused and the old value kept.
    HRESULT SetVolume(LONG volume);
    HRESULT GetPan(LONG* pan);
    HRESULT SetPan(LONG pan);
    HRESULT GetFrequency(DWORD* frequency);
    HRESULT SetFrequency(DWORD frequency);
    // Two regions when the locked range wraps past the end. The regions stand apart from the samples
    // until Unlock copies back the counts written, so the mixer never reads a half-written region.
    HRESULT Lock(DWORD offset, DWORD bytes, void** region1, DWORD* bytes1, void** region2, DWORD* bytes2,
                 DWORD flags);
    HRESULT Unlock(void* region1, DWORD bytes1, void* region2, DWORD bytes2);
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags);
    HRESULT Stop();

    dsound::BufferState& State() { return *state_; }

private:
    ~IDirectSoundBuffer() override;
    std::unique_ptr<dsound::BufferState> state_;
};
using IDirectSoundBuffer8 = IDirectSoundBuffer;
using LPDIRECTSOUNDBUFFER = IDirectSoundBuffer*;

// The 3-D controls of one secondary buffer; holds a reference to it.
class DSOUND_API IDirectSound3DBuffer : public DirectSoundObject {
public:
    explicit IDirectSound3DBuffer(IDirectSoundBuffer* buffer);

    HRESULT GetAllParameters(DS3DBUFFER* parameters);
    HRESULT SetAllParameters(const DS3DBUFFER* parameters, DWORD apply);
    HRESULT SetPosition(float x, float y, float z, DWORD apply);
    HRESULT SetMinDistance(float distance, DWORD apply);
    HRESULT SetMaxDistance(float distance, DWORD apply);
    HRESULT SetMode(DWORD mode, DWORD apply);

private:
    ~IDirectSound3DBuffer() override;
    IDirectSoundBuffer* buffer_;
};
using IDirectSound3DBuffer8 = IDirectSound3DBuffer;

// The device's one listener, reached through the primary buffer; holds a reference to that buffer.
// Deferred settings wait for CommitDeferredSettings.
class DSOUND_API IDirectSound3DListener : public DirectSoundObject {
public:
    explicit IDirectSound3DListener(IDirectSoundBuffer* primary);

    HRESULT GetAllParameters(DS3DLISTENER* parameters);
    HRESULT SetAllParameters(const DS3DLISTENER* parameters, DWORD apply);
    HRESULT SetPosition(float x, float y, float z, DWORD apply);
    HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                           DWORD apply);
    HRESULT SetDistanceFactor(float factor, DWORD apply);
    HRESULT SetRolloffFactor(float factor, DWORD apply);
    HRESULT CommitDeferredSettings();

private:
    ~IDirectSound3DListener() override;
    IDirectSoundBuffer* primary_;
};
using IDirectSound3DListener8 = IDirectSound3DListener;

class DSOUND_API IDirectSound8 : public DirectSoundObject {
public:
    IDirectSound8() = default;

    HRESULT GetCaps(DSCAPS* caps);
    HRESULT SetCooperativeLevel(HWND window, DWORD level);
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer, void* outer);
    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate);

private:
    ~IDirectSound8() override = default;
    DWORD cooperativeLevel_ = 0;
};
using LPDIRECTSOUND8 = IDirectSound8*;

// Creates the device on the virtual sound card; fails (DSERR_NODRIVER) when the card is set up as absent.
extern "C" DSOUND_API HRESULT DirectSoundCreate8(LPCGUID device, IDirectSound8** directSound, void* outer);
