// The test game server's alliances: created, joined, left and managed by their members, with the
// leader's and treasurer's rights that a server would check.
#include "test_lobby_answers.h"

#include "online/lobby_messages.h"
#include "online/online_wire.h"

#include <algorithm>

namespace online_test {

namespace {

using online_wire::StartMessage;

constexpr int Leader = 0;
constexpr int Treasurer = 1;

std::vector<uint8_t> ResultMessage(uint8_t id, int8_t result) {
    return {id, static_cast<uint8_t>(result)};
}

const char* RoleName(const uint64_t (&officers)[3], uint64_t userId) {
    static const char* const names[] = {"leader", "treasurer", "recruiter"};
    for (int role = 0; role < 3; ++role)
        if (officers[role] == userId) return names[role];
    return "member";
}

} // namespace

test_lobby_answers::alliance* test_lobby_answers::AllianceOf(uint64_t userId) {
    for (auto& [name, which] : alliances_)
        if (which.members.count(userId)) return &which;
    return nullptr;
}

std::vector<uint8_t> test_lobby_answers::AllianceRecord(const alliance& which) const {
    stx::memfile::writer out;
    online_wire::WriteStr8(out, which.name);
    online_wire::WriteStr8(out, which.tag);
    online_wire::WriteStr8(out, which.motto);
    for (const uint64_t officer : which.officers) {
        online_wire::WriteU64(out, officer);
        WriteStr16(out, NameOf(officer));
    }
    for (const uint32_t value : {which.colour, which.symbol, which.bank, which.memberCap,
                                 static_cast<uint32_t>(which.members.size())})
        online_wire::WriteU32(out, value);
    return out.bytes();
}

bool test_lobby_answers::AnswerAlliances(uint8_t id, const user& sender, reader& in,
                                         std::vector<answer>& answers) {
    alliance* own = AllianceOf(sender.id);
    const bool leads = own && own->officers[Leader] == sender.id;
    // The alliance's record, to the sender: what joining and managing an alliance answer with.
    const auto tellRecord = [&](const alliance& which) {
        std::vector<uint8_t> bytes = {online_message::AllianceData};
        const std::vector<uint8_t> record = AllianceRecord(which);
        bytes.insert(bytes.end(), record.begin(), record.end());
        answers.emplace_back(from_, bytes);
    };
    switch (id) {
    case online_message::CreateAlliance: {
        alliance made;
        made.name = online_wire::ReadStr8(in);
        made.tag = online_wire::ReadStr8(in);
        made.motto = online_wire::ReadStr8(in);
        made.colour = online_wire::ReadU32(in);
        made.symbol = online_wire::ReadU32(in);
        int8_t result = 0;
        if (own)
            result = 1;
        else if (alliances_.count(made.name))
            result = 2;
        else if (std::any_of(alliances_.begin(), alliances_.end(),
                             [&](const auto& entry) { return entry.second.tag == made.tag; }))
            result = 3;
        if (result == 0) {
            std::fill(std::begin(made.officers), std::end(made.officers), sender.id);
            made.members.insert(sender.id);
            alliances_[made.name] = made;
        }
        answers.emplace_back(from_, ResultMessage(online_message::CreateAlliance, result));
        return true;
    }
    case online_message::DeleteAlliance:
        if (leads) alliances_.erase(own->name);
        return true;
    case online_message::JoinAlliance: {
        const auto wanted = alliances_.find(online_wire::ReadRest(in));
        if (own || wanted == alliances_.end() || wanted->second.members.size() >= wanted->second.memberCap)
            return true;
        wanted->second.members.insert(sender.id);
        tellRecord(wanted->second);
        return true;
    }
    case online_message::LeaveAlliance:
        if (!own) return true;
        own->members.erase(sender.id);
        if (own->members.empty()) {
            alliances_.erase(own->name);
            return true;
        }
        // Its offices pass to the first member left.
        for (uint64_t& officer : own->officers)
            if (officer == sender.id) officer = *own->members.begin();
        return true;
    case online_message::RemoveFromAlliance: {
        const uint64_t removed = online_wire::ReadU64(in);
        if (!own || removed == own->officers[Leader]) return true;
        if (own->officers[Leader] != sender.id && own->officers[2] != sender.id) return true;
        own->members.erase(removed);
        for (uint64_t& officer : own->officers)
            if (officer == removed) officer = own->officers[Leader];
        tellRecord(*own);
        return true;
    }
    case online_message::AllianceData: {
        const auto wanted = alliances_.find(online_wire::ReadRest(in));
        if (wanted != alliances_.end()) tellRecord(wanted->second);
        return true;
    }
    case online_message::AllAllianceData: {
        stx::memfile::writer out = StartMessage(online_message::AllAllianceData);
        online_wire::WriteU32(out, static_cast<uint32_t>(alliances_.size()));
        for (const auto& [name, which] : alliances_) {
            const std::vector<uint8_t> record = AllianceRecord(which);
            out.write(record.data(), static_cast<uint32_t>(record.size()));
        }
        answers.emplace_back(from_, out.bytes());
        return true;
    }
    case online_message::AllianceMembers: {
        const auto wanted = alliances_.find(online_wire::ReadRest(in));
        stx::memfile::writer out = StartMessage(online_message::AllianceMembers);
        const std::set<uint64_t> none;
        const std::set<uint64_t>& members = wanted == alliances_.end() ? none : wanted->second.members;
        online_wire::WriteU32(out, static_cast<uint32_t>(members.size()));
        for (const uint64_t member : members) {
            online_wire::WriteU64(out, member);
            WriteStr16(out, NameOf(member));
        }
        answers.emplace_back(from_, out.bytes());
        return true;
    }
    case online_message::AllianceMembership: {
        // The user's alliance and role in it; two empty texts for a user in none.
        const uint64_t asked = online_wire::ReadU64(in);
        const alliance* theirs = AllianceOf(asked);
        stx::memfile::writer out = StartMessage(online_message::AllianceMembership);
        online_wire::WriteU64(out, asked);
        WriteStr16(out, theirs ? theirs->name : std::string());
        online_wire::WriteBytes(out, theirs ? RoleName(theirs->officers, asked) : "");
        answers.emplace_back(from_, out.bytes());
        return true;
    }
    case online_message::AllianceOfficer: {
        const uint8_t role = online_wire::ReadU8(in);
        const uint64_t officer = online_wire::ReadU64(in);
        if (!leads || role > 2 || !own->members.count(officer)) return true;
        own->officers[role] = officer;
        tellRecord(*own);
        return true;
    }
    case online_message::AllianceSetting: {
        const auto code = static_cast<AllianceSetting>(online_wire::ReadU8(in));
        if (code == AllianceSetting::Motto) {
            const std::string motto = online_wire::ReadRest(in);
            if (leads) own->motto = motto;
        } else {
            const uint32_t value = online_wire::ReadU32(in);
            if (!leads) return true;
            if (code == AllianceSetting::Color) own->colour = value;
            if (code == AllianceSetting::Symbol) own->symbol = value;
            if (code == AllianceSetting::MemberCap) own->memberCap = value;
        }
        if (leads) tellRecord(*own);
        return true;
    }
    case online_message::AllianceBank: {
        // Anyone in the alliance deposits; only the leader and the treasurer withdraw, what the bank holds.
        const auto amount = static_cast<int32_t>(online_wire::ReadU32(in));
        bool done = false;
        if (own && amount >= 0) {
            own->bank += static_cast<uint32_t>(amount);
            done = true;
        } else if (own && (leads || own->officers[Treasurer] == sender.id) &&
                   own->bank >= 0u - static_cast<uint32_t>(amount)) {
            own->bank -= 0u - static_cast<uint32_t>(amount);
            done = true;
        }
        answers.emplace_back(from_, ResultMessage(online_message::AllianceBank, done ? 1 : 0));
        return true;
    }
    default:
        return false;
    }
}

} // namespace online_test
