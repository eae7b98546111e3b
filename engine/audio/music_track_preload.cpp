// Opening a music file from memory with vorbisfile.
#include "audio/music_track_preload.h"

#include "audio/music_memory_file.h"
#include "base/engine_log.h"
#include "stx/pack_manager.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

namespace {

void LogOggError(const std::string& fileName, const char* text) {
    engine_log << "Audio OGG Error \"" << fileName << "\" " << text << std::endl;
}

// The whole file, or false when it cannot be read, is empty or is too large.
bool ReadWhole(const std::string& fileName, std::vector<uint8_t>& bytes) {
    const std::shared_ptr<stx::abstract_reader> file = CPackManager::OpenFile(fileName);
    if (!file) return false;
    const uint32_t size = file->size();
    if (size == 0 || size > MaxMusicFileBytes) return false;
    bytes.resize(size);
    try {
        file->read(bytes.data(), size);
    } catch (const stx::abstract_reader::past_end_exception&) {
        return false;
    }
    return true;
}

} // namespace

GMusicTrackPreload::GMusicTrackPreload(const std::string& fileName) : fileName_(fileName) {
    auto memory = std::make_unique<MusicMemoryFile>();
    if (!ReadWhole(fileName, memory->bytes)) {
        LogOggError(fileName, "file does not exist");
        return;
    }
    const ov_callbacks callbacks{&MusicMemoryRead, &MusicMemorySeek, &MusicMemoryClose, &MusicMemoryTell};
    auto decoder = std::make_unique<OggVorbis_File>();
    // On success the decoder owns the memory file and closes it in ov_clear; on failure it stays ours.
    if (ov_open_callbacks(memory.get(), decoder.get(), nullptr, 0, callbacks) != 0) {
        LogOggError(fileName, "couldn't open file");
        return;
    }
    memory.release();
    decoder_ = std::move(decoder);
    length_ = static_cast<float>(ov_time_total(decoder_.get(), -1));
    if (!(length_ >= 0)) length_ = 0;
}

GMusicTrackPreload::~GMusicTrackPreload() {
    if (decoder_) ov_clear(decoder_.get());
}

std::shared_ptr<GMusicTrackPreload> MakeMusicTrackPreload(const std::string& nameWithoutExtension) {
    if (!CPackManager::FileExtExists("ogg", nameWithoutExtension)) {
        engine_log << "Attempt to load nonexistant music file \"" << nameWithoutExtension << "\""
                   << std::endl;
        return {};
    }
    return std::make_shared<GMusicTrackPreload>(nameWithoutExtension + ".ogg");
}
