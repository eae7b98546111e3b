// The lobby's player trades: posting, buying and asking for offers, whenever the client holds its
// peer; the server's own-offer and all-offers answers raised as events.
#include "interface/g_interface.h"
#include "online/conline.h"
#include "online/lobby_messages.h"
#include "online/online_wire.h"

namespace {

// The four numbers come in the same order in both answers, which is also the order SetTrade sends
// them in. A change here affects all three.
void ReadOfferNumbers(stx::memfile::reader& in, conline_trade_offer& offer) {
    offer.offer_type = online_wire::ReadU32(in);
    offer.offer_quantity = online_wire::ReadU32(in);
    offer.cost_type = online_wire::ReadU32(in);
    offer.cost_quantity = online_wire::ReadU32(in);
}

} // namespace

void conline::SetTrade(uint32_t offerType, uint32_t offerQuantity, uint32_t costType, uint32_t costQuantity) {
    // The peer is enough here; unlike the alliance requests, this does not wait for Connected().
    if (!peer) return;
    stx::memfile::writer out = online_wire::StartMessage(online_message::SetTrade);
    // The braces fix the order on the wire, offer before cost and type before quantity.
    for (const uint32_t value : {offerType, offerQuantity, costType, costQuantity})
        online_wire::WriteU32(out, value);
    SendToServer(out);
}

void conline::BuyTrade(uint64_t sellerId) {
    if (!peer) return;
    stx::memfile::writer out = online_wire::StartMessage(online_message::BuyTrade);
    online_wire::WriteU64(out, sellerId);
    SendToServer(out);
}

void conline::RequestOwnTrade() {
    if (peer) SendToServer(online_wire::StartMessage(online_message::OwnTrade));
}

void conline::RequestAllTrades() {
    if (peer) SendToServer(online_wire::StartMessage(online_message::AllTrades));
}

// With no offer posted, no event is raised at all, so the interface hears nothing, unlike
// HandleAllTrades, which raises an empty list.
void conline::HandleOwnTrade(stx::memfile::reader& in) {
    // No offer posted: the server answers with the id alone.
    if (online_wire::BytesLeft(in) == 0) return;
    conline_trade_offer offer;
    ReadOfferNumbers(in, offer);
    offer.buyer_id = online_wire::ReadU64(in);
    // A buyer ID of 0 means nobody has bought the offer, and the name is then not read. Otherwise
    // the name is the rest of the message, without a count.
    if (offer.buyer_id != 0) offer.buyer_name = online_wire::ReadRest(in);
    if (ui_) ui_->OnGetOwnTrade(offer);
}

void conline::HandleAllTrades(stx::memfile::reader& in) {
    std::vector<conline_trade_offer> offers;
    // Offers run to the end of the message without a count, in arrival order. Each carries its
    // seller, and the buyer fields are not filled here.
    while (online_wire::BytesLeft(in) > 0) {
        conline_trade_offer offer;
        offer.seller_id = online_wire::ReadU64(in);
        offer.seller_name = online_wire::ReadStr16(in);
        ReadOfferNumbers(in, offer);
        offers.push_back(std::move(offer));
    }
    if (ui_) ui_->OnGetAllTrades(offers);
}
