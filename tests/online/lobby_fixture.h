// A logged-in online client on loopback against the test game server, raising its events into an
// interface whose handlers collect what they got in the global Got; and the byte builders of the
// server's answers.
#pragma once

#include "interface/interface_fixture.h"
#include "online/conline.h"
#include "online/online_wire.h"
#include "raknet/raknet_packet.h"

#include "test_game_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace online_test {

class LobbyFixture : public test::InterfaceFixture {
protected:
    explicit LobbyFixture(const char* handlers) : handlers_(handlers) {}

    void SetUp() override {
        InterfaceFixture::SetUp();
        std::filesystem::create_directories("work");
        Make(handlers_);
    }
    void TearDown() override {
        clients.clear();
        client = nullptr;
        InterfaceFixture::TearDown();
    }

    // A new client logged in as the user; the first becomes `client`. Only the first raises events.
    conline& LogIn(const std::string& name = "ann", uint64_t userId = 7) {
        test::WriteFile("user/server_address.txt", "127.0.0.1|" + std::to_string(server.port()));
        conline_settings settings;
        settings.peer.local_port = 0;
        settings.peer.shutdown_wait_ms = 0;
        settings.user_id = [userId] { return userId; };
        settings.open_router_port = [] { return false; };
        settings.working_folder = "work";
        clients.push_back(std::make_unique<conline>(settings));
        conline& made = *clients.back();
        if (!client) {
            client = &made;
            made.SetInterface(ui.get());
        }
        EXPECT_TRUE(made.Login(name));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!made.connected && std::chrono::steady_clock::now() < end) {
            made.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(made.connected);
        return made;
    }

    // A server answer handed to the client as if it came over the server's connection; what the
    // handlers got.
    std::string Answer(std::vector<uint8_t> bytes) {
        Run("Got = ''");
        RakNet::Packet packet;
        packet.data = bytes.data();
        packet.length = static_cast<unsigned>(bytes.size());
        packet.guid = client->server_guid;
        packet.systemAddress = client->server_address;
        client->HandlePacket(packet);
        return GlobalText("Got");
    }

    // Pumps every client until the handlers got the expected text (or ten seconds passed); what
    // they got, emptied afterwards.
    std::string PumpUntil(const std::string& expected) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (GlobalText("Got") != expected && std::chrono::steady_clock::now() < end) {
            for (const auto& each : clients)
                each->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const std::string got = GlobalText("Got");
        Run("Got = ''");
        return got;
    }

    // The lobby messages the server received, in arrival order.
    std::vector<std::vector<uint8_t>> LobbyRequests() const {
        std::vector<std::vector<uint8_t>> lobby;
        for (const auto& message : server.Received())
            if (message.at(0) >= 139) lobby.push_back(message);
        return lobby;
    }

    test_game_server server;
    std::vector<std::unique_ptr<conline>> clients;
    conline* client = nullptr;

private:
    const char* handlers_;
};

inline std::vector<uint8_t> Bytes(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> bytes;
    for (const auto& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}
inline std::vector<uint8_t> U32(uint32_t value) {
    stx::memfile::writer out;
    online_wire::WriteU32(out, value);
    return out.bytes();
}
inline std::vector<uint8_t> U64(uint64_t value) {
    stx::memfile::writer out;
    online_wire::WriteU64(out, value);
    return out.bytes();
}
inline std::vector<uint8_t> Str8(const std::string& text) {
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(text.size())};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}
inline std::vector<uint8_t> Str16(const std::string& text) {
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(text.size()), static_cast<uint8_t>(text.size() >> 8)};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}
inline std::vector<uint8_t> Chars(const std::string& text) {
    return {text.begin(), text.end()};
}
// The first bytes of a message: a truncated answer.
inline std::vector<uint8_t> Cut(const std::vector<uint8_t>& bytes, size_t keep) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(keep, bytes.size()))};
}

} // namespace online_test
