// Writing and reading input events in a peer's input message.
#include "scenario/g_input_event.h"

#include "base/engine_log.h"
#include "stx/abstract_stream.h"
#include "stx/stream_io.h"

#include <algorithm>

namespace {

// Writes one input event into a peer message and parses it back, checking counts against the bytes
// that remain. WriteInputEvent clamps counts and key lengths to their fields first; ReadInputEvent
// calls Require before it allocates. A failed check, an unknown value kind and the reader's
// past-end exception share one exit that logs, resets the event and returns false.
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
    stx::write_value(writer, static_cast<uint8_t>(event.kind));
    const size_t positional = std::min<size_t>(event.parameters.size(), 65535);
    const size_t named = std::min<size_t>(event.named.size(), 65535);
    stx::write_value(writer, static_cast<uint16_t>(positional));
    stx::write_value(writer, static_cast<uint16_t>(named));
    for (size_t i = 0; i < positional; ++i)
        event.parameters[i].Write(writer);
    size_t written = 0;
    for (const auto& [key, value] : event.named) {
        // Stops at the announced count; with more than 65535 entries, the first ones in key order
        // are sent.
        if (written++ == named) break;
        const uint32_t length = static_cast<uint32_t>(std::min<size_t>(key.size(), 255));
        stx::write_value(writer, static_cast<uint8_t>(length));
        if (length != 0) writer.write(key.data(), length);
        value.Write(writer);
    }
}

bool ReadInputEvent(stx::abstract_reader& reader, GInputEvent& event, int32_t peerSlot) {
    event = GInputEvent();
    try {
        // The fixed part: one kind byte and two 16-bit counts.
        Require(reader, 5);
        event.kind = stx::read_value<uint8_t>(reader);
        const uint32_t positional = stx::read_value<uint16_t>(reader);
        const uint32_t named = stx::read_value<uint16_t>(reader);
        // Every value takes at least its kind byte, every named one its key length too.
        Require(reader, static_cast<int64_t>(positional) + 2 * static_cast<int64_t>(named));
        // With 2 positional and 3 named values, at least 2 + 2 * 3 = 8 bytes had to remain to get
        // here.
        event.parameters.resize(positional);
        for (GEventValue& value : event.parameters)
            if (!value.Read(reader)) throw Truncated{};
        for (uint32_t i = 0; i < named; ++i) {
            const uint32_t length = stx::read_value<uint8_t>(reader);
            // The extra byte is the kind byte of the value after the key.
            Require(reader, static_cast<int64_t>(length) + 1);
            std::string key(length, '\0');
            if (length != 0) reader.read(key.data(), length);
            GEventValue value;
            if (!value.Read(reader)) throw Truncated{};
            // A repeated key replaces the earlier value, so the map can end up smaller than the
            // count.
            event.named[std::move(key)] = std::move(value);
        }
        return true;
    } catch (const Truncated&) {
    } catch (const stx::abstract_reader::past_end_exception&) {
    }
    RunLoggingSafely(
        [&] { engine_log << "Dropped a malformed input event from peer " << peerSlot << std::endl; });
    // Discards whatever was parsed before the failure, so the caller gets an empty event and not
    // half of one.
    event = GInputEvent();
    return false;
}
