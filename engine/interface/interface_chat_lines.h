// The interface's chat display: lines that age by simulation steps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct InterfaceChatLine {
    int64_t added = 0;     // engine clock, 100 ns units; never shown to scripts
    int32_t stepsLeft = 0; // 40 when added, -100 once expired
    std::string text;
};

class InterfaceChatLines {
public:
    static constexpr int32_t StepsShown = 40;
    static constexpr int32_t Expired = -100;

    // A new line with the current clock and 40 steps left; marks the lines changed.
    void Add(const std::string& text);
    // One step older, newest first, stopping at the first expired line; a line reaching 0 expires
    // and marks the lines changed.
    void Age();
    // The texts of the lines still shown, newest first.
    std::vector<std::string> Shown() const;

    std::vector<InterfaceChatLine> lines; // oldest first
    bool changed = false;
};
