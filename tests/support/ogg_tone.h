// Ogg Vorbis files made at run time with libvorbisenc, and an independent decode to compare against.
#pragma once

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace test {

// A sine tone of the given length; each channel a little higher than the one before.
inline std::string EncodeToneOgg(double seconds, int channels, long rate, double frequency = 440.0) {
    // The encoder state is built in layers, info, then dsp, then block, each set up from the one
    // before; the clears at the end run the other way.
    std::string out;
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, channels, rate, 0.1f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // The stream's serial number is fixed, so it doesn't vary between runs.
    ogg_stream_init(&stream, 1234);
    ogg_page page;
    ogg_packet header, commentHeader, codeHeader, packet;
    // Copies the page at once, since its pointers lead into the stream's own buffers, which later
    // calls reuse.
    const auto appendPage = [&] {
        out.append(reinterpret_cast<const char*>(page.header), page.header_len);
        out.append(reinterpret_cast<const char*>(page.body), page.body_len);
    };
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    // Flushing forces out pages that aren't full, so the three headers end their page and audio
    // starts on a new one, as Vorbis requires.
    while (ogg_stream_flush(&stream, &page))
        appendPage();
    // Moves whatever is ready from blocks to packets to pages. Samples or packets too few to fill
    // the next stage wait for a later call.
    const auto drain = [&] {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page))
                    appendPage();
            }
        }
    };
    // Counts samples per channel, with any fraction cut off: 0.5 seconds at 44100 gives 22050,
    // sent as five chunks of 4096 and one of 1570.
    const long total = static_cast<long>(seconds * rate);
    for (long done = 0; done < total;) {
        const long count = std::min<long>(4096, total - done);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
        // Channel c sounds at 1 + 0.25c times the frequency, so 440 and 550 for two channels.
        // Using done + i keeps the wave unbroken across chunks.
        for (int c = 0; c < channels; ++c)
            for (long i = 0; i < count; ++i)
                buffer[c][i] = static_cast<float>(
                    0.5 * std::sin(2 * 3.14159265358979 * frequency * (1 + 0.25 * c) * (done + i) / rate));
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        drain();
        done += count;
    }
    // A count of 0 tells the encoder the input has ended; the drain after it collects the last
    // blocks.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page))
        appendPage();
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// Decodes bytes to 16-bit little-endian samples with vorbisfile over callbacks of its own.
inline std::vector<int16_t> DecodeOgg(const std::string& bytes) {
    struct Source {
        const std::string* bytes;
        size_t at;
    } source{&bytes, 0};
    // The close callback stays null, so ov_clear leaves the source alone.
    ov_callbacks callbacks{};
    callbacks.read_func = [](void* to, size_t size, size_t count, void* from) -> size_t {
        Source& s = *static_cast<Source*>(from);
        // Never copies past the end; at the end n is 0, which vorbisfile takes as end of file.
        const size_t n = std::min(size * count, s.bytes->size() - s.at);
        std::memcpy(to, s.bytes->data() + s.at, n);
        s.at += n;
        return n;
    };
    callbacks.seek_func = [](void* from, ogg_int64_t offset, int whence) -> int {
        Source& s = *static_cast<Source*>(from);
        const int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? static_cast<int64_t>(s.at)
                                                  : static_cast<int64_t>(s.bytes->size());
        // Clamping keeps the position within the bytes, so the subtraction in the read callback
        // can't wrap.
        s.at =
            static_cast<size_t>(std::clamp<int64_t>(base + offset, 0, static_cast<int64_t>(s.bytes->size())));
        return 0;
    };
    callbacks.tell_func = [](void* from) -> long {
        return static_cast<long>(static_cast<Source*>(from)->at);
    };
    OggVorbis_File file;
    std::vector<int16_t> samples;
    // Input that can't be opened as Vorbis gives an empty result.
    if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) != 0) return samples;
    char chunk[4096];
    int section = 0;
    // The arguments 0, 2, 1 ask for little-endian, two-byte, signed samples, with channels
    // interleaved. The result counts bytes, so 4096 of them add 2048 samples.
    for (long got; (got = ov_read(&file, chunk, sizeof chunk, 0, 2, 1, &section)) != 0;) {
        // A negative result is an error or a gap in the data; decoding stops and the samples so
        // far are returned.
        if (got < 0) break;
        const size_t at = samples.size();
        samples.resize(at + static_cast<size_t>(got) / 2);
        std::memcpy(samples.data() + at, chunk, static_cast<size_t>(got));
    }
    ov_clear(&file);
    return samples;
}

} // namespace test
