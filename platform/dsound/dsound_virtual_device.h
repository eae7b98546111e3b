// The virtual sound card behind the stand-in: an explicit clock, the mix of every playing voice into an
// output ring that tests read, and switches that make single calls fail.
#pragma once

#include "dsound/dsound_types.h"

#include <cstdint>
#include <vector>

namespace dsound {

// Each switch makes the named call fail until it is cleared.
struct VirtualDeviceFaults {
    bool noDevice = false;
    bool cooperativeLevel = false;
    bool primaryBuffer = false;
    bool listener = false;
    bool createBuffer = false;
    bool duplicate = false;
    bool buffer3D = false;
    bool lock = false;
    bool unlock = false;
};

// Clears the clock, the output ring and the faults; live buffers stay (they belong to their owners).
DSOUND_API void ResetVirtualDevice(uint32_t outputRate = 44100, uint32_t ringFrames = 88200);
DSOUND_API void SetVirtualDeviceFaults(const VirtualDeviceFaults& faults);
DSOUND_API VirtualDeviceFaults GetVirtualDeviceFaults();

// Moves the clock on by frames of the output rate: every playing voice advances its cursor by its own
// rate and mixes into the ring; a voice that does not loop stops at its end.
DSOUND_API void AdvanceClock(uint32_t frames);
DSOUND_API void AdvanceClockSeconds(double seconds);
DSOUND_API uint32_t OutputRate();
DSOUND_API uint64_t MixedFrames();
// The last frames of the mix, stereo interleaved (left, right), oldest first; at most the ring's size.
DSOUND_API std::vector<float> OutputTail(uint32_t frames);

// Secondary buffers alive and those of them playing.
DSOUND_API uint32_t LiveBufferCount();
DSOUND_API uint32_t PlayingBufferCount();

// Calls that changed the listener (position, orientation, parameters) since the device was reset.
DSOUND_API uint64_t ListenerChangeCount();
// The listener as the mix uses it.
DSOUND_API DS3DLISTENER CurrentListener();

// The linear gain of a volume in hundredths of a decibel (0 for -10000 and below).
DSOUND_API float GainFromVolume(LONG volume);

} // namespace dsound
