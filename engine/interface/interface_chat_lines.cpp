// The chat lines' adding and aging.
#include "interface/interface_chat_lines.h"

#include "base/engine_clock.h"

// Counts chat lines down by steps; Add starts them all equal, so older ones expire first and walks
// from the back can stop at the first expired line.
void InterfaceChatLines::Add(const std::string& text) {
    lines.push_back({EngineClock(), StepsShown, text});
    changed = true;
}

void InterfaceChatLines::Age() {
    for (auto line = lines.rbegin(); line != lines.rend() && line->stepsLeft != Expired; ++line) {
        // A new line survives 39 calls and expires on the 40th.
        if (--line->stepsLeft > 0) continue;
        line->stepsLeft = Expired;
        changed = true;
    }
}

std::vector<std::string> InterfaceChatLines::Shown() const {
    std::vector<std::string> shown;
    for (auto line = lines.rbegin(); line != lines.rend() && line->stepsLeft != Expired; ++line)
        shown.push_back(line->text);
    return shown;
}
