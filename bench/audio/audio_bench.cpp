// Mixing 64 voices for 60 seconds of virtual time, and streaming a 30-second Ogg Vorbis track, each
// reported as a multiple of real time (real time is the reference: 1.0 would just keep up).
#include "audio/audio_device.h"
#include "audio/music_track.h"
#include "audio/music_track_preload.h"
#include "core/engine_globals.h"
#include "dsound/dsound.h"
#include "dsound/dsound_virtual_device.h"
#include "support/ogg_tone.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <time.h>

namespace {

constexpr uint32_t OutputRate = 44100;

// The machine is shared with builds, so besides the wall clock the figures are also given in this
// thread's CPU time, which other processes do not stretch.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Times body on the wall clock and in thread CPU time, adding both.
template <class Body> void Timed(double& wall, double& cpu, Body&& body) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadSeconds();
    body();
    cpu += ThreadSeconds() - cpuStart;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ReportRealTime(benchmark::State& state, double soundSeconds, double wall, double cpu) {
    const double sound = soundSeconds * static_cast<double>(state.iterations());
    state.counters["x_real_time"] = sound / wall;
    state.counters["x_real_time_cpu"] = sound / cpu;
}

IDirectSoundBuffer* MakeVoice(IDirectSound8& device, int index) {
    // A mix of what the engine plays: 3-D mono effects at 22.05 kHz, stereo music at 44.1 kHz, some 8-bit.
    const bool stereo = index % 8 == 0;
    const bool eightBit = index % 5 == 0;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = stereo ? 2 : 1;
    format.nSamplesPerSec = stereo ? 44100 : 22050;
    format.wBitsPerSample = eightBit ? 8 : 16;
    format.nBlockAlign = static_cast<WORD>(format.nChannels * format.wBitsPerSample / 8);
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    DSBUFFERDESC description{};
    description.dwSize = sizeof description;
    description.dwFlags =
        stereo ? DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN : DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE;
    description.dwBufferBytes = format.nAvgBytesPerSec; // one second, looping
    description.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    if (FAILED(device.CreateSoundBuffer(&description, &buffer, nullptr))) std::abort();
    void* region = nullptr;
    DWORD bytes = 0;
    buffer->Lock(0, 0, &region, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
    auto* at = static_cast<uint8_t*>(region);
    for (DWORD i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(i * 37 + index);
    buffer->Unlock(region, bytes, nullptr, 0);
    if (!stereo) {
        void* placed = nullptr;
        buffer->QueryInterface(IID_IDirectSound3DBuffer, &placed);
        auto* buffer3D = static_cast<IDirectSound3DBuffer*>(placed);
        buffer3D->SetPosition(static_cast<float>(index * 100), 0, 500, DS3D_IMMEDIATE);
        buffer3D->SetMinDistance(1600, DS3D_IMMEDIATE);
        buffer3D->SetMaxDistance(64000, DS3D_IMMEDIATE);
        buffer3D->Release();
    }
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    return buffer;
}

void BM_Mix64VoicesFor60Seconds(benchmark::State& state) {
    dsound::ResetVirtualDevice(OutputRate, OutputRate);
    IDirectSound8* device = nullptr;
    DirectSoundCreate8(nullptr, &device, nullptr);
    std::vector<IDirectSoundBuffer*> voices;
    for (int i = 0; i < 64; ++i)
        voices.push_back(MakeVoice(*device, i));
    double wall = 0, cpu = 0;
    for (auto _ : state)
        Timed(wall, cpu, [] { dsound::AdvanceClock(60 * OutputRate); });
    if (dsound::PlayingBufferCount() != 64) state.SkipWithError("a voice stopped");
    ReportRealTime(state, 60, wall, cpu);
    for (IDirectSoundBuffer* voice : voices)
        voice->Release();
    device->Release();
}
BENCHMARK(BM_Mix64VoicesFor60Seconds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The engine's whole streaming path: the initial fill, refills every tenth of a second as frames call
// them, and the one voice's mix.
void BM_Stream30SecondTrack(benchmark::State& state) {
    { std::ofstream("track.ogg", std::ios::binary) << test::EncodeToneOgg(30, 2, 44100); }
    dsound::ResetVirtualDevice(OutputRate, OutputRate);
    LoadEngineGlobals(RasterGlobal::WithoutRaster);
    AudioSetUp(reinterpret_cast<HWND>(uintptr_t{0x1000}), 6, 32, 1600, 6400, 1);
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        Timed(wall, cpu, [] {
            auto track = MakeMusicTrack(std::make_shared<GMusicTrackPreload>("track.ogg"));
            track->Start(false, 0);
            while (!track->IsStopped()) {
                dsound::AdvanceClock(OutputRate / 10);
                track->Refill(0.1f);
            }
        });
    }
    ReportRealTime(state, 30, wall, cpu);
    AudioTakeDown();
    UnloadEngineGlobals();
}
BENCHMARK(BM_Stream30SecondTrack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The decoder alone over the same file, to show how much of the streaming time is vorbisfile's.
void BM_Decode30SecondTrackOnly(benchmark::State& state) {
    const std::string bytes = test::EncodeToneOgg(30, 2, 44100);
    double wall = 0, cpu = 0;
    for (auto _ : state)
        Timed(wall, cpu, [&] { benchmark::DoNotOptimize(test::DecodeOgg(bytes).size()); });
    ReportRealTime(state, 30, wall, cpu);
}
BENCHMARK(BM_Decode30SecondTrackOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The track and the engine log go to a folder of their own.
    const test::ScopedTempFolder folder("qm-bench-audio-");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
