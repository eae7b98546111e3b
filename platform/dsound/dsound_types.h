// DirectSound value types of the stand-in: flags, result codes, wave formats and the 3-D records.
#pragma once

#include "win32/com_results.h"
#include "win32/win_types.h"

#include <cstdint>

#if defined(__GNUC__)
// Declares the DirectSound constants and plain records that the mixer and its callers share, with
// hardly any behaviour of its own. Buffers are described by a wave format and capability flags,
// and 3-D placement by one record for each buffer and one for the listener; the mixer reads these
// directly to choose a sample reader, a rate and a gain. Volumes, pans and flags are bare
// integers, so their units and ranges are a matter of convention and the types do not check them.
#define DSOUND_API __attribute__((visibility("default")))
#else
#define DSOUND_API
#endif

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using REFIID = const GUID&;
using LPCGUID = const GUID*;

constexpr bool operator==(const GUID& a, const GUID& b) {
    // Compared field by field, which keeps the comparison usable in constant expressions, where
    // memcmp is not.
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

// Interface identifiers the stand-in answers in QueryInterface.
constexpr GUID IID_IDirectSound3DListener = {
    0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// Differs from the listener's identifier only in the last digit of Data1, 86 against 84.
constexpr GUID IID_IDirectSound3DBuffer = {
    0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr GUID DS3DALG_DEFAULT = GUID_NULL;

#ifndef QM_D3DVECTOR_DEFINED
#define QM_D3DVECTOR_DEFINED
// The macro around this lets another header that defines the same vector come first; both must
// have the same three floats, since the mixer builds vectors from brace lists in x, y, z order.
struct D3DVECTOR {
    float x, y, z;
};
#endif

constexpr HRESULT DS_OK = 0;
constexpr HRESULT MakeDSoundResult(uint32_t code) {
    // The set top bit makes the result negative as an HRESULT, which marks it as a failure: code
    // 10 becomes 0x8878000A.
    return static_cast<HRESULT>(0x88780000u | code);
}
constexpr HRESULT DSERR_ALLOCATED = MakeDSoundResult(10);
constexpr HRESULT DSERR_CONTROLUNAVAIL = MakeDSoundResult(30);
// Some codes are aliases of general COM results, so they compare equal to those and lie outside
// the 0x8878 range.
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_INVALIDCALL = MakeDSoundResult(50);
constexpr HRESULT DSERR_GENERIC = E_FAIL;
constexpr HRESULT DSERR_PRIOLEVELNEEDED = MakeDSoundResult(70);
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DSERR_BADFORMAT = MakeDSoundResult(100);
constexpr HRESULT DSERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DSERR_NODRIVER = MakeDSoundResult(120);
constexpr HRESULT DSERR_NOINTERFACE = E_NOINTERFACE;

// Cooperative levels.
constexpr DWORD DSSCL_NORMAL = 1;
// The levels are values to compare and not bits to combine: 3 is exclusive, not normal together
// with priority.
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

// Buffer description flags.
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x1;
// Each capability is a single bit, so they are combined with | and tested with &, as VoiceGain
// does for DSBCAPS_CTRL3D.
constexpr DWORD DSBCAPS_STATIC = 0x2;
constexpr DWORD DSBCAPS_LOCHARDWARE = 0x4;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x8;
constexpr DWORD DSBCAPS_CTRL3D = 0x10;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr DWORD DSBCAPS_CTRLPAN = 0x40;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x80;
constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x100;
constexpr DWORD DSBCAPS_STICKYFOCUS = 0x4000;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x8000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x10000;
constexpr DWORD DSBCAPS_MUTE3DATMAXDISTANCE = 0x20000;
constexpr DWORD DSBCAPS_LOCDEFER = 0x40000;

// Play flags and status flags number their bits separately: looping is 0x1 here but 0x4 in the
// status.
constexpr DWORD DSBPLAY_LOOPING = 0x1;
constexpr DWORD DSBPLAY_LOCHARDWARE = 0x2;
constexpr DWORD DSBPLAY_LOCSOFTWARE = 0x4;
constexpr DWORD DSBPLAY_TERMINATEBY_TIME = 0x8;
constexpr DWORD DSBPLAY_TERMINATEBY_DISTANCE = 0x10;
constexpr DWORD DSBPLAY_TERMINATEBY_PRIORITY = 0x20;

constexpr DWORD DSBSTATUS_PLAYING = 0x1;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x2;
constexpr DWORD DSBSTATUS_LOOPING = 0x4;

constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x1;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x2;

// Volumes are hundredths of a decibel of attenuation: 0 is full level, and GainFromVolume treats
// -10000 and below as complete silence.
constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
// The sign names the side that stays at full level and the size is the attenuation of the other
// one, so at either extreme the far side is silent.
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_CENTER = 0;
constexpr LONG DSBPAN_RIGHT = 10000;
// Zero lies below DSBFREQUENCY_MIN, so it cannot be mistaken for a real rate; MixVoice then takes
// the rate from the format.
constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 200000;
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

constexpr DWORD DS3D_IMMEDIATE = 0;
constexpr DWORD DS3D_DEFERRED = 1;
constexpr DWORD DS3DMODE_NORMAL = 0;
constexpr DWORD DS3DMODE_HEADRELATIVE = 1;
// A buffer in this mode is mixed with its plain volume and pan, even when it was made with
// DSBCAPS_CTRL3D.
constexpr DWORD DS3DMODE_DISABLE = 2;

// Device capability flags.
constexpr DWORD DSCAPS_PRIMARYMONO = 0x1;
constexpr DWORD DSCAPS_PRIMARYSTEREO = 0x2;
constexpr DWORD DSCAPS_PRIMARY8BIT = 0x4;
constexpr DWORD DSCAPS_PRIMARY16BIT = 0x8;
constexpr DWORD DSCAPS_CONTINUOUSRATE = 0x10;
constexpr DWORD DSCAPS_EMULDRIVER = 0x20;
constexpr DWORD DSCAPS_CERTIFIED = 0x40;
constexpr DWORD DSCAPS_SECONDARYMONO = 0x100;
constexpr DWORD DSCAPS_SECONDARYSTEREO = 0x200;
constexpr DWORD DSCAPS_SECONDARY8BIT = 0x400;
constexpr DWORD DSCAPS_SECONDARY16BIT = 0x800;

constexpr WORD WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    // Bytes in one frame across all channels, for PCM nChannels * wBitsPerSample / 8: 16-bit
    // stereo gives 4, and at 44100 Hz nAvgBytesPerSec is 176400. BufferState::FrameCount divides
    // by it, so it must not be 0.
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    // A pointer, so copying the description does not copy the format it refers to.
    WAVEFORMATEX* lpwfxFormat;
    GUID guid3DAlgorithm;
};

struct DSBCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwUnlockTransferRate;
    DWORD dwPlayCpuOverhead;
};

struct DSCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMinSecondarySampleRate;
    DWORD dwMaxSecondarySampleRate;
    DWORD dwPrimaryBuffers;
    DWORD dwMaxHwMixingAllBuffers;
    DWORD dwMaxHwMixingStaticBuffers;
    DWORD dwMaxHwMixingStreamingBuffers;
    DWORD dwFreeHwMixingAllBuffers;
    DWORD dwFreeHwMixingStaticBuffers;
    DWORD dwFreeHwMixingStreamingBuffers;
    DWORD dwMaxHw3DAllBuffers;
    DWORD dwMaxHw3DStaticBuffers;
    DWORD dwMaxHw3DStreamingBuffers;
    DWORD dwFreeHw3DAllBuffers;
    DWORD dwFreeHw3DStaticBuffers;
    DWORD dwFreeHw3DStreamingBuffers;
    DWORD dwTotalHwMemBytes;
    DWORD dwFreeHwMemBytes;
    DWORD dwMaxContigFreeHwMemBytes;
    DWORD dwUnlockTransferRateHwBuffers;
    DWORD dwPlayCpuOverheadSwBuffers;
    DWORD dwReserved1;
    DWORD dwReserved2;
};

struct DS3DBUFFER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    DWORD dwInsideConeAngle;
    DWORD dwOutsideConeAngle;
    D3DVECTOR vConeOrientation;
    LONG lConeOutsideVolume;
    // Up to this distance the voice plays at full gain; beyond it the gain falls with the
    // listener's rolloff factor.
    float flMinDistance;
    float flMaxDistance;
    DWORD dwMode;
};

struct DS3DLISTENER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    // Front and top need not have unit length, as Gain3D divides by the length of their cross
    // product, but they must not be parallel if voices are to be panned.
    D3DVECTOR vOrientFront;
    D3DVECTOR vOrientTop;
    float flDistanceFactor;
    float flRolloffFactor;
    float flDopplerFactor;
};

constexpr float DS3D_DEFAULTMINDISTANCE = 1.0f;
// So large that, unless a buffer sets its own maximum, the cut-off in practice does not come into
// play.
constexpr float DS3D_DEFAULTMAXDISTANCE = 1e9f;
constexpr float DS3D_DEFAULTDISTANCEFACTOR = 1.0f;
constexpr float DS3D_DEFAULTROLLOFFFACTOR = 1.0f;
constexpr float DS3D_DEFAULTDOPPLERFACTOR = 1.0f;
