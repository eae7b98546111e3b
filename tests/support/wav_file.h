// WAV files written by tests, with any header field set wrong on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// The fields of a WAV file as written; every one can be set wrong on purpose.
struct WavFields {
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

inline std::string MakeWav(const WavFields& fields) {
    std::string sampleBytes;
    for (int16_t s : fields.samples) {
        if (fields.bits == 8)
            sampleBytes += static_cast<char>((s >> 8) + 128);
        else
            Put16(sampleBytes, static_cast<uint16_t>(s));
    }
    std::string out = fields.riff;
    Put32(out, static_cast<uint32_t>(36 + sampleBytes.size()));
    out += fields.wave + fields.fmt;
    Put32(out, 16);
    Put16(out, fields.format);
    Put16(out, static_cast<uint16_t>(fields.channels));
    Put32(out, fields.rate);
    const int16_t align =
        fields.blockAlign >= 0 ? fields.blockAlign : static_cast<int16_t>(fields.channels * fields.bits / 8);
    Put32(out, align * fields.rate);
    Put16(out, static_cast<uint16_t>(align));
    Put16(out, static_cast<uint16_t>(fields.bits));
    if (fields.listChunk) {
        out += "LIST";
        Put32(out, 4);
        out += "INFO";
    }
    out += fields.data;
    Put32(out, static_cast<uint32_t>(fields.dataSize >= 0 ? fields.dataSize
                                                          : static_cast<int64_t>(sampleBytes.size())));
    return out + sampleBytes;
}

} // namespace test
