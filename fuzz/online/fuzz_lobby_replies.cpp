// Hands one server message to the online client as if its server sent it: byte 0 picks the lobby
// reply (chat, whisper, client list, queue room joins and leaves, room counts, then the friend,
// alliance, news, referral, announcement, ranking and trade answers), the rest is its body.
// No reply may read out of bounds, allocate more than it holds or crash the client.
#include "base/engine_log.h"
#include "online/conline.h"
#include "raknet/raknet_packet.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

conline& Client() {
    static conline* client = [] {
        conline_settings settings;
        settings.working_folder = "";
        auto* made = new conline(settings);
        made->server_guid = RakNet::RakNetGUID(1);
        made->server_address = RakNet::SystemAddress("127.0.0.1", 4000);
        return made;
    }();
    return *client;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Dropped and malformed replies write log lines.
    engine_log_store.create();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // New kinds go at the end, so that the seeds keep their kinds.
    static const uint8_t ids[] = {140, 141, 142, 143, 144, 171, 149, 150, 151, 152, 157,
                                  158, 159, 160, 163, 167, 169, 170, 172, 175, 176};
    std::vector<uint8_t> message(data, data + size);
    message[0] = ids[data[0] % sizeof(ids)];
    conline& client = Client();
    RakNet::Packet packet;
    packet.data = message.data();
    packet.length = static_cast<unsigned>(message.size());
    packet.guid = client.server_guid;
    packet.systemAddress = client.server_address;
    client.HandlePacket(packet);
    return 0;
}
