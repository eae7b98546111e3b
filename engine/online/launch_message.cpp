// The match launch message.
#include "online/launch_message.h"

#include "online/online_wire.h"

#include <algorithm>
#include <random>

namespace {

RakNet::SystemAddress ReadAddress(stx::memfile::reader& in) {
    // The record is taken from the stream whole before it is judged, so an address that is not
    // IPv4 does not shift the fields after it.
    const std::string bytes = online_wire::ReadBytes(in, RakNet::kAddressRecordBytes);
    RakNet::SystemAddress address;
    if (!RakNet::ReadAddressRecord(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                   address))
        return RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    return address;
}

RakNet::RakNetGUID ReadGuid(stx::memfile::reader& in) {
    const std::string bytes = online_wire::ReadBytes(in, RakNet::kGuidRecordBytes);
    RakNet::RakNetGUID guid;
    RakNet::ReadGuidRecord(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), guid);
    return guid;
}

void WriteStrV(stx::memfile::writer& out, const std::string& text) {
    online_wire::WriteVarCount(out, static_cast<uint32_t>(text.size()));
    online_wire::WriteBytes(out, text);
}

} // namespace

LaunchStart DecodeLaunchStart(stx::memfile::reader& in, uint32_t maxPlayers) {
    LaunchStart start;
    start.seed = online_wire::ReadU32(in);
    start.type = online_wire::ReadU32(in);
    const uint8_t players = online_wire::ReadU8(in);
    // A byte of 0x24 means local slot 2 among 4 players.
    start.own = players >> 4;
    start.count = players & 0x0F;
    // On this return the slots are empty and the map is 0, so a caller must test the same limits
    // before indexing, as StartLaunch does.
    if (start.own >= start.count || start.count > maxPlayers) return start;
    for (uint32_t i = 0; i < start.count; ++i) {
        LaunchSlot slot;
        slot.address = ReadAddress(in);
        slot.guid = ReadGuid(in);
        slot.userId = online_wire::ReadU64(in);
        slot.name = online_wire::ReadStrV(in);
        slot.level = online_wire::ReadU32(in);
        // Through int8_t the byte keeps its sign: 0xFF reads as -1, not 255.
        slot.race = static_cast<int8_t>(online_wire::ReadU8(in));
        start.slots.push_back(std::move(slot));
    }
    start.map = online_wire::ReadU8(in);
    return start;
}

// After the id and step, the fields go out in the order DecodeLaunchStart reads them, so the two
// must change together. The players byte takes its count from start.count while the loop follows
// start.slots, so those must agree.
stx::memfile::writer EncodeLaunchStart(const LaunchStart& start) {
    stx::memfile::writer out;
    online_wire::WriteU8(out, online_message::Launch);
    online_wire::WriteU8(out, LaunchStarting);
    online_wire::WriteU32(out, start.seed);
    online_wire::WriteU32(out, start.type);
    online_wire::WriteU8(out, static_cast<uint8_t>((start.own << 4) | (start.count & 0x0F)));
    for (const LaunchSlot& slot : start.slots) {
        unsigned char record[RakNet::kAddressRecordBytes];
        RakNet::WriteAddressRecord(slot.address, record);
        online_wire::WriteBytes(out, std::string(reinterpret_cast<const char*>(record), sizeof record));
        unsigned char guid[RakNet::kGuidRecordBytes];
        RakNet::WriteGuidRecord(slot.guid, guid);
        online_wire::WriteBytes(out, std::string(reinterpret_cast<const char*>(guid), sizeof guid));
        online_wire::WriteU64(out, slot.userId);
        WriteStrV(out, slot.name);
        online_wire::WriteU32(out, slot.level);
        online_wire::WriteU8(out, static_cast<uint8_t>(slot.race));
    }
    online_wire::WriteU8(out, start.map);
    return out;
}

stx::memfile::writer EncodeLaunchStep(LaunchStep step) {
    stx::memfile::writer out;
    online_wire::WriteU8(out, online_message::Launch);
    online_wire::WriteU8(out, step);
    return out;
}

// A byte outside 1 to 5 leads to a draw. The C++ standard fixes the output of mt19937 for a given
// seed: 5489 first yields 3499211612, which times 6 and shifted down by 32 bits gives map 4.
uint32_t LaunchMapNumber(uint8_t mapByte, uint32_t seed) {
    if (mapByte >= 1 && mapByte <= 5) return mapByte;
    std::mt19937 generator(seed);
    // The distribution's algorithm is fixed here rather than left to the library, so every build
    // draws the same map: the first draw scaled onto 0 to 5 by a 64-bit product.
    const uint32_t drawn = static_cast<uint32_t>((static_cast<uint64_t>(generator()) * 6) >> 32);
    // The draw spans 0 to 5 and 0 is raised to 1, so map 1 covers two of the six outcomes and the
    // others one each.
    return std::max<uint32_t>(drawn, 1);
}

std::string LaunchScenarioPath(uint32_t mapNumber) {
    return "Levels/" + std::to_string(mapNumber) + "/Base.twkscn";
}
