// Animation files: the header and the chunks after the "v002" identifier, with every count checked
// against the bytes the file has left.
#include "raster/g_animation.h"

#include "base/engine_log.h"
#include "raster/stream_bytes_left.h"
#include "stx/stream_io.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint32_t ChunkIdBytes = 8;
constexpr uint64_t RootPositionBytes = 12;
constexpr float StepSeconds = 0.25f;

// Why a file is refused; thrown inside the reader only.
struct DamagedAnimation {
    const char* why;
};

class AnimationReader {
public:
    AnimationReader(stx::abstract_reader& in, const std::string& name, AnimationContent& out)
        : in_(in), name_(name), out_(out) {}

    void Read() {
        ReadHeader();
        while (in_.position() < static_cast<int64_t>(in_.size())) {
            char id[ChunkIdBytes];
            in_.read(id, ChunkIdBytes);
            ReadChunk(std::string(id, ChunkIdBytes));
        }
    }

private:
    uint32_t U32() { return stx::read_value<uint32_t>(in_); }
    float Float() { return stx::read_value<float>(in_); }
    Vector3 Point() { return stx::read_value<Vector3>(in_); }

    // The bytes a chunk's counts ask for must be there before anything is allocated.
    void Need(uint64_t bytes) {
        if (bytes > StreamBytesLeft(in_)) throw DamagedAnimation{"a chunk's counts exceed the file"};
    }
    template <class T> void ReadArray(std::vector<T>& into, uint64_t count) {
        Need(count * sizeof(T));
        into.assign(count, T{});
        if (count > 0) in_.read(into.data(), static_cast<uint32_t>(count * sizeof(T)));
    }

    void ReadHeader() {
        AnimationContent& a = out_;
        a.frameCount = U32();
        const float storedLength = Float();
        a.boxMinimum = Point();
        a.boxMaximum = Point();
        a.radius = Float();
        a.horizontalRadius = Float();
        // Every lookup picks a frame, so an animation without one has nothing to give.
        if (a.frameCount == 0) throw DamagedAnimation{"it has no frames"};
        a.centre = (a.boxMinimum + a.boxMaximum) * 0.5f;
        for (float c :
             {a.boxMinimum.x, a.boxMinimum.y, a.boxMinimum.z, a.boxMaximum.x, a.boxMaximum.y, a.boxMaximum.z})
            a.radius = std::max(a.radius, c);
        for (float c : {a.boxMinimum.x, a.boxMinimum.y, a.boxMaximum.x, a.boxMaximum.y})
            a.horizontalRadius = std::max(a.horizontalRadius, c);
        a.boneCount = 0;
        a.effectCount = 0;
        // Lengths round to whole steps; a negative, tiny or non-numeric length is no step at all.
        const float steps = storedLength * 4 + 0.5f;
        a.stepCount = steps >= 1 ? (steps < 4294967296.0f ? static_cast<uint32_t>(steps) : UINT32_MAX) : 0;
        a.length = static_cast<float>(a.stepCount) * StepSeconds;
        // Event times move with the length; without a stored length there is nothing to scale by.
        eventScale_ = storedLength > 0 ? a.length / storedLength : 0;
        a.frameTime = a.length / static_cast<float>(a.frameCount);
    }

    void ReadChunk(const std::string& id) {
        AnimationContent& a = out_;
        const uint64_t frames = a.frameCount;
        if (id == "meshtrns") {
            a.boneCount = U32();
            ReadArray(a.boneValues, a.boneCount);
            ReadArray(a.boneKeys, frames * a.boneCount);
        } else if (id == "efcttrns") {
            a.effectCount = U32();
            ReadArray(a.effectKeys, frames * a.effectCount);
        } else if (id == "evntlist") {
            ReadArray(a.events, U32());
            for (AnimationEvent& event : a.events)
                event.time *= eventScale_;
        } else if (id == "efctprop") {
            AnimationEffectProperty property;
            property.propertyId = U32();
            property.valueCount = U32();
            ReadArray(property.values, property.valueCount);
            ReadArray(property.frameValues, frames * property.valueCount);
            a.effectProperties.push_back(std::move(property));
        } else if (id == "rootposn") {
            SkipBytes(frames * RootPositionBytes);
        } else {
            // Nothing is skipped: the next eight bytes are read as the next identifier.
            engine_log << "Animation Load Error \"" << name_ << "\"Unidentified Animation ChunkID "
                       << Printable(id) << std::endl;
        }
    }

    void SkipBytes(uint64_t bytes) {
        Need(bytes);
        char scratch[4096];
        while (bytes > 0) {
            const uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(bytes, sizeof scratch));
            in_.read(scratch, part);
            bytes -= part;
        }
    }

    // Control bytes of a damaged identifier would break the log line.
    static std::string Printable(std::string id) {
        for (char& c : id)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
        return id;
    }

    stx::abstract_reader& in_;
    const std::string& name_;
    AnimationContent& out_;
    float eventScale_ = 0;
};

} // namespace

bool read_animation_chunks(stx::abstract_reader& stream, const std::string& name, AnimationContent& content) {
    const char* problem = nullptr;
    try {
        AnimationReader(stream, name, content).Read();
        return true;
    } catch (const DamagedAnimation& damaged) {
        problem = damaged.why;
    } catch (const stx::abstract_reader::past_end_exception&) {
        problem = "the file ends early";
    }
    engine_log << "Animation Load Error \"" << name << "\" damaged: " << problem << std::endl;
    return false;
}
