// The test game server's smaller services: online values, e-mail, referrers, news, rankings and the
// market of trade offers.
#include "test_lobby_answers.h"

#include "online/lobby_messages.h"
#include "online/online_wire.h"

#include <algorithm>

namespace online_test {

namespace {

using online_wire::StartMessage;

// Referral answers.
constexpr uint8_t ReferralSet = 0;
constexpr uint8_t ReferralInvalid = 1;
constexpr uint8_t ReferralAlreadySet = 2;

} // namespace

// Requests that store a value or an e-mail get no answer; the others append one for the asking
// client. SetTrade and BuyTrade change the offers and then call this method again with the id of a
// listing, which reads nothing more from the request, so the client receives an OwnTrade or
// AllTrades message.
bool test_lobby_answers::AnswerMarket(uint8_t id, const user& sender, reader& in,
                                      std::vector<answer>& answers) {
    switch (id) {
    case online_message::OnlineValue: {
        const uint32_t key = online_wire::ReadU32(in);
        // The 32 bits are kept as a signed number, so 0xFFFFFFFF is stored as -1 and ranks below
        // 0.
        onlineValues_[sender.id][key] = static_cast<int32_t>(online_wire::ReadU32(in));
        return true;
    }
    case online_message::Email:
        // The address has no length prefix; it is whatever follows the id byte.
        emails_[sender.id] = online_wire::ReadRest(in);
        return true;
    case online_message::Referral: {
        const uint64_t referrer = online_wire::ReadU64(in);
        uint8_t result = ReferralSet;
        // This test comes first, so a second attempt gets 2 whatever ID it names, and the first
        // referrer stays. A referrer must have logged in at some time but need not be online now.
        if (referrers_.count(sender.id))
            result = ReferralAlreadySet;
        else if (referrer == sender.id || !names_.count(referrer))
            result = ReferralInvalid;
        else
            referrers_[sender.id] = referrer;
        answers.emplace_back(from_, std::vector<uint8_t>{online_message::Referral, result});
        return true;
    }
    case online_message::News: {
        // Items from the first asked for, as many as the second asks for.
        const uint32_t first = online_wire::ReadU32(in);
        const uint32_t count = online_wire::ReadU32(in);
        // Both ends are clamped to the list. With three items, first 2 and count 5 give one item,
        // and first 10 gives none with a count of 0.
        const size_t begin = std::min<size_t>(first, news.size());
        const size_t end = begin + std::min<size_t>(count, news.size() - begin);
        stx::memfile::writer out = StartMessage(online_message::News);
        online_wire::WriteU32(out, static_cast<uint32_t>(end - begin));
        for (size_t i = begin; i < end; ++i) {
            online_wire::WriteStr8(out, news[i][0]);
            WriteStr16(out, news[i][1]);
            WriteStr32(out, news[i][2]);
        }
        answers.emplace_back(from_, out.bytes());
        return true;
    }
    case online_message::Rankings: {
        // Every known user ranked by the online value under the first number, highest first; the
        // places from the second number up to the third.
        const uint32_t key = online_wire::ReadU32(in);
        const uint32_t from = online_wire::ReadU32(in);
        const uint32_t to = online_wire::ReadU32(in);
        std::vector<std::pair<int32_t, std::string>> ranked;
        for (const auto& [userId, name] : names_) {
            // A user without a value under this key takes part with 0 and so stands above those
            // with negative values.
            int32_t value = 0;
            if (const auto values = onlineValues_.find(userId); values != onlineValues_.end())
                if (const auto held = values->second.find(key); held != values->second.end())
                    value = held->second;
            ranked.emplace_back(value, name);
        }
        // The stable sort leaves equal values in the order of names_, which is by ascending user
        // ID, so the places are the same on each run.
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        stx::memfile::writer out = StartMessage(online_message::Rankings);
        for (const uint32_t value : {key, from, to})
            online_wire::WriteU32(out, value);
        // Places count from 0 and the upper one is excluded: 0 to 3 gives the top three. The end
        // is clamped first and the beginning to that end, so 4 to 2 gives no places and the
        // subtraction below cannot wrap.
        const size_t end = std::min<size_t>(to, ranked.size());
        const size_t begin = std::min<size_t>(from, end);
        online_wire::WriteU32(out, static_cast<uint32_t>(end - begin));
        for (size_t i = begin; i < end; ++i) {
            online_wire::WriteU32(out, static_cast<uint32_t>(ranked[i].first));
            WriteStr16(out, ranked[i].second);
        }
        answers.emplace_back(from_, out.bytes());
        return true;
    }
    case online_message::SetTrade: {
        // A new offer replaces the user's old one, bought or not; the answer is the offer as kept.
        offer posted;
        // All four numbers are read before the offer is stored, so a request that is too short
        // throws here and leaves the old offer in place.
        for (uint32_t& number : posted.numbers)
            number = online_wire::ReadU32(in);
        offers_[sender.id] = posted;
        return AnswerMarket(online_message::OwnTrade, sender, in, answers);
    }
    case online_message::BuyTrade: {
        // Offers are keyed by their seller, so the number in the request is the seller's user ID.
        const auto bought = offers_.find(online_wire::ReadU64(in));
        // An absent offer, one's own or one already bought stays as it is. The client gets the
        // same kind of list either way, and a purchase shows by the offer dropping out of it.
        if (bought != offers_.end() && bought->first != sender.id && bought->second.buyer == 0)
            bought->second.buyer = sender.id;
        return AnswerMarket(online_message::AllTrades, sender, in, answers);
    }
    case online_message::OwnTrade: {
        stx::memfile::writer out = StartMessage(online_message::OwnTrade);
        const auto own = offers_.find(sender.id);
        // A user without an offer gets a message with no fields.
        if (own != offers_.end()) {
            for (const uint32_t number : own->second.numbers)
                online_wire::WriteU32(out, number);
            online_wire::WriteU64(out, own->second.buyer);
            // The buyer's name comes last and without a length, so it runs to the end of the
            // message; buyer 0 means unsold and has no name.
            if (own->second.buyer != 0) online_wire::WriteBytes(out, NameOf(own->second.buyer));
        }
        answers.emplace_back(from_, out.bytes());
        return true;
    }
    case online_message::AllTrades: {
        // The open offers: those nobody bought yet.
        stx::memfile::writer out = StartMessage(online_message::AllTrades);
        for (const auto& [seller, open] : offers_) {
            if (open.buyer != 0) continue;
            online_wire::WriteU64(out, seller);
            WriteStr16(out, NameOf(seller));
            for (const uint32_t number : open.numbers)
                online_wire::WriteU32(out, number);
        }
        answers.emplace_back(from_, out.bytes());
        return true;
    }
    default:
        return false;
    }
}

} // namespace online_test
