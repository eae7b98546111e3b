// Mixing 64 voices for 60 seconds of virtual time, and streaming a 30-second Ogg Vorbis track, each
// reported as a multiple of real time (real time is the reference: 1.0 would just keep up). The
// stream path is set beside a plain decode of the same file, measured both ways alike: warm against
// warm in this process (a plain ov_read loop into one fixed buffer) and whole process against whole
// process, start-up included (this program's "--stream-once" and "--decode-once" against
// "oggdec -o /dev/null" where it is installed), the commands taking turns.
#include "audio/audio_device.h"
#include "audio/music_track.h"
#include "audio/music_track_preload.h"
#include "core/engine_globals.h"
#include "dsound/dsound.h"
#include "dsound/dsound_virtual_device.h"
#include "support/bench_process.h"
#include "support/bench_reporter.h"
#include "support/ogg_tone.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include <time.h>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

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

// The engine's whole streaming path for one track: the preload (file read and decoder opened), the
// initial fill, refills every tenth of a second as frames call them, and the one voice's mix. The
// audio globals must be set up.
void StreamTrackOnce(const char* path) {
    auto track = MakeMusicTrack(std::make_shared<GMusicTrackPreload>(path));
    track->Start(false, 0);
    while (!track->IsStopped()) {
        dsound::AdvanceClock(OutputRate / 10);
        track->Refill(0.1f);
    }
}

// The plain decode the stream path is measured against: the file opened with vorbisfile and read to
// its end with ov_read into one fixed buffer. Returns the bytes decoded.
uint64_t DecodeTrackOnce(const char* path) {
    OggVorbis_File file;
    if (ov_fopen(path, &file) != 0) return 0;
    static char chunk[4096];
    uint64_t bytes = 0;
    int section = 0;
    for (long got; (got = ov_read(&file, chunk, sizeof chunk, 0, 2, 1, &section)) > 0;)
        bytes += static_cast<uint64_t>(got);
    ov_clear(&file);
    return bytes;
}

void WriteTrack() {
    std::ofstream("track.ogg", std::ios::binary) << test::EncodeToneOgg(30, 2, 44100);
}

void SetUpAudio() {
    dsound::ResetVirtualDevice(OutputRate, OutputRate);
    LoadEngineGlobals(RasterGlobal::WithoutRaster);
    AudioSetUp(reinterpret_cast<HWND>(uintptr_t{0x1000}), 6, 32, 1600, 6400, 1);
}

void TakeDownAudio() {
    AudioTakeDown();
    UnloadEngineGlobals();
}

void BM_Stream30SecondTrack(benchmark::State& state) {
    SetUpAudio();
    double wall = 0, cpu = 0;
    for (auto _ : state)
        Timed(wall, cpu, [] { StreamTrackOnce("track.ogg"); });
    ReportRealTime(state, 30, wall, cpu);
    TakeDownAudio();
}

void BM_Decode30SecondTrackOnly(benchmark::State& state) {
    double wall = 0, cpu = 0;
    for (auto _ : state)
        Timed(wall, cpu, [] { benchmark::DoNotOptimize(DecodeTrackOnce("track.ogg")); });
    ReportRealTime(state, 30, wall, cpu);
}

BENCHMARK(BM_Decode30SecondTrackOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Stream30SecondTrack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The stream path against the plain decode in this process, one of each in turn round after round so
// that a change of load falls on both; medians of each side's wall and thread CPU times.
void CompareWarm(int rounds) {
    SetUpAudio();
    std::vector<double> decodeWall, decodeCpu, streamWall, streamCpu;
    for (int round = -1; round < rounds; ++round) {
        double dw = 0, dc = 0, sw = 0, sc = 0;
        Timed(dw, dc, [] { benchmark::DoNotOptimize(DecodeTrackOnce("track.ogg")); });
        Timed(sw, sc, [] { StreamTrackOnce("track.ogg"); });
        if (round < 0) continue; // the first of each warms the caches
        decodeWall.push_back(dw);
        decodeCpu.push_back(dc);
        streamWall.push_back(sw);
        streamCpu.push_back(sc);
    }
    TakeDownAudio();
    const double dw = BenchMedian(decodeWall), dc = BenchMedian(decodeCpu);
    const double sw = BenchMedian(streamWall), sc = BenchMedian(streamCpu);
    std::printf("\nWarm against warm (%d rounds taking turns in this process; medians)\n", rounds);
    std::printf("%-40s %10s %10s\n", "", "wall", "CPU");
    std::printf("%-40s %10s %10s\n", "plain ov_read loop, fixed 4 KB buffer", BenchDurationText(dw).c_str(),
                BenchDurationText(dc).c_str());
    std::printf("%-40s %10s %10s\n", "stream path (preload, fills, mix)", BenchDurationText(sw).c_str(),
                BenchDurationText(sc).c_str());
    std::printf("stream path / plain ov_read loop: %.2f wall, %.2f CPU (target: at most 1.2)\n", sw / dw,
                sc / dc);
}

void CompareWholeProcesses(int rounds) {
    const std::string self = BenchSelfPath();
    std::vector<BenchCommand> commands = {
        {"bench_audio --decode-once (ov_read loop)", {self, "--decode-once", "track.ogg"}},
        {"bench_audio --stream-once (stream path)", {self, "--stream-once", "track.ogg"}},
    };
    if (BenchTimeProcess({"oggdec", "--quiet", "--output", "/dev/null", "track.ogg"}).status == 0)
        commands.insert(commands.begin(), {"oggdec --quiet -o /dev/null",
                                           {"oggdec", "--quiet", "--output", "/dev/null", "track.ogg"}});
    else
        std::printf("\noggdec is not installed (Debian package vorbis-tools): left out\n");
    char heading[128];
    std::snprintf(heading, sizeof heading,
                  "Whole process against whole process (start-up included, %d rounds taking turns)", rounds);
    BenchPrintProcessTable(heading, commands, BenchTimeInTurn(commands, rounds), 0);
}

} // namespace

int main(int argc, char** argv) {
    // The whole-process sides: the named track streamed, or decoded, once. The stream's engine log goes
    // to the working folder (the benchmark's own work folder when the benchmark starts it).
    if (argc == 3 && std::strcmp(argv[1], "--decode-once") == 0) return DecodeTrackOnce(argv[2]) > 0 ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "--stream-once") == 0) {
        SetUpAudio();
        StreamTrackOnce(argv[2]);
        TakeDownAudio();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The track and the engine log go to a folder of their own.
    const test::ScopedTempFolder folder("qm-bench-audio-");
    WriteTrack();
    benchmark::RunSpecifiedBenchmarks();
    CompareWarm(15);
    CompareWholeProcesses(7);
    benchmark::Shutdown();
    return 0;
}
