// The virtual sound card's buffers: what Lock shows and Unlock keeps, and the mix of a looping voice
// into the output ring across the ring's end and the buffer's end.
#include "dsound/dsound.h"
#include "dsound/dsound_virtual_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Card {
    Card(uint32_t rate, uint32_t ringFrames) {
        dsound::ResetVirtualDevice(rate, ringFrames);
        DirectSoundCreate8(nullptr, &device, nullptr);
    }
    ~Card() {
        for (IDirectSoundBuffer* buffer : buffers)
            buffer->Release();
        device->Release();
        dsound::ResetVirtualDevice();
    }
    IDirectSoundBuffer* Make(WORD channels, WORD bits, DWORD rate, DWORD bytes) {
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = channels;
        format.nSamplesPerSec = rate;
        format.wBitsPerSample = bits;
        format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
        format.nAvgBytesPerSec = format.nBlockAlign * rate;
        DSBUFFERDESC description{};
        description.dwSize = sizeof description;
        description.dwFlags = DSBCAPS_CTRLVOLUME;
        description.dwBufferBytes = bytes;
        description.lpwfxFormat = &format;
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
        buffers.push_back(buffer);
        return buffer;
    }

    IDirectSound8* device = nullptr;
    std::vector<IDirectSoundBuffer*> buffers;
};

// The whole buffer as a lock shows it.
std::vector<uint8_t> Contents(IDirectSoundBuffer& buffer) {
    void* region = nullptr;
    DWORD bytes = 0;
    EXPECT_EQ(buffer.Lock(0, 0, &region, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    std::vector<uint8_t> seen(static_cast<uint8_t*>(region), static_cast<uint8_t*>(region) + bytes);
    buffer.Unlock(region, 0, nullptr, 0);
    return seen;
}

// Locks bytes at offset, fills both regions with value and unlocks keeping the first kept1 and kept2
// bytes of them.
void Write(IDirectSoundBuffer& buffer, DWORD offset, DWORD bytes, uint8_t value, DWORD kept1, DWORD kept2) {
    void* region1 = nullptr;
    void* region2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    ASSERT_EQ(buffer.Lock(offset, bytes, &region1, &bytes1, &region2, &bytes2, 0), DS_OK);
    std::memset(region1, value, bytes1);
    if (region2) std::memset(region2, value, bytes2);
    EXPECT_EQ(buffer.Unlock(region1, kept1, region2, kept2), DS_OK);
}

TEST(VirtualBuffer, LockShowsSilenceUntilWrittenAndUnlockKeepsTheCountsGiven) {
    struct Row {
        WORD bits;
        uint8_t silence;
    };
    for (const Row row : {Row{16, 0x00}, Row{8, 0x80}}) {
        Card card(44100, 4410);
        IDirectSoundBuffer& buffer = *card.Make(1, row.bits, 22050, 1000);
        std::vector<uint8_t> expected(1000, row.silence);
        EXPECT_EQ(Contents(buffer), expected) << row.bits;

        // Of 100 bytes staged, 60 are kept; a wrapping lock keeps 10 of its end and 5 of its start.
        Write(buffer, 100, 100, 0x11, 60, 0);
        Write(buffer, 990, 30, 0x22, 10, 5);
        std::fill(expected.begin() + 100, expected.begin() + 160, 0x11);
        std::fill(expected.begin() + 990, expected.end(), 0x22);
        std::fill(expected.begin(), expected.begin() + 5, 0x22);
        EXPECT_EQ(Contents(buffer), expected) << row.bits;

        // A refused unlock keeps nothing, and the buffer locks again afterwards.
        dsound::VirtualDeviceFaults faults;
        faults.unlock = true;
        dsound::SetVirtualDeviceFaults(faults);
        void* region = nullptr;
        DWORD bytes = 0;
        ASSERT_EQ(buffer.Lock(0, 50, &region, &bytes, nullptr, nullptr, 0), DS_OK);
        std::memset(region, 0x33, bytes);
        EXPECT_EQ(buffer.Unlock(region, bytes, nullptr, 0), DSERR_INVALIDCALL);
        dsound::SetVirtualDeviceFaults({});
        EXPECT_EQ(Contents(buffer), expected) << row.bits;
    }
}

TEST(VirtualBuffer, BuffersLockedTogetherGetRegionsOfTheirOwn) {
    Card card(44100, 4410);
    IDirectSoundBuffer& first = *card.Make(2, 16, 44100, 4000);
    IDirectSoundBuffer& second = *card.Make(2, 16, 44100, 4000);
    Write(first, 0, 4000, 0x44, 4000, 0); // leaves a spare staging block behind
    void* region1 = nullptr;
    void* region2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    ASSERT_EQ(first.Lock(0, 4000, &region1, &bytes1, nullptr, nullptr, 0), DS_OK);
    ASSERT_EQ(second.Lock(0, 4000, &region2, &bytes2, nullptr, nullptr, 0), DS_OK);
    EXPECT_NE(region1, region2);
    EXPECT_EQ(static_cast<uint8_t*>(region1)[0], 0x44);
    EXPECT_EQ(static_cast<uint8_t*>(region2)[0], 0x00);
    std::memset(region2, 0x55, bytes2);
    EXPECT_EQ(second.Unlock(region2, bytes2, nullptr, 0), DS_OK);
    EXPECT_EQ(first.Unlock(region1, bytes1, nullptr, 0), DS_OK);
    EXPECT_EQ(Contents(first), std::vector<uint8_t>(4000, 0x44));
    EXPECT_EQ(Contents(second), std::vector<uint8_t>(4000, 0x55));
}

// A looping voice at the output's rate whose length is no multiple of the mix block, into a ring whose
// length is none either: every output frame is the voice's frame at that time, scaled to [-1, 1).
TEST(VirtualBuffer, LoopingVoiceReachesTheRingFrameForFrame) {
    constexpr uint32_t RingFrames = 1500, VoiceFrames = 1237;
    Card card(44100, RingFrames);
    IDirectSoundBuffer& voice = *card.Make(2, 16, 44100, VoiceFrames * 4);
    std::vector<int16_t> samples(2 * VoiceFrames);
    for (uint32_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<int32_t>(i * 97 % 65536) - 32768);
    void* region = nullptr;
    DWORD bytes = 0;
    ASSERT_EQ(voice.Lock(0, 0, &region, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    std::memcpy(region, samples.data(), bytes);
    voice.Unlock(region, bytes, nullptr, 0);
    voice.Play(0, 0, DSBPLAY_LOOPING);
    for (const uint32_t advance : {700u, 1300u, 2049u, 999u}) {
        dsound::AdvanceClock(advance);
        const uint64_t mixed = dsound::MixedFrames();
        const uint64_t count = std::min<uint64_t>(mixed, RingFrames);
        const std::vector<float> heard = dsound::OutputTail(RingFrames);
        ASSERT_EQ(heard.size(), 2 * count);
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t frame = (mixed - count + i) % VoiceFrames;
            ASSERT_EQ(heard[2 * i], samples[2 * frame] / 32768.0f) << mixed << " " << i;
            ASSERT_EQ(heard[2 * i + 1], samples[2 * frame + 1] / 32768.0f) << mixed << " " << i;
        }
    }
}

} // namespace
