// The lobby's alliances: requests to create, join, leave and manage alliances, and the server's
// answers raised as events. The server owns every alliance; the client keeps none.
#include "interface/g_interface.h"
#include "online/conline.h"
#include "online/lobby_messages.h"
#include "online/online_wire.h"
#include "raknet/raknet_packet.h"

#include <map>
#include <optional>

namespace {

// Every name and motto goes out as a str8: a longer one cannot be sent whole, so it is not sent.
bool FitsAllianceText(const std::string& text) {
    // Counted in bytes, not characters, and the limit itself passes: 255 bytes fit the one-byte
    // count of a str8, 256 do not. An empty text passes too.
    return text.size() <= MaxAllianceTextBytes;
}

// The least bytes one alliance record takes: three str8 counts, three IDs with their str16 counts
// and five numbers.
constexpr uint32_t LeastAllianceBytes = 3 * 1 + 3 * (8 + 2) + 5 * 4;

// The order of the reads is the record's layout, so a field added or moved here shifts everything
// after it. LeastAllianceBytes above has to follow such a change: three one-byte counts, three ID
// and name pairs of at least 10 bytes and five numbers of 4 make 53.
conline_alliance_info ReadAlliance(stx::memfile::reader& in) {
    using namespace online_wire;
    conline_alliance_info alliance;
    alliance.name = ReadStr8(in);
    alliance.tag = ReadStr8(in);
    alliance.motto = ReadStr8(in);
    alliance.leader_id = ReadU64(in);
    alliance.leader_name = ReadStr16(in);
    alliance.treasurer_id = ReadU64(in);
    alliance.treasurer_name = ReadStr16(in);
    alliance.recruiter_id = ReadU64(in);
    alliance.recruiter_name = ReadStr16(in);
    alliance.color = ReadU32(in);
    alliance.symbol = ReadU32(in);
    alliance.bank = ReadU32(in);
    alliance.member_cap = ReadU32(in);
    alliance.member_count = ReadU32(in);
    return alliance;
}

// A result outside 0 to 3, negative ones included, gives an empty text, and the event is still
// raised with it. The texts are literals, so the returned pointer stays valid.
const char* CreateAllianceResult(int8_t result) {
    switch (result) {
    case 0:
        return "success";
    case 1:
        return "in alliance";
    case 2:
        return "name taken";
    case 3:
        return "tag taken";
    default:
        return "";
    }
}

// The result byte of an answer that must be exactly its id and that byte; none for another length.
std::optional<int8_t> ExactResult(const RakNet::Packet& packet) {
    // The length includes the message id at data[0], so the result sits at data[1], and this test
    // has to come before that read. A byte of 0xFF comes out as -1.
    if (packet.length != 2) return std::nullopt;
    return static_cast<int8_t>(packet.data[1]);
}

} // namespace

void conline::CreateAlliance(const std::string& name, const std::string& tag, const std::string& motto,
                             uint32_t colour, uint32_t symbol) {
    // Everything is checked before a message is started, so a refused request leaves nothing half
    // written. The caller gets no sign of the refusal. The tag has its own, shorter limit of 5
    // bytes.
    if (!Connected() || !FitsAllianceText(name) || !FitsAllianceText(motto) ||
        tag.size() > MaxAllianceTagBytes)
        return;
    stx::memfile::writer out = online_wire::StartMessage(online_message::CreateAlliance);
    // Three texts follow one another, so each goes out with its own count; without it the receiver
    // could not tell where the name ends and the tag begins.
    online_wire::WriteStr8(out, name);
    online_wire::WriteStr8(out, tag);
    online_wire::WriteStr8(out, motto);
    online_wire::WriteU32(out, colour);
    online_wire::WriteU32(out, symbol);
    SendToServer(out);
}

void conline::DeleteAlliance() {
    if (Connected()) SendToServer(online_wire::StartMessage(online_message::DeleteAlliance));
}

void conline::JoinAlliance(const std::string& name) {
    if (!Connected() || !FitsAllianceText(name)) return;
    stx::memfile::writer out = online_wire::StartMessage(online_message::JoinAlliance);
    // The name is the last field, so it goes out as bare bytes and the end of the message ends it.
    online_wire::WriteBytes(out, name);
    SendToServer(out);
}

void conline::LeaveAlliance() {
    if (Connected()) SendToServer(online_wire::StartMessage(online_message::LeaveAlliance));
}

// Any ID is passed on as given, since there is no member list here to compare it with.
void conline::RemoveFromAlliance(uint64_t userId) {
    if (!Connected()) return;
    stx::memfile::writer out = online_wire::StartMessage(online_message::RemoveFromAlliance);
    online_wire::WriteU64(out, userId);
    SendToServer(out);
}

void conline::RequestAllianceData(const std::string& name) {
    if (!Connected() || !FitsAllianceText(name)) return;
    stx::memfile::writer out = online_wire::StartMessage(online_message::AllianceData);
    online_wire::WriteBytes(out, name);
    SendToServer(out);
}

void conline::RequestAllAllianceData() {
    if (Connected()) SendToServer(online_wire::StartMessage(online_message::AllAllianceData));
}

void conline::RequestAllianceMembers(const std::string& name) {
    if (!Connected() || !FitsAllianceText(name)) return;
    stx::memfile::writer out = online_wire::StartMessage(online_message::AllianceMembers);
    online_wire::WriteBytes(out, name);
    SendToServer(out);
}

void conline::RequestAllianceMembership(uint64_t userId) {
    if (!Connected()) return;
    stx::memfile::writer out = online_wire::StartMessage(online_message::AllianceMembership);
    online_wire::WriteU64(out, userId);
    SendToServer(out);
}

// The role is sent as it comes, with the numbers of AllianceRole: making user 7 the treasurer
// writes the byte 1 and then 7 as a 64-bit ID.
void conline::SetAllianceOfficer(uint8_t role, uint64_t userId) {
    if (!Connected()) return;
    stx::memfile::writer out = online_wire::StartMessage(online_message::AllianceOfficer);
    online_wire::WriteU8(out, role);
    online_wire::WriteU64(out, userId);
    SendToServer(out);
}

void conline::SetAllianceMotto(const std::string& motto) {
    if (!Connected() || !FitsAllianceText(motto)) return;
    stx::memfile::writer out = online_wire::StartMessage(online_message::AllianceSetting);
    // The setting code goes first because it decides what follows: text up to the end of the
    // message for Motto, one 32-bit number for the codes sent by SetAllianceValue.
    online_wire::WriteU8(out, static_cast<uint8_t>(AllianceSetting::Motto));
    online_wire::WriteBytes(out, motto);
    SendToServer(out);
}

// Meant for the numeric settings, Color (1), Symbol (2) and MemberCap (3). Code 0 is Motto, whose
// payload is text, so it goes through SetAllianceMotto instead.
void conline::SetAllianceValue(uint8_t code, uint32_t value) {
    if (!Connected()) return;
    stx::memfile::writer out = online_wire::StartMessage(online_message::AllianceSetting);
    online_wire::WriteU8(out, code);
    online_wire::WriteU32(out, value);
    SendToServer(out);
}

void conline::AllianceBankTransfer(int32_t amount) {
    if (!Connected()) return;
    stx::memfile::writer out = online_wire::StartMessage(online_message::AllianceBank);
    // The cast keeps the bits of a negative amount: -50 goes out as 4294967246 and turns back into
    // -50 when read as signed.
    online_wire::WriteU32(out, static_cast<uint32_t>(amount));
    SendToServer(out);
}

void conline::HandleCreateAlliance(const RakNet::Packet& packet) {
    // This handler takes the whole packet, not a reader, because ExactResult judges the total
    // length. An answer of any other length is dropped without an event.
    const std::optional<int8_t> result = ExactResult(packet);
    if (result && ui_) ui_->OnCreateAlliance(CreateAllianceResult(*result));
}

void conline::HandleAllianceBank(const RakNet::Packet& packet) {
    const std::optional<int8_t> result = ExactResult(packet);
    // Unlike the creation result, this one reaches the interface as the raw signed number, with no
    // text chosen for it.
    if (result && ui_) ui_->OnAllianceBankWithdraw(*result);
}

void conline::HandleAllianceData(stx::memfile::reader& in) {
    // The record is read before the interface is looked at, so the message is parsed the same way
    // with or without one.
    const conline_alliance_info alliance = ReadAlliance(in);
    if (ui_) ui_->OnRequestAllianceData(alliance);
}

void conline::HandleAllAllianceData(stx::memfile::reader& in) {
    const uint32_t count = online_wire::ReadU32(in);
    // The count comes from the message, so it is held against the bytes left before the loop
    // trusts it: 100 alliances need at least 5300 bytes.
    online_wire::CheckCount(in, count, LeastAllianceBytes);
    std::vector<conline_alliance_info> alliances;
    for (uint32_t i = 0; i < count; ++i)
        alliances.push_back(ReadAlliance(in));
    // The list is raised as one event after the last record has been read; a count of 0 raises an
    // empty list.
    if (ui_) ui_->OnRequestAllAllianceData(alliances);
}

void conline::HandleAllianceMembers(stx::memfile::reader& in) {
    const uint32_t count = online_wire::ReadU32(in);
    online_wire::CheckCount(in, count, 8 + 2);
    // Ordered by name; members of one name keep their arrival order.
    std::multimap<std::string, uint64_t> byName;
    for (uint32_t i = 0; i < count; ++i) {
        // The ID is read into a variable first because it precedes the name in the message. With
        // both reads as arguments of emplace, their order would be unspecified and the name could
        // be read first.
        const uint64_t id = online_wire::ReadU64(in);
        byName.emplace(online_wire::ReadStr16(in), id);
    }
    // Turns the sorted name-to-ID pairs back into ID and name. Arrivals (5, "bob"), (9, "amy"),
    // (3, "bob") come out as 9, 5, 3. The order is by byte value, so "Zed" comes before "amy".
    std::vector<std::pair<uint64_t, std::string>> members;
    for (const auto& [name, id] : byName)
        members.emplace_back(id, name);
    if (ui_) ui_->OnRequestAllianceMembers(members);
}

void conline::HandleAllianceMembership(stx::memfile::reader& in) {
    const uint64_t id = online_wire::ReadU64(in);
    const std::string first = online_wire::ReadStr16(in);
    // The second text has no count of its own: it is whatever remains after the first, possibly
    // nothing.
    const std::string second = online_wire::ReadRest(in);
    if (ui_) ui_->OnRequestAllianceMembership(id, first, second);
}
