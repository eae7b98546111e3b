// The log stream: text collected by << and written as one time-stamped line at every std::endl.
#pragma once

#include <mutex>
#include <ostream>
#include <sstream>
#include <string>

namespace stx {

// Each std::endl opens the file, appends the stamped line and closes it again; nothing stays open.
// The lock guards single insertions and single line writes, not whole lines.
class lout : public std::ostringstream {
public:
    lout() = default;
    explicit lout(const std::string& fileName);

    // Creates or empties the file; throws critical_exception "error opening log file".
    void open(const std::string& fileName);

    template <class V> lout& operator<<(const V& value) {
        std::lock_guard<std::mutex> guard(lock_);
        static_cast<std::ostream&>(*this) << value;
        return *this;
    }

    // Only the char instance of std::endl writes the line; other manipulators only change the stream.
    lout& operator<<(std::ostream& (*manipulator)(std::ostream&));

    const std::string& file_name() const { return fileName_; }

private:
    void write_line();

    std::string fileName_;
    std::mutex lock_;
};

// Appends the local date and time as "YYYY-MM-DD hh:mm:ss ".
void write_log_time_stamp(std::string& out);

} // namespace stx
