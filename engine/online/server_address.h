// The game server's address text: "host|port", as "server_address.txt" and a redirect hold it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

constexpr uint32_t DefaultServerPort = 30851;
constexpr const char* ServerAddressFile = "server_address.txt";

struct ServerAddress {
    std::string host;
    uint32_t port = DefaultServerPort;
};

// Splits the text at its first bar: the host before it, the port read as a decimal number after it
// (leading blanks and a sign accepted, reading stops at the first non-digit, no digits give 0). A
// text without a bar is the host alone and keeps `fallbackPort`. No check is made.
ServerAddress SplitServerAddress(const std::string& text, uint32_t fallbackPort);

// The engine path of the file in that folder.
std::string ServerAddressPath(const std::string& folder);

bool ValidServerPort(uint32_t port);
// A host name or dotted address: 1 to 253 letters, digits, dots and hyphens.
bool ValidServerHost(const std::string& host);

// The address of the working folder's file, else of the user folder's, else nothing (an empty
// folder is not looked in). A file whose
// port is outside 1-65535 is refused with a log line and the next one is not tried.
std::optional<ServerAddress> LoadServerAddress(const std::string& workingFolder,
                                               const std::string& userFolder);
