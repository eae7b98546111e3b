// The login's messages: the login the client sends and the reply the server gives.
#pragma once

#include "stx/memfile.h"

#include <cstdint>
#include <map>
#include <string>

namespace online_message {
constexpr uint8_t Login = 134; // client to server; the reply has the same id
constexpr uint8_t WrongVersion = 135;
constexpr uint8_t Resume = 136;
constexpr uint8_t ServerShutdown = 137;
constexpr uint8_t Echo = 138;
} // namespace online_message

constexpr uint16_t OnlineProtocolVersion = 38;

struct LoginRequest {
    uint16_t protocolVersion = OnlineProtocolVersion;
    uint64_t userId = 0;
    std::string name;
};

enum LoginResultCode : uint8_t { LoginSuccess = 0, LoginRedirect = 7 };

struct LoginReply {
    uint8_t result = 0;
    // Success only.
    std::string userName;
    std::string email;
    uint32_t referralCount = 0;
    std::map<uint32_t, uint32_t> onlineValues; // a repeated key keeps its last value
    // Redirect only: the new address text.
    std::string redirect;
};

// The whole message, id first.
stx::memfile::writer EncodeLogin(const LoginRequest& request);
stx::memfile::writer EncodeLoginReply(const LoginReply& reply);

// Readers over the bytes after the id; they throw past_end_exception on a short message.
LoginRequest DecodeLogin(stx::memfile::reader& in);
LoginReply DecodeLoginReply(stx::memfile::reader& in);
// Message 137's field.
uint32_t DecodeServerShutdown(stx::memfile::reader& in);

// The script text of a failed result (anything but success and redirect).
const char* LoginResultText(uint8_t result);
