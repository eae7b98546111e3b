// The records of the lobby's answers that the online client decodes and the interface raises as
// events: alliances, trade offers, news items and ranking entries.
#pragma once

#include <cstdint>
#include <string>

// One alliance as the server describes it, in wire order.
struct conline_alliance_info {
    std::string name;
    std::string tag;
    std::string motto;
    uint64_t leader_id = 0;
    std::string leader_name;
    uint64_t treasurer_id = 0;
    std::string treasurer_name;
    uint64_t recruiter_id = 0;
    std::string recruiter_name;
    uint32_t color = 0;
    uint32_t symbol = 0;
    uint32_t bank = 0;
    uint32_t member_cap = 0;
    uint32_t member_count = 0;
};

// One trade offer. The own-offer answer fills the offer and buyer fields, the all-offers answer the
// seller and offer fields; the others stay 0 or empty.
struct conline_trade_offer {
    uint64_t seller_id = 0;
    std::string seller_name;
    uint32_t offer_type = 0;
    uint32_t offer_quantity = 0;
    uint32_t cost_type = 0;
    uint32_t cost_quantity = 0;
    uint64_t buyer_id = 0; // 0 while nobody bought
    std::string buyer_name;
};

struct LobbyNewsItem {
    std::string date;
    std::string title;
    std::string body;
};

struct LobbyRankingEntry {
    int32_t value = 0;
    std::string name;
};
