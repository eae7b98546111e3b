// Encoding and checked decoding of the UDP proxy plugin messages.
#include "raknet/udp_proxy_messages.h"

#include "raknet/raknet_message_ids.h"
#include "raknet/raknet_wire.h"

namespace RakNet::proxy {

namespace {

bool StartReading(const uint8_t* bytes, size_t length, uint8_t id, wire::BodyReader& reader) {
    if (length == 0 || bytes[0] != id) return false;
    reader = wire::BodyReader(bytes + 1, length - 1);
    return true;
}

template <class Message> bool Keep(const wire::BodyReader& reader, const Message& read, Message& message) {
    if (!reader.finished()) return false;
    message = read;
    return true;
}

} // namespace

std::vector<uint8_t> Encode(const ForwardRequest& message) {
    return wire::BodyWriter(ID_PLUGIN_PROXY_FORWARD_REQUEST)
        .address(message.source)
        .address(message.target)
        .u32(message.timeoutMS)
        .bytes();
}

std::vector<uint8_t> Encode(const ForwardResult& message) {
    return wire::BodyWriter(ID_PLUGIN_PROXY_FORWARD_RESULT)
        .u8(message.code)
        .address(message.source)
        .address(message.target)
        .u64(message.targetGuid.g)
        .str8(message.proxyIp)
        .u16(message.proxyPort)
        .bytes();
}

std::vector<uint8_t> Encode(const ServerLogin& message) {
    return wire::BodyWriter(ID_PLUGIN_PROXY_SERVER_LOGIN).str8(message.password).bytes();
}

std::vector<uint8_t> Encode(const Open& message) {
    return wire::BodyWriter(ID_PLUGIN_PROXY_OPEN)
        .u32(message.requestId)
        .address(message.source)
        .address(message.target)
        .u32(message.timeoutMS)
        .bytes();
}

std::vector<uint8_t> Encode(const Opened& message) {
    return wire::BodyWriter(ID_PLUGIN_PROXY_OPENED).u32(message.requestId).u16(message.port).bytes();
}

std::vector<uint8_t> Encode(const Closed& message) {
    return wire::BodyWriter(ID_PLUGIN_PROXY_CLOSED).address(message.source).address(message.target).bytes();
}

bool Decode(const uint8_t* bytes, size_t length, ForwardRequest& message) {
    wire::BodyReader reader(nullptr, 0);
    if (!StartReading(bytes, length, ID_PLUGIN_PROXY_FORWARD_REQUEST, reader)) return false;
    ForwardRequest read;
    read.source = reader.address();
    read.target = reader.address();
    read.timeoutMS = reader.u32();
    return Keep(reader, read, message);
}

bool Decode(const uint8_t* bytes, size_t length, ForwardResult& message) {
    wire::BodyReader reader(nullptr, 0);
    if (!StartReading(bytes, length, ID_PLUGIN_PROXY_FORWARD_RESULT, reader)) return false;
    ForwardResult read;
    read.code = reader.u8();
    read.source = reader.address();
    read.target = reader.address();
    read.targetGuid = RakNetGUID(reader.u64());
    read.proxyIp = reader.str8();
    read.proxyPort = reader.u16();
    if (read.code > FORWARD_NOTIFICATION) return false;
    return Keep(reader, read, message);
}

bool Decode(const uint8_t* bytes, size_t length, ServerLogin& message) {
    wire::BodyReader reader(nullptr, 0);
    if (!StartReading(bytes, length, ID_PLUGIN_PROXY_SERVER_LOGIN, reader)) return false;
    ServerLogin read;
    read.password = reader.str8();
    return Keep(reader, read, message);
}

bool Decode(const uint8_t* bytes, size_t length, Open& message) {
    wire::BodyReader reader(nullptr, 0);
    if (!StartReading(bytes, length, ID_PLUGIN_PROXY_OPEN, reader)) return false;
    Open read;
    read.requestId = reader.u32();
    read.source = reader.address();
    read.target = reader.address();
    read.timeoutMS = reader.u32();
    return Keep(reader, read, message);
}

bool Decode(const uint8_t* bytes, size_t length, Opened& message) {
    wire::BodyReader reader(nullptr, 0);
    if (!StartReading(bytes, length, ID_PLUGIN_PROXY_OPENED, reader)) return false;
    Opened read;
    read.requestId = reader.u32();
    read.port = reader.u16();
    return Keep(reader, read, message);
}

bool Decode(const uint8_t* bytes, size_t length, Closed& message) {
    wire::BodyReader reader(nullptr, 0);
    if (!StartReading(bytes, length, ID_PLUGIN_PROXY_CLOSED, reader)) return false;
    Closed read;
    read.source = reader.address();
    read.target = reader.address();
    return Keep(reader, read, message);
}

} // namespace RakNet::proxy
