// WAV files written by tests, with any header field set wrong on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// The fields of a WAV file as written; every one can be set wrong on purpose.
struct WavSpec {
    std::string riff = "RIFF";
    std::string wave = "WAVE";
    std::string fmt = "fmt ";
    std::string data = "data";
    uint16_t format = 1;
    int16_t channels = 1;
    uint32_t rate = 22050;
    int16_t bits = 16;
    int16_t blockAlign = -1; // -1: channels * bits / 8
    std::vector<int16_t> samples = std::vector<int16_t>(2205, 16384);
    int64_t dataSize = -1;  // -1: the bytes of the samples
    bool listChunk = false; // a LIST chunk between "fmt " and "data"
};

inline void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(v >> (8 * i) & 0xFF);
}
inline void Put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

inline std::string MakeWav(const WavSpec& spec) {
    std::string sampleBytes;
    for (int16_t s : spec.samples) {
        if (spec.bits == 8)
            sampleBytes += static_cast<char>((s >> 8) + 128);
        else
            Put16(sampleBytes, static_cast<uint16_t>(s));
    }
    std::string out = spec.riff;
    Put32(out, static_cast<uint32_t>(36 + sampleBytes.size()));
    out += spec.wave + spec.fmt;
    Put32(out, 16);
    Put16(out, spec.format);
    Put16(out, static_cast<uint16_t>(spec.channels));
    Put32(out, spec.rate);
    const int16_t align =
        spec.blockAlign >= 0 ? spec.blockAlign : static_cast<int16_t>(spec.channels * spec.bits / 8);
    Put32(out, align * spec.rate);
    Put16(out, static_cast<uint16_t>(align));
    Put16(out, static_cast<uint16_t>(spec.bits));
    if (spec.listChunk) {
        out += "LIST";
        Put32(out, 4);
        out += "INFO";
    }
    out += spec.data;
    Put32(out, static_cast<uint32_t>(spec.dataSize >= 0 ? spec.dataSize
                                                        : static_cast<int64_t>(sampleBytes.size())));
    return out + sampleBytes;
}

} // namespace test
