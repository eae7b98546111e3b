// The 44-byte header of the WAV files that sound effects load, and the checks it must pass.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t WavHeaderSize = 44;
// Effects are short sounds; a larger data chunk is a broken or hostile file (mods ship their own packs).
constexpr uint32_t MaxWavDataBytes = 64u << 20;

struct WavHeader {
    char chunkId[4];
    uint32_t chunkSize;
    char format[4];
    char fmtId[4];
    uint32_t fmtSize;
    uint16_t audioFormat;
    int16_t channels;
    uint32_t sampleRate;
    uint32_t byteRate;
    int16_t blockAlign;
    int16_t bitsPerSample;
    char dataId[4];
    uint32_t dataSize;
};

// Reads the little-endian fields of the first WavHeaderSize bytes.
WavHeader ParseWavHeader(const uint8_t* bytes);

// Empty when the header can be loaded; otherwise what follows the effect's name in the error line.
// bytesLeft counts the bytes after the header.
std::string CheckWavHeader(const WavHeader& header, bool is3D, uint64_t bytesLeft);
