// GInputEvent: one command of one player for one turn, and its framing between peers.
#pragma once

#include "scenario/g_event_value.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace stx {
class abstract_reader;
class abstract_writer;
} // namespace stx

// The kinds of input event. 0 and 12 are empty events; kinds above Highest are ignored.
namespace GInputEventKind {
constexpr uint32_t TaskOnObject = 1;
constexpr uint32_t TaskToLocation = 2;
constexpr uint32_t EnableTrigger = 3;
constexpr uint32_t ResumeTrigger = 4;
constexpr uint32_t ClearSelection = 5;
constexpr uint32_t SelectUnits = 6;
constexpr uint32_t SelectFromSelection = 7;
constexpr uint32_t Actioner = 8;
constexpr uint32_t RemoveGestation = 9;
constexpr uint32_t GroupSelection = 10;
constexpr uint32_t SelectGroup = 11;
constexpr uint32_t SetStance = 13;
constexpr uint32_t Pause = 14;
constexpr uint32_t Unpause = 15;
constexpr uint32_t SetGameValue = 16;
constexpr uint32_t KeyPress = 17;
constexpr uint32_t ScenarioSignal = 18;
constexpr uint32_t ReorderSelection = 19;
constexpr uint32_t UnselectUnit = 20;
constexpr uint32_t Highest = 20;
} // namespace GInputEventKind

struct GInputEvent {
    GInputEvent() = default;
    explicit GInputEvent(uint32_t eventKind) : kind(eventKind) {}

    uint32_t kind = 0;
    std::vector<GEventValue> parameters;
    // Only the Actioner command uses named values; ordered by name byte-wise.
    std::map<std::string, GEventValue> named;
};

// The framing of one event in a peer's input message: u8 kind, u16 positional count, u16 named
// count, the positional values, then per named value a u8 key length, the key bytes and the value.
// Keys longer than 255 bytes and counts above 65535 are cut, so the counts always match.
void WriteInputEvent(const GInputEvent& event, stx::abstract_writer& writer);

// Reads one event. Every count and length is checked against the bytes left before anything is
// allocated (each value takes at least one byte); a truncated event or an unknown value kind is
// dropped with one log line naming the sending peer slot, and false is returned.
bool ReadInputEvent(stx::abstract_reader& reader, GInputEvent& event, int32_t peerSlot);
