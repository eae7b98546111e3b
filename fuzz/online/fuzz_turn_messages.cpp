// Fuzzes the input message of one player's turn. Whatever decodes must encode to bytes that decode
// to a message encoding to the very same bytes; a short message may only throw past_end_exception,
// and nothing may read outside the message.
#include "base/engine_log.h"
#include "online/input_message.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

std::vector<uint8_t> Encode(const InputMessage& message) {
    stx::memfile::writer out;
    EncodeInput(message, out);
    return out.bytes();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A dropped command writes a log line.
    engine_log_store.create();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    stx::memfile::reader in(data, static_cast<uint32_t>(size));
    InputMessage message;
    try {
        if (!DecodeInput(in, message, 1)) return 0;
    } catch (const stx::abstract_reader::past_end_exception&) {
        if (in.position() < 0 || static_cast<uint32_t>(in.position()) > size) __builtin_trap();
        return 0;
    }
    if (message.events.size() > MaxTurnCommands) __builtin_trap();
    const std::vector<uint8_t> first = Encode(message);
    stx::memfile::reader again(first.data() + 1, static_cast<uint32_t>(first.size() - 1));
    InputMessage decoded;
    try {
        if (!DecodeInput(again, decoded, 1)) __builtin_trap(); // wrote what it cannot read
    } catch (const stx::abstract_reader::past_end_exception&) {
        __builtin_trap();
    }
    if (decoded.turn != message.turn || decoded.checksum != message.checksum ||
        decoded.events.size() != message.events.size() || Encode(decoded) != first)
        __builtin_trap();
    return 0;
}
