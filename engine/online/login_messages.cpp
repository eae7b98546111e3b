// The login's messages.
#include "online/login_messages.h"

#include "online/online_wire.h"

using namespace online_wire;

// Turns the login and its reply into message bytes and back. An encoder writes the id first while
// its decoder starts after it, so the order and width of the fields must change on both sides
// together. The login's name and the redirect text come last because they are read as the rest of
// the message.
stx::memfile::writer EncodeLogin(const LoginRequest& request) {
    stx::memfile::writer out;
    WriteU8(out, online_message::Login);
    WriteU16(out, request.protocolVersion);
    WriteU64(out, request.userId);
    WriteBytes(out, request.name);
    return out;
}

stx::memfile::writer EncodeLoginReply(const LoginReply& reply) {
    stx::memfile::writer out;
    WriteU8(out, online_message::Login);
    WriteU8(out, reply.result);
    if (reply.result == LoginSuccess) {
        WriteStr8(out, reply.userName);
        WriteStr8(out, reply.email);
        WriteU32(out, reply.referralCount);
        WriteU32(out, static_cast<uint32_t>(reply.onlineValues.size()));
        for (const auto& [key, value] : reply.onlineValues) {
            WriteU32(out, key);
            WriteU32(out, value);
        }
    } else if (reply.result == LoginRedirect) {
        WriteBytes(out, reply.redirect);
    }
    return out;
}

LoginRequest DecodeLogin(stx::memfile::reader& in) {
    LoginRequest request;
    request.protocolVersion = ReadU16(in);
    request.userId = ReadU64(in);
    request.name = ReadRest(in);
    return request;
}

LoginReply DecodeLoginReply(stx::memfile::reader& in) {
    LoginReply reply;
    reply.result = ReadU8(in);
    if (reply.result == LoginSuccess) {
        reply.userName = ReadStr8(in);
        reply.email = ReadStr8(in);
        reply.referralCount = ReadU32(in);
        // A count of 3 needs 24 bytes: with 23 left, 23 / 8 gives 2 and the reply is refused.
        // Dividing the bytes, not multiplying the count, keeps a huge count from overflowing.
        const uint32_t count = ReadU32(in);
        // Each pair is 8 bytes: a count the message cannot hold is refused before any is read.
        if (count > BytesLeft(in) / 8) throw stx::abstract_reader::past_end_exception();
        for (uint32_t i = 0; i < count; ++i) {
            // The key needs its own statement: in a single assignment C++17 evaluates the right
            // side first, so the value would be read before the key.
            const uint32_t key = ReadU32(in);
            reply.onlineValues[key] = ReadU32(in);
        }
    } else if (reply.result == LoginRedirect) {
        reply.redirect = ReadRest(in);
    }
    return reply;
}

uint32_t DecodeServerShutdown(stx::memfile::reader& in) {
    return ReadU32(in);
}

// Codes without a case, 0 and 7 included, give "misc error".
const char* LoginResultText(uint8_t result) {
    switch (result) {
    case 1:
        return "already logged in";
    case 2:
        return "no name";
    case 3:
        return "name in use";
    case 4:
        return "name invalid";
    case 5:
        return "banned";
    case 8:
        return "wait";
    default:
        return "misc error";
    }
}
