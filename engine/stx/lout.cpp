// The log stream's line writing and time stamps.
#include "stx/lout.h"

#include "stx/exceptions.h"
#include "stx/host_path.h"
#include "stx/wall_clock.h"

#include <cstdio>
#include <ctime>

namespace stx {

// Collects log text in the string stream and moves it to the file one line at a time. open empties
// the file and remembers its name; insertions then gather text until std::endl makes write_line
// append the stamp and the text and empty the buffer.
lout::lout(const std::string& fileName) {
    open(fileName);
}

void lout::open(const std::string& fileName) {
    std::lock_guard<std::mutex> guard(lock_);
    fileName_ = fileName;
    FILE* file = std::fopen(host_path(fileName_).c_str(), "w");
    if (!file) throw critical_exception() << "error opening log file";
    std::fclose(file);
}

lout& lout::operator<<(std::ostream& (*manipulator)(std::ostream&)) {
    std::lock_guard<std::mutex> guard(lock_);
    // Runs first, so the newline of std::endl is already in the buffer when write_line takes the
    // text.
    manipulator(*this);
    using EndLine = std::ostream& (*)(std::ostream&);
    if (manipulator == static_cast<EndLine>(std::endl<char, std::char_traits<char>>)) write_line();
    return *this;
}

// The caller holds lock_; locking it again here would deadlock, as std::mutex is not recursive.
void lout::write_line() {
    FILE* file = fileName_.empty() ? nullptr : std::fopen(host_path(fileName_).c_str(), "ab");
    // The collected text stays buffered and goes out with the next line that can be written.
    if (!file) throw critical_exception() << "error opening log file";
    std::string stamp;
    write_log_time_stamp(stamp);
    const std::string text = str();
    std::fwrite(stamp.data(), 1, stamp.size(), file);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    str(std::string());
}

void write_log_time_stamp(std::string& out) {
    const std::time_t now = static_cast<std::time_t>(wall_clock_seconds());
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 1 print as 2024-02.
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d ", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    out += text;
}

} // namespace stx
