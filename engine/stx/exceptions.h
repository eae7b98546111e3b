// The library's exception types; stream exceptions compose their message with << in the throw expression.
#pragma once

#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

namespace stx {

template <class T> class stream_exception : public std::exception {
public:
    const char* what() const noexcept override { return message_.c_str(); }

    template <class V> T& operator<<(const V& value) {
        std::ostringstream text;
        text << value;
        message_ += text.str();
        return static_cast<T&>(*this);
    }

    const std::string& message() const { return message_; }

private:
    std::string message_;
};

class critical_exception : public stream_exception<critical_exception> {};

class parsing_exception : public stream_exception<parsing_exception> {
public:
    parsing_exception(uint32_t line, uint32_t column, const std::string& source)
        : line(line), column(column), source(source) {}

    uint32_t line;   // counted from 1
    uint32_t column; // counted from 1
    std::string source;
};

// A failed text-to-number conversion; carries no text.
class cast_exception : public std::exception {};

} // namespace stx
