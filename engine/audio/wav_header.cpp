// Parsing and checking the WAV header of a sound effect.
#include "audio/wav_header.h"

#include <cstring>

namespace {

// Turns the raw header bytes into a WavHeader, then decides whether the sound can be loaded.
// Parsing judges nothing and reads at fixed offsets, so the caller must supply all 44 bytes.
// CheckWavHeader returns the text of the first rule broken, and its later tests rely on the
// earlier ones.
uint32_t Read32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

uint16_t Read16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

bool IsId(const char (&field)[4], const char* id) {
    // The id fields have no terminating zero, so exactly four bytes are compared.
    return std::memcmp(field, id, 4) == 0;
}

std::string WrongId(const char* name, const char (&found)[4], const char* expected) {
    return std::string(name) + "=" + std::string(found, 4) + " not '" + expected + "'";
}

} // namespace

WavHeader ParseWavHeader(const uint8_t* bytes) {
    WavHeader h{};
    std::memcpy(h.chunkId, bytes, 4);
    h.chunkSize = Read32(bytes + 4);
    std::memcpy(h.format, bytes + 8, 4);
    std::memcpy(h.fmtId, bytes + 12, 4);
    h.fmtSize = Read32(bytes + 16);
    h.audioFormat = Read16(bytes + 20);
    // The sign matters: a stored 0xFFFF becomes -1, passes the stereo test and is refused by the
    // channel test further down.
    h.channels = static_cast<int16_t>(Read16(bytes + 22));
    h.sampleRate = Read32(bytes + 24);
    h.byteRate = Read32(bytes + 28);
    h.blockAlign = static_cast<int16_t>(Read16(bytes + 32));
    h.bitsPerSample = static_cast<int16_t>(Read16(bytes + 34));
    // The data chunk is expected right after a 16-byte fmt body; with another chunk in between,
    // its id lands here and the check refuses the file.
    std::memcpy(h.dataId, bytes + 36, 4);
    h.dataSize = Read32(bytes + 40);
    return h;
}

std::string CheckWavHeader(const WavHeader& h, bool is3D, uint64_t bytesLeft) {
    if (h.audioFormat != 1) return "compression not supported format=" + std::to_string(h.audioFormat);
    if (is3D && h.channels > 1) return "3d sounds can not be stereo";
    // The ids are compared as the little-endian numbers they are, hence the reversed spelling.
    if (!IsId(h.chunkId, "RIFF")) return WrongId("FileHeader.header", h.chunkId, "FFIR");
    if (!IsId(h.format, "WAVE")) return WrongId("FileHeader.format", h.format, "EVAW");
    if (!IsId(h.fmtId, "fmt ")) return WrongId("FileHeader.fmt.header", h.fmtId, " tmf");
    if (!IsId(h.dataId, "data")) return WrongId("FileHeader.data.header", h.dataId, "atad");
    // 16-bit mono gives 1 * 16 / 8 = 2. Three 16-bit channels with blockAlign 6 also pass here, so
    // the channel and bit tests below are still needed.
    if (h.channels * h.bitsPerSample / 8 != h.blockAlign)
        return "file integrity check possible causes not PCM data channels*bitsPerSample/8!=blockAlign";
    // What the device could not play, or the file cannot hold.
    if (h.channels != 1 && h.channels != 2) return "unsupported channels=" + std::to_string(h.channels);
    if (h.bitsPerSample != 8 && h.bitsPerSample != 16)
        return "unsupported bitsPerSample=" + std::to_string(h.bitsPerSample);
    if (h.sampleRate < 100 || h.sampleRate > 200000)
        return "unsupported sampleRate=" + std::to_string(h.sampleRate);
    // By now blockAlign can only be 1, 2 or 4, so the cast to unsigned cannot turn a negative
    // value into a huge one.
    if (h.dataSize < static_cast<uint32_t>(h.blockAlign))
        return "data size=" + std::to_string(h.dataSize) + " holds no sample";
    if (h.dataSize > MaxWavDataBytes)
        return "data size=" + std::to_string(h.dataSize) + " above the limit of " +
               std::to_string(MaxWavDataBytes);
    if (h.dataSize > bytesLeft)
        return "data size=" + std::to_string(h.dataSize) + " beyond the " + std::to_string(bytesLeft) +
               " bytes left in the file";
    return {};
}
