// Writing and reading input events in a peer's input message.
#include "scenario/g_input_event.h"

#include "core/engine_log.h"
#include "stx/abstract_stream.h"

#include <algorithm>

namespace {

void WriteUnsigned(stx::abstract_writer& writer, uint32_t value, uint32_t count) {
    uint8_t bytes[2];
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    writer.write(bytes, count);
}

uint32_t ReadUnsigned(stx::abstract_reader& reader, uint32_t count) {
    uint8_t bytes[2] = {};
    reader.read(bytes, count);
    return bytes[0] | (count > 1 ? static_cast<uint32_t>(bytes[1]) << 8 : 0u);
}

int64_t BytesLeft(stx::abstract_reader& reader) {
    return static_cast<int64_t>(reader.size()) - reader.position();
}

// Thrown inside the reader when a count promises more than the message holds.
struct Truncated {};

void Require(stx::abstract_reader& reader, int64_t bytes) {
    if (BytesLeft(reader) < bytes) throw Truncated{};
}

} // namespace

void WriteInputEvent(const GInputEvent& event, stx::abstract_writer& writer) {
    WriteUnsigned(writer, event.kind & 0xFF, 1);
    const size_t positional = std::min<size_t>(event.parameters.size(), 65535);
    const size_t named = std::min<size_t>(event.named.size(), 65535);
    WriteUnsigned(writer, static_cast<uint32_t>(positional), 2);
    WriteUnsigned(writer, static_cast<uint32_t>(named), 2);
    for (size_t i = 0; i < positional; ++i)
        event.parameters[i].Write(writer);
    size_t written = 0;
    for (const auto& [key, value] : event.named) {
        if (written++ == named) break;
        const uint32_t length = static_cast<uint32_t>(std::min<size_t>(key.size(), 255));
        WriteUnsigned(writer, length, 1);
        if (length != 0) writer.write(key.data(), length);
        value.Write(writer);
    }
}

bool ReadInputEvent(stx::abstract_reader& reader, GInputEvent& event, int32_t peerSlot) {
    event = GInputEvent();
    try {
        Require(reader, 5);
        event.kind = ReadUnsigned(reader, 1);
        const uint32_t positional = ReadUnsigned(reader, 2);
        const uint32_t named = ReadUnsigned(reader, 2);
        // Every value takes at least its kind byte, every named one its key length too.
        Require(reader, static_cast<int64_t>(positional) + 2 * static_cast<int64_t>(named));
        event.parameters.resize(positional);
        for (GEventValue& value : event.parameters)
            if (!value.Read(reader)) throw Truncated{};
        for (uint32_t i = 0; i < named; ++i) {
            const uint32_t length = ReadUnsigned(reader, 1);
            Require(reader, static_cast<int64_t>(length) + 1);
            std::string key(length, '\0');
            if (length != 0) reader.read(key.data(), length);
            GEventValue value;
            if (!value.Read(reader)) throw Truncated{};
            event.named[std::move(key)] = std::move(value);
        }
        return true;
    } catch (const Truncated&) {
    } catch (const stx::abstract_reader::past_end_exception&) {
    }
    RunLoggingSafely(
        [&] { engine_log << "Dropped a malformed input event from peer " << peerSlot << std::endl; });
    event = GInputEvent();
    return false;
}
