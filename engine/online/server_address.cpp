// The game server's address text.
#include "online/server_address.h"

#include "base/engine_log.h"
#include "stx/host_path.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

// Finds the game server's address by reading a small text file from one of two folders and
// splitting it into host and port. Splitting accepts whatever it is given; the range test on the
// port comes afterwards, in LoadServerAddress. The host test is separate, and the loader does not
// call it.
ServerAddress SplitServerAddress(const std::string& text, uint32_t fallbackPort) {
    const size_t bar = text.find('|');
    if (bar == std::string::npos) return {text, fallbackPort};
    size_t at = bar + 1;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    // Kept above the 16-bit range but bounded, so that a long digit run cannot overflow.
    uint64_t value = 0;
    // Because of the bound, 70000 stays 70000 and is refused later, where a 16-bit port would have
    // wrapped to 4464.
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(text[at] - '0'), UINT32_MAX);
    const uint32_t port = static_cast<uint32_t>(value);
    // A negative port wraps to a huge number, -1 to 4294967295, which ValidServerPort refuses.
    return {text.substr(0, bar), negative ? 0u - port : port};
}

std::string ServerAddressPath(const std::string& folder) {
    return folder + "\\" + ServerAddressFile;
}

bool ValidServerPort(uint32_t port) {
    return port >= 1 && port <= 65535;
}

bool ValidServerHost(const std::string& host) {
    if (host.empty() || host.size() > 253) return false;
    // The cast matters: isalnum is undefined for the negative values a plain char can hold.
    for (const char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
    return true;
}

std::optional<ServerAddress> LoadServerAddress(const std::string& workingFolder,
                                               const std::string& userFolder) {
    for (const std::string& folder : {workingFolder, userFolder}) {
        if (folder.empty()) continue;
        const std::string path = ServerAddressPath(folder);
        std::error_code error;
        // With the error code, a missing or unreadable path moves on to the next folder instead of
        // throwing.
        if (!std::filesystem::is_regular_file(stx::host_path(path), error)) continue;
        std::ifstream file(stx::host_path(path), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        ServerAddress address = SplitServerAddress(text, DefaultServerPort);
        if (!ValidServerPort(address.port)) {
            engine_log << "Refused " << path << ": port " << address.port << " is outside 1-65535"
                       << std::endl;
            return std::nullopt;
        }
        return address;
    }
    return std::nullopt;
}
