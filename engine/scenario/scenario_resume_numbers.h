// Numbers in the lines of the resume-state member: each in the shortest form that reads back bit
// for bit, separated by single spaces.
#pragma once

#include <charconv>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>

namespace resume_numbers {

// Writes " " and the number.
class Writer {
public:
    explicit Writer(std::ostream& out) : out_(out) {}
    template <class T> Writer& operator<<(T value) {
        char text[64];
        const auto [end, error] = std::to_chars(text, text + sizeof text, value);
        out_ << ' ' << std::string_view(text, error == std::errc() ? static_cast<size_t>(end - text) : 0);
        return *this;
    }

private:
    std::ostream& out_;
};

// Reads the numbers back; fails on anything else. Word() takes the next space-free word as it is.
class Reader {
public:
    explicit Reader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}
    template <class T> Reader& operator>>(T& value) {
        SkipSpaces();
        const auto [next, error] = std::from_chars(at_, end_, value);
        if (error != std::errc() || (next < end_ && *next != ' ')) ok_ = false;
        at_ = next;
        return *this;
    }
    std::string_view Word() {
        SkipSpaces();
        const char* start = at_;
        while (at_ < end_ && *at_ != ' ')
            ++at_;
        if (at_ == start) ok_ = false;
        return {start, static_cast<size_t>(at_ - start)};
    }
    // The text after the next single space, to the end.
    std::string_view Rest() {
        if (at_ < end_ && *at_ == ' ')
            ++at_;
        else
            ok_ = false;
        const std::string_view rest(at_, static_cast<size_t>(end_ - at_));
        at_ = end_;
        return rest;
    }
    bool Ok() const { return ok_; }
    // True when everything read and nothing but spaces is left.
    bool Done() {
        SkipSpaces();
        return ok_ && at_ == end_;
    }

private:
    void SkipSpaces() {
        while (at_ < end_ && *at_ == ' ')
            ++at_;
    }
    const char* at_;
    const char* end_;
    bool ok_ = true;
};

} // namespace resume_numbers
