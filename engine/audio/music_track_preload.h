// An opened music file: the whole Ogg Vorbis file in memory with its decoder and its length.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct OggVorbis_File;

// Music files are read whole into memory; a larger one is refused rather than exhausting memory.
constexpr uint32_t MaxMusicFileBytes = 256u << 20;

// Held by shared ownership (a queued command and the track); used by one thread at a time.
class GMusicTrackPreload {
public:
    // Reads fileName (extension included) through the pack file system and opens it; logs and stays
    // unopened (length 0, decodes nothing) when that fails.
    explicit GMusicTrackPreload(const std::string& fileName);
    ~GMusicTrackPreload();
    GMusicTrackPreload(const GMusicTrackPreload&) = delete;
    GMusicTrackPreload& operator=(const GMusicTrackPreload&) = delete;

    // Null when the file could not be opened.
    OggVorbis_File* Decoder() const { return decoder_.get(); }
    float Length() const { return length_; }
    const std::string& FileName() const { return fileName_; }

private:
    std::unique_ptr<OggVorbis_File> decoder_;
    float length_ = 0;
    std::string fileName_;
};

// Null (logged) when name + ".ogg" exists neither on disk nor in its pack.
std::shared_ptr<GMusicTrackPreload> MakeMusicTrackPreload(const std::string& nameWithoutExtension);
