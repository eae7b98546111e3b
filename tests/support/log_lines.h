// The engine log's lines as tests read them, without their time stamps.
#pragma once

#include "support/temp_folder.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace test {

// The log's lines without their time stamps ("YYYY-MM-DD hh:mm:ss ").
inline std::vector<std::string> LogLines(const std::string& file = "Log1.txt") {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(file));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.size() >= 20 ? line.substr(20) : line);
    return lines;
}

inline bool LogHas(const std::string& text) {
    for (const std::string& line : LogLines())
        if (line == text) return true;
    return false;
}

inline size_t LogCount(const std::string& text) {
    size_t count = 0;
    for (const std::string& line : LogLines())
        count += line == text;
    return count;
}

// The lines that begin with the text.
inline size_t LogCountStarting(const std::string& prefix) {
    size_t count = 0;
    for (const std::string& line : LogLines())
        count += line.rfind(prefix, 0) == 0;
    return count;
}

// Empties the log, for a test that checks a second round on its own; the log is opened anew for
// every line.
inline void ClearLog(const std::string& file = "Log1.txt") {
    std::ofstream(file, std::ios::trunc);
}

} // namespace test
