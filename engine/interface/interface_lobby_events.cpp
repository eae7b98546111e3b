// The lobby's events for friends, alliances, news, referral, announcements, rankings and trades. The
// handlers stay set when they fail: the next answer of the same kind calls them again. Texts from the
// server are logged escaped, so none can end a log line or forge another.
#include "base/engine_log.h"
#include "interface/interface_events.h"

namespace {

// Hands the lobby's answers to the interface scripts as numbers, booleans, texts and tables. Small
// setters each write one key of the table on top of the stack, further helpers group them for
// alliances and trade offers, and PushList turns a whole vector into a script array. Each event's
// lambda combines these and returns how many arguments it left on the stack. Friend, alliance,
// news and referral events write their log line before the handler runs; announcements, rankings
// and trades are not logged.
constexpr char Quote = '"';

// The table must be on top when this is called. Pushing the text moves it to -2, which is why the
// field is set there; storing takes the text off again, so calls can follow each other without
// clean-up.
void SetText(LuaState& state, const char* key, const std::string& text) {
    state.PushStdString(text);
    state.SetField(-2, key);
}

void SetNumber(LuaState& state, const char* key, float value) {
    state.PushNumber(value);
    state.SetField(-2, key);
}

// Keeps large values positive, but as a float: above 2^24 neighbouring whole numbers can become
// equal, so this suits amounts and codes, not user IDs.
void SetUnsigned(LuaState& state, const char* key, uint32_t value) {
    SetNumber(state, key, static_cast<float>(value));
}

// Reads the 32 bits as a signed number before converting, so 0xFFFFFFFF reaches the scripts as -1
// and not as about 4.29 billion.
void SetSigned(LuaState& state, const char* key, uint32_t value) {
    SetNumber(state, key, static_cast<float>(static_cast<int32_t>(value)));
}

// Written as hexadecimal text, since a float cannot tell all 64-bit IDs apart. Scripts can
// therefore compare IDs from different events as strings.
void SetUserId(LuaState& state, const char* key, uint64_t id) {
    SetText(state, key, FormatUInt64Hex(id));
}

// Pushes a table holding one entry per item at the keys 1, 2, 3 ..., each a new table that fill
// completes while it is on top.
template <class Item, class Fill>
void PushList(LuaState& state, const std::vector<Item>& items, Fill&& fill) {
    // This table is left on the stack as the result, also when there are no items, so handlers get
    // an empty table and not nil.
    state.PushNewTable();
    float position = 1.0f;
    for (const Item& item : items) {
        state.PushNumber(position);
        state.PushNewTable();
        // At this point the stack holds list, position and entry. The filler must leave it at that
        // depth, because the next line expects the list at -3.
        fill(item);
        // Stores the entry under its position and removes both, so the list is on top again for
        // the next item.
        state.SetTable(-3);
        position += 1.0f;
    }
}

// The alliance's keys on the table on top.
void FillAlliance(LuaState& state, const conline_alliance_info& alliance) {
    SetText(state, "Name", alliance.name);
    SetText(state, "Tag", alliance.tag);
    SetText(state, "Motto", alliance.motto);
    SetUserId(state, "LeaderID", alliance.leader_id);
    SetText(state, "LeaderName", alliance.leader_name);
    SetUserId(state, "TreasurerID", alliance.treasurer_id);
    SetText(state, "TreasurerName", alliance.treasurer_name);
    SetUserId(state, "RecruiterID", alliance.recruiter_id);
    SetText(state, "RecruiterName", alliance.recruiter_name);
    SetUnsigned(state, "Color", alliance.color);
    SetUnsigned(state, "Symbol", alliance.symbol);
    SetUnsigned(state, "Bank", alliance.bank);
    SetUnsigned(state, "MemberCap", alliance.member_cap);
    SetUnsigned(state, "MemberCount", alliance.member_count);
}

// The offer's fields are carried as unsigned values but given to scripts as signed ones. Buyer and
// seller are left to the callers, because the two trade events differ in which of them they
// provide.
void SetOfferNumbers(LuaState& state, const conline_trade_offer& offer) {
    SetSigned(state, "OfferType", offer.offer_type);
    SetSigned(state, "OfferQuantity", offer.offer_quantity);
    SetSigned(state, "CostType", offer.cost_type);
    SetSigned(state, "CostQuantity", offer.cost_quantity);
}

// The quoted piece of a log line: "text" with the text escaped.
std::string Quoted(const std::string& text) {
    // Escaping comes before the quotes are added. It leaves quote characters inside the text as
    // they are, so the closing quote is the last one of the piece.
    return Quote + EscapeLogText(text) + Quote;
}

} // namespace

// The handler gets five arguments in the order of the parameters, with the ID as hexadecimal text.
void GInterface::OnAddFriend(uint64_t userId, const std::string& name, bool friendFlag, int32_t status,
                             bool secondFlag) {
    engine_log << "OnAddFriend(" << Quote << userId << "," << EscapeLogText(name) << Quote << ","
               << friendFlag << "," << status << "," << secondFlag << ")" << std::endl;
    RaiseInterfaceEvent(*this, "OnAddFriend", FailedHandler::Kept, [&] {
        PushStdString(FormatUInt64Hex(userId));
        PushStdString(name);
        PushBoolean(friendFlag);
        PushNumber(static_cast<float>(status));
        PushBoolean(secondFlag);
        return 5;
    });
}

// The log shows the ID in decimal while the handler gets it in hexadecimal: user 255 is logged as
// 255 and passed as "FF". Keep this in mind when matching log lines with script values.
void GInterface::OnDeleteFriend(uint64_t userId, bool friendFlag) {
    engine_log << "OnDeleteFriend(" << Quote << userId << Quote << "," << friendFlag << ")" << std::endl;
    RaiseInterfaceEvent(*this, "OnDeleteFriend", FailedHandler::Kept, [&] {
        PushStdString(FormatUInt64Hex(userId));
        PushBoolean(friendFlag);
        return 2;
    });
}

void GInterface::OnFriendStatusChange(uint64_t userId, int32_t status) {
    engine_log << "OnFriendStatusChange(" << Quote << userId << Quote << "," << status << ")" << std::endl;
    RaiseInterfaceEvent(*this, "OnFriendStatusChange", FailedHandler::Kept, [&] {
        PushStdString(FormatUInt64Hex(userId));
        PushNumber(static_cast<float>(status));
        return 2;
    });
}

void GInterface::OnCreateAlliance(const std::string& result) {
    engine_log << "OnCreateAlliance(" << Quoted(result) << ")" << std::endl;
    RaiseInterfaceEvent(*this, "OnCreateAlliance", FailedHandler::Kept, [&] {
        PushStdString(result);
        return 1;
    });
}

void GInterface::OnRequestAllianceData(const conline_alliance_info& alliance) {
    engine_log << "OnRequestAllianceData(" << Quoted(alliance.name) << ")" << std::endl;
    RaiseInterfaceEvent(*this, "OnRequestAllianceData", FailedHandler::Kept, [&] {
        PushNewTable();
        // Fills the table just pushed, so it remains the single argument.
        FillAlliance(*this, alliance);
        return 1;
    });
}

void GInterface::OnRequestAllAllianceData(const std::vector<conline_alliance_info>& alliances) {
    engine_log << "OnRequestAllAllianceData(" << static_cast<uint32_t>(alliances.size()) << ")" << std::endl;
    RaiseInterfaceEvent(*this, "OnRequestAllAllianceData", FailedHandler::Kept, [&] {
        PushList(*this, alliances,
                 [&](const conline_alliance_info& alliance) { FillAlliance(*this, alliance); });
        return 1;
    });
}

// Only the number of members is logged, not their names. The handler receives one array whose
// entries each hold ID and Name.
void GInterface::OnRequestAllianceMembers(const std::vector<std::pair<uint64_t, std::string>>& members) {
    engine_log << "OnRequestAllianceMembers(" << static_cast<uint32_t>(members.size()) << ")" << std::endl;
    RaiseInterfaceEvent(*this, "OnRequestAllianceMembers", FailedHandler::Kept, [&] {
        PushList(*this, members, [&](const std::pair<uint64_t, std::string>& member) {
            SetUserId(*this, "ID", member.first);
            SetText(*this, "Name", member.second);
        });
        return 1;
    });
}

void GInterface::OnRequestAllianceMembership(uint64_t userId, const std::string& first,
                                             const std::string& second) {
    engine_log << "OnRequestAllianceMembership(" << userId << "," << Quoted(first) << "," << Quoted(second)
               << ")" << std::endl;
    RaiseInterfaceEvent(*this, "OnRequestAllianceMembership", FailedHandler::Kept, [&] {
        PushStdString(FormatUInt64Hex(userId));
        PushStdString(first);
        PushStdString(second);
        return 3;
    });
}

void GInterface::OnAllianceBankWithdraw(int32_t result) {
    engine_log << "OnAllianceBankWithdraw(" << Quote << result << Quote << ")" << std::endl;
    RaiseInterfaceEvent(*this, "OnAllianceBankWithdraw", FailedHandler::Kept, [&] {
        // The handler learns only whether the result is nonzero, so negative values count as true
        // as well; the exact number is found in the log alone.
        PushBoolean(result != 0);
        return 1;
    });
}

void GInterface::OnNewsResult(const std::vector<LobbyNewsItem>& items) {
    // Three texts per item: the count the log has always shown.
    engine_log << "OnNewsResult(" << static_cast<uint32_t>(3 * items.size()) << ")" << std::endl;
    RaiseInterfaceEvent(*this, "OnNewsResult", FailedHandler::Kept, [&] {
        PushList(*this, items, [&](const LobbyNewsItem& item) {
            SetText(*this, "Date", item.date);
            SetText(*this, "Title", item.title);
            SetText(*this, "Body", item.body);
        });
        return 1;
    });
}

void GInterface::OnReferralResult(const std::string& result) {
    engine_log << "OnReferralResult(" << Quoted(result) << ")" << std::endl;
    RaiseInterfaceEvent(*this, "OnReferralResult", FailedHandler::Kept, [&] {
        PushStdString(result);
        return 1;
    });
}

void GInterface::OnAnnouncement(const std::string& text) {
    RaiseInterfaceEvent(*this, "OnAnnouncement", FailedHandler::Kept, [&] {
        PushStdString(text);
        return 1;
    });
}

// Passes four arguments, the last being the array of entries with Value and Name.
void GInterface::OnRankingResults(uint32_t first, uint32_t second, uint32_t third,
                                  const std::vector<LobbyRankingEntry>& entries) {
    RaiseInterfaceEvent(*this, "OnRankingResults", FailedHandler::Kept, [&] {
        PushUnsigned(first);
        // The second number is passed only while it is below the third: 5 with 100 gives 5, but
        // 100 with 100 gives nil. Nil still takes its place on the stack, so the third number and
        // the list keep their positions and the count stays 4.
        if (second < third)
            PushUnsigned(second);
        else
            PushNil();
        PushUnsigned(third);
        PushList(*this, entries, [&](const LobbyRankingEntry& entry) {
            SetNumber(*this, "Value", static_cast<float>(entry.value));
            SetText(*this, "Name", entry.name);
        });
        return 4;
    });
}

// Gives one table with the offer's numbers and no seller keys. When there is no buyer the two
// buyer keys are not set, so a script reading them gets nil and can test BuyerID for that.
void GInterface::OnGetOwnTrade(const conline_trade_offer& offer) {
    RaiseInterfaceEvent(*this, "OnGetOwnTrade", FailedHandler::Kept, [&] {
        PushNewTable();
        SetOfferNumbers(*this, offer);
        // Decided by the ID alone: a buyer without a name still shows.
        if (offer.buyer_id != 0) {
            SetUserId(*this, "BuyerID", offer.buyer_id);
            SetText(*this, "BuyerName", offer.buyer_name);
        }
        return 1;
    });
}

// The counterpart for the whole market: each entry names the seller, and buyer details are not
// passed on even if the offer has them.
void GInterface::OnGetAllTrades(const std::vector<conline_trade_offer>& offers) {
    RaiseInterfaceEvent(*this, "OnGetAllTrades", FailedHandler::Kept, [&] {
        PushList(*this, offers, [&](const conline_trade_offer& offer) {
            SetUserId(*this, "SellerID", offer.seller_id);
            SetText(*this, "SellerName", offer.seller_name);
            SetOfferNumbers(*this, offer);
        });
        return 1;
    });
}
