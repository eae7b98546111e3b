// Feeds one message body to every decoder of the online client's messages and to the field readers
// and server address rules. None may read out of bounds or allocate more than the message holds; a
// login reply that decodes must encode and decode again to the same reply.
#include "online/login_messages.h"
#include "online/online_wire.h"
#include "online/server_address.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

template <class Decode> void Try(const uint8_t* data, size_t size, Decode&& decode) {
    stx::memfile::reader in(data, static_cast<uint32_t>(size));
    try {
        decode(in);
    } catch (const stx::abstract_reader::past_end_exception&) {
        if (in.position() < 0 || static_cast<uint32_t>(in.position()) > size) __builtin_trap();
    }
}

bool Same(const LoginReply& a, const LoginReply& b) {
    return a.result == b.result && a.userName == b.userName && a.email == b.email &&
           a.referralCount == b.referralCount && a.onlineValues == b.onlineValues && a.redirect == b.redirect;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Try(data, size, [](stx::memfile::reader& in) {
        const LoginReply reply = DecodeLoginReply(in);
        const stx::memfile::writer encoded = EncodeLoginReply(reply);
        const std::vector<uint8_t>& bytes = encoded.bytes();
        stx::memfile::reader again(bytes.data() + 1, static_cast<uint32_t>(bytes.size() - 1));
        if (!Same(reply, DecodeLoginReply(again))) __builtin_trap();
    });
    Try(data, size, [](stx::memfile::reader& in) { DecodeLogin(in); });
    Try(data, size, [](stx::memfile::reader& in) { DecodeServerShutdown(in); });
    Try(data, size, [size](stx::memfile::reader& in) {
        while (true) {
            const std::string text = online_wire::ReadStrV(in);
            if (text.size() > size) __builtin_trap();
        }
    });
    Try(data, size, [](stx::memfile::reader& in) {
        online_wire::ReadStr8(in);
        online_wire::ReadStr16(in);
        online_wire::ReadStr32(in);
    });
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ServerAddress address = SplitServerAddress(text, DefaultServerPort);
    if (address.host.size() > text.size()) __builtin_trap();
    ValidServerHost(address.host);
    return 0;
}
