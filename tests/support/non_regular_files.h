// Files that are not regular files, for tests of file opening (a FIFO, a bound socket), a kernel file
// whose stated size is wrong, and a watchdog that ends a test that blocks instead of failing at once.
#pragma once

#include <cstring>
#include <filesystem>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace test {

inline bool MakeFifo(const std::string& name) {
    return ::mkfifo(name.c_str(), 0600) == 0;
}

// A Unix socket bound at name, for as long as the object lives.
class BoundSocket {
public:
    explicit BoundSocket(const std::string& name) : descriptor_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
        bound_ = descriptor_ >= 0 &&
                 ::bind(descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundSocket() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    bool Bound() const { return bound_; }

private:
    int descriptor_;
    bool bound_ = false;
};

// A kernel file that states a size other than what it holds: sysfs states 4096 for a few bytes,
// /proc states 0 for a page of text. Empty when neither is present.
inline std::string FileWithWrongSize() {
    for (const char* path : {"/sys/devices/system/cpu/online", "/proc/self/status"}) {
        struct stat status;
        if (::stat(path, &status) == 0 && S_ISREG(status.st_mode)) return path;
    }
    return {};
}

// Ends the process with SIGALRM when the scope lasts longer than the given seconds: a read that
// blocks fails the test instead of hanging the suite.
class Watchdog {
public:
    explicit Watchdog(unsigned seconds) { ::alarm(seconds); }
    ~Watchdog() { ::alarm(0); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
};

} // namespace test
