// The online client against the test game server on loopback: login, its results, redirects, the
// server's notices, time-outs, the reconnect, logout, and which packets count as the server's.
#include "core/engine_online_client.h"
#include "core/frame_services.h"
#include "interface/g_interface.h"
#include "interface/interface_fixture.h"
#include "online/conline.h"
#include "online/login_messages.h"
#include "raknet/rak_peer_interface.h"
#include "raknet/raknet_message_ids.h"
#include "raknet/raknet_packet.h"
#include "support/log_lines.h"

#include "raknet_test_endpoints.h"
#include "test_game_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

using online_test::test_game_server;

// Returned by the user_id hook that MakeClient installs, so the login request and its log line
// carry a known ID unless a test asks for the Steam user's.
constexpr uint64_t TestUserId = 0x0110000100000007ull;

// Each test drives one client by hand: MakeClient builds it, Pump and PumpFor call Update, and
// Inject hands packets straight to HandlePacket. Two clocks are in play. Network traffic runs in
// real time, while the client's own waits follow `now`, which moves only when a test changes it,
// so a thirty-second wait costs no real time.
class OnlineClientTest : public test::InterfaceFixture {
protected:
    void SetUp() override {
        InterfaceFixture::SetUp();
        // The client's working folder must exist before a test writes work/server_address.txt into
        // it.
        std::filesystem::create_directories("work");
        Make(nullptr);
    }
    void TearDown() override {
        // The log is printed only for a failed test, and before the client and the base fixture
        // are taken down.
        if (HasFailure())
            for (const std::string& line : test::LogLines())
                std::printf("log: %s\n", line.c_str());
        // The client was given a raw pointer to the interface, so it has to go before the base
        // fixture is torn down.
        client.reset();
        InterfaceFixture::TearDown();
    }

    // A client whose working folder names the server (when given) and whose clock is `now`.
    conline& MakeClient(const test_game_server* server = nullptr, bool steamUser = false) {
        // The file holds host and port joined by a bar. Without a server nothing is written, and
        // the test supplies the address itself or needs none.
        if (server) test::WriteFile("user/server_address.txt", "127.0.0.1|" + std::to_string(server->port()));
        conline_settings settings;
        // Port 0 lets the system pick a free port; a test that needs the number asks the peer for
        // its bound address.
        settings.peer.local_port = 0;
        // Three attempts 100 ms apart let an unanswered connection fail in a fraction of a second,
        // well inside the ten seconds Pump allows.
        settings.peer.connection_attempts = 3;
        settings.peer.attempt_interval_ms = 100;
        settings.peer.shutdown_wait_ms = 0;
        // The lambda reads the member at each call, so a later change to `now` is seen at the
        // client's next look at the clock.
        settings.clock = [this] { return now; };
        // With steamUser set, the hook stays unset and the client has to find the ID by itself.
        if (!steamUser) settings.user_id = [] { return TestUserId; };
        settings.open_router_port = [] { return false; };
        settings.working_folder = "work";
        // Replacing the pointer destroys the previous client, so a reference returned by an
        // earlier call must not be used after this.
        client = std::make_unique<conline>(settings);
        client->SetInterface(ui.get());
        return *client;
    }

    // Checks the condition before the first Update, so one that already holds returns true without
    // pumping. The ten-second limit is real time, not `now`; on false the caller's ASSERT ends the
    // test.
    bool Pump(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            client->Update();
            // The pause leaves time for the network threads and the other endpoint to make
            // progress between frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Pumps for a while, for things that must not happen.
    void PumpFor(int milliseconds) {
        // This is real time and leaves `now` alone. A test that wants a deadline to pass must move
        // `now` before calling.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            client->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The count of 134 packets must be exactly 1, so this suits only a server that has had no
    // login yet, and it also fails if the client sent its request twice.
    bool LoggedIn(conline& online, test_game_server& server) {
        return online.Login("ann") && Pump([&] { return online.connected; }) && server.Count(134) == 1;
    }

    // A packet as if it came from the server's connection, or from another sender.
    void Inject(std::vector<uint8_t> bytes, RakNet::RakNetGUID guid, RakNet::SystemAddress from) {
        // The packet bypasses RakNet and is handled on this thread before the call returns, so its
        // effect can be checked without pumping. It points into `bytes`, which lives only as long
        // as this call.
        RakNet::Packet packet;
        packet.data = bytes.data();
        packet.length = static_cast<unsigned>(bytes.size());
        packet.guid = guid;
        packet.systemAddress = from;
        client->HandlePacket(packet);
    }
    // Uses the identity the client holds at this moment, so the packet matches a real connection
    // only while the client has one.
    void FromServer(std::vector<uint8_t> bytes) {
        Inject(std::move(bytes), client->server_guid, client->server_address);
    }

    // The start is far from zero because login_deadline and reconnect_at use 0 for "nothing
    // pending"; a deadline worked out from this value cannot be mistaken for that.
    int64_t now = 1'000'000'000;
    std::unique_ptr<conline> client;
};

TEST_F(OnlineClientTest, SuccessStoresTheUsersValuesAndSavesTheServer) {
    test_game_server server([](const LoginRequest& request) {
        LoginReply reply;
        // The reply's name differs from the one typed: "ann" comes back as "Ann the ann", which
        // shows that user_name is taken from the server's reply.
        reply.userName = "Ann the " + request.name;
        reply.email = "ann@example.net";
        reply.referralCount = 3;
        reply.onlineValues = {{1, 5}, {2, 7}};
        return reply;
    });
    conline& online = MakeClient(&server);
    ASSERT_TRUE(LoggedIn(online, server));
    const LoginRequest sent = server.Logins().at(0);
    EXPECT_EQ(sent.protocolVersion, 38);
    EXPECT_EQ(sent.userId, TestUserId);
    EXPECT_EQ(sent.name, "ann");
    EXPECT_EQ(online.user_name, "Ann the ann");
    EXPECT_EQ(online.email, "ann@example.net");
    EXPECT_EQ(online.referral_count, 3u);
    EXPECT_EQ(online.online_values, (std::map<uint32_t, uint32_t>{{1, 5}, {2, 7}}));
    EXPECT_EQ(online.server_guid, server.guid());
    EXPECT_EQ(online.login_deadline, 0);
    EXPECT_TRUE(test::LogHas("OnLoginResult(success)"));
    EXPECT_TRUE(test::LogHas("send_login(" + std::to_string(TestUserId) + ",ann)"));
    EXPECT_EQ(test::ReadFile("user/server_address.txt"), "127.0.0.1|" + std::to_string(server.port()));
    {
        // The state is shared between threads and is read under its lock. The block ends the guard
        // before Login is called again below.
        std::lock_guard<std::mutex> guard(online_user_state->lock);
        EXPECT_TRUE(online_user_state->connected);
        EXPECT_EQ(online_user_state->email, "ann@example.net");
    }
    // Logged in, or waiting for a reply: a second login does nothing.
    EXPECT_FALSE(online.Login("ann"));
    // The count is still 1, so the refused second call produced no further result.
    EXPECT_EQ(test::LogCount("OnLoginResult(success)"), 1u);
}

// The address comes only from the working folder here, since MakeClient gets no server and writes
// no user file. A successful login must then leave the user file absent, unlike a login that
// started from the user file.
TEST_F(OnlineClientTest, AWorkingFolderFileIsNotRewritten) {
    test_game_server server;
    test::WriteFile("work/server_address.txt", "127.0.0.1|" + std::to_string(server.port()));
    conline& online = MakeClient();
    ASSERT_TRUE(LoggedIn(online, server));
    EXPECT_FALSE(std::filesystem::exists("user/server_address.txt"));
}

// Each case has its own server and client but they share one log. That works because the result
// texts all differ, so a line from an earlier case cannot satisfy a later one.
TEST_F(OnlineClientTest, EveryFailedReplyRaisesItsTextAndClosesTheConnection) {
    for (const auto& [result, text] : std::vector<std::pair<uint8_t, std::string>>{
             {1, "already logged in"}, {3, "name in use"}, {5, "banned"}, {8, "wait"}, {9, "misc error"}}) {
        test_game_server server([result = result](const LoginRequest&) {
            LoginReply reply;
            reply.result = result;
            return reply;
        });
        conline& online = MakeClient(&server);
        ASSERT_TRUE(online.Login("ann"));
        ASSERT_TRUE(Pump([&] { return test::LogHas("OnLoginResult(" + text + ")"); })) << text;
        EXPECT_FALSE(online.connected);
        EXPECT_EQ(online.server_guid, RakNet::UNASSIGNED_RAKNET_GUID);
        // The server is local to the loop body, so the client is dropped first and does not
        // outlive the server it was talking to.
        client.reset();
    }
}

TEST_F(OnlineClientTest, WithoutAnIdOfItsOwnTheLoginCarriesTheSteamUsersId) {
    // The value is read as hexadecimal: "A11CE" becomes 0xA11CE, which is 659918.
    setenv("QM_STEAM_USER_ID", "A11CE", 1);
    test_game_server server;
    conline& online = MakeClient(&server, true);
    const bool loggedIn = LoggedIn(online, server);
    // The variable is cleared before the assertion, because a failing ASSERT leaves the test at
    // once and would leave it set for the tests that follow.
    unsetenv("QM_STEAM_USER_ID");
    ASSERT_TRUE(loggedIn);
    EXPECT_EQ(server.Logins().at(0).userId, 0xA11CEu);
    EXPECT_EQ(online.user_id, 0xA11CEu);
}

TEST_F(OnlineClientTest, ARedirectReconnectsButIsNotSavedAsTheUsersServer) {
    // The first server's handler refers to `target`, so `target` is declared first and destroyed
    // last.
    test_game_server target;
    test_game_server first([&](const LoginRequest&) {
        LoginReply reply;
        reply.result = LoginRedirect;
        reply.redirect = "127.0.0.1|" + std::to_string(target.port());
        return reply;
    });
    conline& online = MakeClient(&first);
    ASSERT_TRUE(online.Login("ann"));
    // The first server answers only with a redirect, so `connected` can become true only through
    // the target's reply.
    ASSERT_TRUE(Pump([&] { return online.connected; }));
    EXPECT_EQ(online.server_port, target.port());
    EXPECT_EQ(online.server_guid, target.guid());
    EXPECT_EQ(target.Logins().size(), 1u);
    // The user file still names the first server, so the next start asks it again and not the
    // target.
    EXPECT_EQ(test::ReadFile("user/server_address.txt"), "127.0.0.1|" + std::to_string(first.port()));
    EXPECT_TRUE(test::LogHas("Redirecting To Server 127.0.0.1|" + std::to_string(target.port())));
}

TEST_F(OnlineClientTest, ARedirectWithoutABarReconnectsToTheSameServer) {
    // Counts the handler's calls. The first sees 0 and answers with a redirect that sets no
    // address; the second sees 1 and sends the default reply, which is a success. Two logins at
    // the same port therefore mean the client came back.
    int logins = 0;
    test_game_server server([&](const LoginRequest&) {
        LoginReply reply;
        if (logins++ == 0) reply.result = LoginRedirect;
        return reply;
    });
    conline& online = MakeClient(&server);
    ASSERT_TRUE(online.Login("ann"));
    ASSERT_TRUE(Pump([&] { return online.connected; }));
    EXPECT_EQ(server.Logins().size(), 2u);
    EXPECT_EQ(online.server_port, server.port());
}

// The cases are a port above 65535, port 0, a space in the host, a missing host and a line break
// in the text. Each must end the login with a connection failure and leave server_port as it was.
TEST_F(OnlineClientTest, ABadRedirectIsRefused) {
    for (const std::string text :
         {"127.0.0.1|70000", "127.0.0.1|0", "bad host|4000", "|4000", "bad\nRefused the redirect|4000"}) {
        test_game_server server([&](const LoginRequest&) {
            LoginReply reply;
            reply.result = LoginRedirect;
            reply.redirect = text;
            return reply;
        });
        conline& online = MakeClient(&server);
        ASSERT_TRUE(online.Login("ann"));
        ASSERT_TRUE(Pump([&] {
            return test::LogHas("Refused the redirect: not a host and a port of 1-65535");
        })) << text;
        EXPECT_EQ(online.server_port, server.port()) << text;
        // The server's text cannot start a line of its own.
        EXPECT_TRUE(test::LogHas("Redirecting To Server " + EscapeLogText(text))) << text;
        // The last case would show a missing escape: its text after the line break begins with
        // "Refused the redirect", so written raw it would start a second such line and the count
        // would be 2.
        EXPECT_EQ(test::LogCountStarting("Refused the redirect"), 1u) << text;
        // One "Connecting" line is the original connection, so no attempt was made towards the
        // refused address.
        EXPECT_EQ(test::LogCount("Connecting to Server 127.0.0.1|" + std::to_string(server.port())), 1u);
        EXPECT_TRUE(test::LogHas("OnLoginResult(could not connect to server)"));
        client.reset();
        // The next case needs a fresh log. Old lines would satisfy its LogHas checks at once and
        // push the counts above 1.
        std::filesystem::remove("Log1.txt");
    }
}

TEST_F(OnlineClientTest, EchoAndShutdownNoticesOfTheServer) {
    test_game_server server;
    conline& online = MakeClient(&server);
    ASSERT_TRUE(LoggedIn(online, server));
    // The client must send the packet back byte for byte; the 0 and 255 show that the payload is
    // treated as binary, not as text.
    server.SendToClients({138, 0, 1, 2, 255});
    ASSERT_TRUE(Pump([&] { return server.Count(138) == 1; }));
    EXPECT_EQ(server.Received().back(), (std::vector<uint8_t>{138, 0, 1, 2, 255}));
    // The four bytes after the ID are a little-endian number: 0x2C + 0x01 * 256 = 44 + 256 = 300.
    server.SendToClients({137, 0x2C, 0x01, 0, 0});
    EXPECT_TRUE(Pump([&] { return test::LogHas("OnServerShutdown(300)"); }));
    server.DisconnectClients();
    EXPECT_TRUE(Pump([&] { return test::LogHas("OnServerDisconnected(disconnected)"); }));
    EXPECT_FALSE(online.connected);
}

TEST_F(OnlineClientTest, AServerThatNeverAnswersTimesOutAfterTenSeconds) {
    // The second argument makes a server that accepts the connection but leaves the login
    // unanswered.
    test_game_server server({}, false);
    conline& online = MakeClient(&server);
    ASSERT_TRUE(online.Login("ann"));
    // The deadline is set once the connection is up and the login is waiting for its reply, so a
    // non-zero value marks that state.
    ASSERT_TRUE(Pump([&] { return online.login_deadline != 0; }));
    EXPECT_EQ(online.login_deadline, now + conline::LoginWait);
    // The limit itself is still in time. With `now` equal to the deadline Update reports nothing;
    // one step later it gives up, clears the deadline and drops the server.
    now += conline::LoginWait;
    online.Update();
    EXPECT_FALSE(test::LogHas("OnLoginResult(no response received)"));
    now += 1;
    online.Update();
    EXPECT_TRUE(test::LogHas("OnLoginResult(no response received)"));
    EXPECT_EQ(online.login_deadline, 0);
    EXPECT_EQ(online.server_guid, RakNet::UNASSIGNED_RAKNET_GUID);
}

TEST_F(OnlineClientTest, NamesLongerThan255BytesAreRefusedWithoutAConnection) {
    test_game_server server;
    conline& online = MakeClient(&server);
    EXPECT_FALSE(online.Login(std::string(256, 'n')));
    EXPECT_TRUE(test::LogHas("OnLoginResult(name invalid)"));
    // The name is checked before a peer is created, so a refused login opens no socket. The
    // 255-byte name below is the longest accepted.
    EXPECT_EQ(online.peer, nullptr);
    EXPECT_TRUE(online.Login(std::string(255, 'n')));
    ASSERT_TRUE(Pump([&] { return online.connected; }));
    EXPECT_EQ(server.Logins().at(0).name, std::string(255, 'n'));
}

TEST_F(OnlineClientTest, AHostThatNeverAcceptsGivesCouldNotConnectToServer) {
    online_test::silent_host host;
    test::WriteFile("work/server_address.txt", "127.0.0.1|" + std::to_string(host.port()));
    conline& online = MakeClient();
    ASSERT_TRUE(online.Login("ann"));
    // `now` stands still throughout, so this failure comes from the peer running out of connection
    // attempts and not from the login deadline.
    ASSERT_TRUE(Pump([&] { return test::LogHas("OnLoginResult(could not connect to server)"); }));
    EXPECT_TRUE(test::LogHas("could not connect to server 17"));
    EXPECT_FALSE(online.connected);
    EXPECT_EQ(online.login_deadline, 0);
}

TEST_F(OnlineClientTest, APeerThatFailsToStartReportsAtTheNextFrame) {
    online_test::test_endpoint occupier;
    // Built by hand instead of through MakeClient, because the local port has to be the one the
    // occupier already holds.
    conline_settings settings;
    settings.peer.local_port = occupier.port();
    settings.clock = [this] { return now; };
    settings.open_router_port = [] { return false; };
    settings.working_folder = "work";
    client = std::make_unique<conline>(settings);
    client->SetInterface(ui.get());
    EXPECT_FALSE(client->Login("ann"));
    EXPECT_TRUE(test::LogHas("OnLoginResult(could not connect)"));
    // Login itself reports only the general failure; the text with RakNet's start result arrives
    // with the next Update.
    client->Update();
    EXPECT_TRUE(test::LogHas("OnLoginResult(raknet peer failed to start SOCKET_PORT_ALREADY_IN_USE)"));
}

TEST_F(OnlineClientTest, ALostConnectionIsTriedAgainOnceAfterThirtySeconds) {
    test_game_server server;
    conline& online = MakeClient(&server);
    ASSERT_TRUE(LoggedIn(online, server));
    // The link breaks on both sides without a word; then the loss is reported.
    server.DropClients();
    // The false argument tells RakNet to send no disconnection notification. A local close does
    // not report a lost connection either, which is why the packet is injected next.
    online.peer->rak_peer->CloseConnection(online.server_guid, false);
    FromServer({RakNet::ID_CONNECTION_LOST});
    EXPECT_EQ(online.reconnect_at, now + conline::ReconnectDelay);
    // During the wait the client still counts as connected; the loss is reported only if the
    // reconnect fails too.
    EXPECT_TRUE(online.connected);
    // One step past the set time, so the next Update starts the reconnect.
    now += conline::ReconnectDelay + 1;
    online.Update();
    EXPECT_TRUE(online.reconnecting);
    // The reconnect announces itself with a 136 packet. The count of 134 stays at 1, so no second
    // login is sent.
    ASSERT_TRUE(Pump([&] { return server.Count(136) == 1; }));
    EXPECT_FALSE(online.reconnecting);
    EXPECT_TRUE(online.connected);
    EXPECT_EQ(server.Count(134), 1u);
    EXPECT_FALSE(test::LogHas("OnServerDisconnected(connection lost)"));
}

TEST_F(OnlineClientTest, LogoutDuringTheReconnectWaitCancelsTheReconnect) {
    test_game_server server;
    conline& online = MakeClient(&server);
    ASSERT_TRUE(LoggedIn(online, server));
    online.peer->rak_peer->CloseConnection(online.server_guid, false);
    FromServer({RakNet::ID_CONNECTION_LOST});
    ASSERT_NE(online.reconnect_at, 0);
    online.Logout();
    EXPECT_EQ(online.reconnect_at, 0);
    EXPECT_FALSE(online.connected);
    // Moves past the time at which the reconnect would have started, so the silence that follows
    // comes from the logout and not from a wait still running.
    now += conline::ReconnectDelay + 1;
    PumpFor(200);
    EXPECT_FALSE(online.reconnecting);
    // The single "Connecting" line belongs to the first login.
    EXPECT_EQ(test::LogCount("Connecting to Server 127.0.0.1|" + std::to_string(server.port())), 1u);
    EXPECT_EQ(server.Count(136), 0u);
}

TEST_F(OnlineClientTest, AReconnectThatFailsReportsTheLostConnection) {
    // Held by pointer so that the server can be destroyed in the middle of the test.
    auto server = std::make_unique<test_game_server>();
    conline& online = MakeClient(server.get());
    ASSERT_TRUE(LoggedIn(online, *server));
    // Copied while logged in, so the injected loss carries the identity of the connection that is
    // ending.
    const RakNet::RakNetGUID guid = online.server_guid;
    const RakNet::SystemAddress address = online.server_address;
    server.reset();
    Inject({RakNet::ID_CONNECTION_LOST}, guid, address);
    now += conline::ReconnectDelay + 1;
    // The first Update finds the wait over and starts the reconnect. Nothing answers at the old
    // port, so the attempts run out and only then is the original loss reported.
    ASSERT_TRUE(Pump([&] { return test::LogHas("OnServerDisconnected(connection lost)"); }));
    EXPECT_FALSE(online.connected);
    EXPECT_FALSE(online.reconnecting);
    EXPECT_EQ(online.reconnect_at, 0);
}

TEST_F(OnlineClientTest, LogoutDuringTheConnectionAttemptSendsNoLogin) {
    test_game_server server;
    conline& online = MakeClient(&server);
    ASSERT_TRUE(online.Login("ann"));
    // Nothing is pumped between Login and Logout, so the connection attempt is still open when it
    // is cancelled.
    online.Logout();
    // Longer than the three attempts 100 ms apart, so a late acceptance or failure would have
    // shown by now.
    PumpFor(500);
    EXPECT_EQ(server.Count(134), 0u);
    EXPECT_EQ(online.login_deadline, 0);
    EXPECT_EQ(online.server_guid, RakNet::UNASSIGNED_RAKNET_GUID);
    EXPECT_FALSE(test::LogHas("OnLoginResult(could not connect to server)"));
}

TEST_F(OnlineClientTest, LogoutCancelsAPendingLogin) {
    test_game_server server({}, false);
    conline& online = MakeClient(&server);
    ASSERT_TRUE(online.Login("ann"));
    ASSERT_TRUE(Pump([&] { return online.login_deadline != 0; }));
    online.Logout();
    EXPECT_EQ(online.login_deadline, 0);
    // Past the old deadline: if Logout had left it pending, pumping would now report a time-out.
    now += conline::LoginWait + 1;
    PumpFor(100);
    EXPECT_FALSE(test::LogHas("OnLoginResult(no response received)"));
    // Logging out again, with nothing open, only writes its line.
    online.Logout();
    EXPECT_EQ(test::LogCount("logout()"), 2u);
}

TEST_F(OnlineClientTest, OnlyTheServersConnectionSpeaksForTheServer) {
    test_game_server server;
    conline& online = MakeClient(&server);
    const RakNet::SystemAddress stranger("127.0.0.1", 4999);
    // A default reply encodes a success, so these bytes would log the client in if they were taken
    // as the server's.
    const std::vector<uint8_t> success = EncodeLoginReply(LoginReply{}).bytes();
    // No connection yet: nothing is the server's, whoever sends it.
    for (const auto& from : {RakNet::SystemAddress(), stranger, server.address()}) {
        // Each shutdown notice in this test carries its own number, 1 to 4, so the log shows
        // exactly which one got through.
        Inject({137, 1, 0, 0, 0}, server.guid(), from);
        Inject({RakNet::ID_CONNECTION_REQUEST_ACCEPTED}, server.guid(), from);
        Inject(success, server.guid(), from);
    }
    EXPECT_FALSE(test::LogHas("OnServerShutdown(1)"));
    EXPECT_EQ(online.server_guid, RakNet::UNASSIGNED_RAKNET_GUID);

    ASSERT_TRUE(online.Login("ann"));
    ASSERT_TRUE(Pump([&] { return online.login_deadline != 0 || online.connected; }));
    ASSERT_TRUE(Pump([&] { return online.connected; }));
    // Connected: the right address with another GUID, or the GUID from another address, is not it.
    Inject({137, 2, 0, 0, 0}, RakNet::RakNetGUID(42), server.address());
    Inject({137, 3, 0, 0, 0}, server.guid(), stranger);
    // If this were taken as the server's, the client would drop its connection and `connected`
    // would turn false.
    Inject({RakNet::ID_DISCONNECTION_NOTIFICATION}, RakNet::RakNetGUID(42), stranger);
    EXPECT_TRUE(online.connected);
    EXPECT_FALSE(test::LogHas("OnServerShutdown(2)"));
    EXPECT_FALSE(test::LogHas("OnServerShutdown(3)"));
    // GUID and address both match now and the notice is accepted, which shows that the earlier
    // ones were turned away for their sender and not for their form.
    Inject({137, 4, 0, 0, 0}, server.guid(), server.address());
    EXPECT_TRUE(test::LogHas("OnServerShutdown(4)"));
}

TEST_F(OnlineClientTest, AnotherPeerOnTheWireCannotSpeakForTheServer) {
    test_game_server server;
    conline& online = MakeClient(&server);
    ASSERT_TRUE(LoggedIn(online, server));
    online_test::test_endpoint intruder;
    // The client's port was picked by the system, so it is read from the bound address.
    const RakNet::SystemAddress clientAddress("127.0.0.1",
                                              online.peer->rak_peer->GetMyBoundAddress().GetPort());
    ASSERT_EQ(intruder.rak().Connect("127.0.0.1", clientAddress.GetPort(), nullptr, 0),
              RakNet::CONNECTION_ATTEMPT_STARTED);
    // Outside a match no player may stay connected: the client closes the connection at once, and
    // whatever the intruder sends before it learns of that is not the server's either.
    ASSERT_TRUE(Pump([&] {
        // Both ends need pumping here, as the intruder sees its incoming packets only in its own
        // Pump. Either sign will do, since the client may close the connection before the intruder
        // learns that it was accepted.
        intruder.Pump();
        return intruder.Find(RakNet::ID_CONNECTION_REQUEST_ACCEPTED) != nullptr ||
               test::LogHas("close_connection(" + intruder.guid().ToString() + ")");
    }));
    // Where char is signed, 137 does not fit and would be a narrowing error inside the braces,
    // hence the cast. The number that follows is 9.
    const char shutdown[] = {char(137), 9, 0, 0, 0};
    const char echo[] = {char(138), 'x'};
    intruder.rak().Send(shutdown, sizeof shutdown, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                        clientAddress, false);
    intruder.rak().Send(echo, sizeof echo, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, clientAddress,
                        false);
    PumpFor(300);
    intruder.Pump();
    EXPECT_TRUE(test::LogHas("close_connection(" + intruder.guid().ToString() + ")"));
    EXPECT_FALSE(test::LogHas("OnServerShutdown(9)"));
    // The echo is neither returned to the intruder nor passed on to the real server.
    EXPECT_EQ(intruder.Count(138), 0u);
    EXPECT_EQ(server.Count(138), 0u);
}

TEST_F(OnlineClientTest, MalformedMessagesAreDroppedAndChangeNothing) {
    test_game_server server({}, false);
    conline& online = MakeClient(&server);
    ASSERT_TRUE(online.Login("ann"));
    ASSERT_TRUE(Pump([&] { return online.login_deadline != 0; }));
    // Kept to show that malformed replies neither end the pending login nor extend its wait.
    const int64_t deadline = online.login_deadline;
    FromServer({134});
    EXPECT_TRUE(test::LogHas("Network: Malformed Packet 134"));
    // The text's length is given as 3 but only one byte follows. Together with the bare 134 above,
    // that makes two malformed lines.
    FromServer({134, 0, 3, 'a'});
    // A shutdown notice needs four bytes for its number and gets two here.
    FromServer({137, 1, 2});
    EXPECT_EQ(test::LogCount("Network: Malformed Packet 134"), 2u);
    EXPECT_TRUE(test::LogHas("Network: Malformed Packet 137"));
    EXPECT_EQ(online.login_deadline, deadline);
    EXPECT_FALSE(online.connected);
    // Unknown ids pass without a line.
    FromServer({200, 1});
    FromServer({133});
    EXPECT_FALSE(test::LogHas("Network: Malformed Packet 200"));
    // A reply while no login waits is ignored, a success too.
    online.Logout();
    FromServer(EncodeLoginReply(LoginReply{}).bytes());
    EXPECT_FALSE(online.connected);
}

TEST_F(OnlineClientTest, WrongVersionEndsThePendingLogin) {
    test_game_server server({}, false);
    conline& online = MakeClient(&server);
    ASSERT_TRUE(online.Login("ann"));
    ASSERT_TRUE(Pump([&] { return online.login_deadline != 0; }));
    // The ID alone is the whole message. It must end the wait at once, without `now` having moved.
    FromServer({135});
    EXPECT_TRUE(test::LogHas("OnLoginResult(incorrect version)"));
    EXPECT_EQ(online.login_deadline, 0);
}

TEST_F(OnlineClientTest, NatTypeResultsAreLoggedWhoeverSendsThem) {
    // No login is made, so there is no server connection that these packets could belong to.
    MakeClient();
    const std::pair<uint8_t, const char*> cases[] = {
        {0, "NAT type none"},
        {1, "NAT type full cone"},
        {2, "NAT type address restricted"},
        {3, "NAT type port restricted"},
        {4, "NAT type symmetric"},
        // The byte itself, as one character.
        {65, "NAT type found misc A"},
    };
    for (const auto& [type, line] : cases) {
        Inject({RakNet::ID_NAT_TYPE_DETECTION_RESULT, type}, RakNet::RakNetGUID(5), RakNet::SystemAddress());
        EXPECT_TRUE(test::LogHas(line)) << line;
    }
    // Without the type byte the message is too short. The log gives the ID as a number, 97.
    Inject({RakNet::ID_NAT_TYPE_DETECTION_RESULT}, RakNet::RakNetGUID(5), RakNet::SystemAddress());
    EXPECT_TRUE(test::LogHas("Network: Malformed Packet 97"));
}

TEST_F(OnlineClientTest, TheEnginesClientServesTheLoginRequestAndTheFrame) {
    bool started = true;
    // A 256-byte name is refused before a peer exists, so this exercises the request path without
    // touching the network. `started` begins as true, so false shows that the request really ran.
    RequestOnline([&](OnlineUserRequests& online) { started = online.Login(std::string(256, 'n')); });
    EXPECT_FALSE(started);
    {
        std::lock_guard<std::mutex> guard(online_user_state->lock);
        EXPECT_FALSE(online_user_state->hasPeer);
    }
    frame_online.get()->UpdateNetwork();
    frame_online.get()->Logout();
    EXPECT_TRUE(test::LogHas("logout()"));
    frame_online.get()->ShutdownOnline();
    EXPECT_TRUE(test::LogHas("Online ShutDown"));
}

TEST_F(OnlineClientTest, RequestsFromAnotherThreadWaitForTheNextPump) {
    // This local name hides the fixture's own client, which this test leaves empty. The cast to a
    // reference throws if the engine's service is of another type, so the test cannot go on with
    // the wrong object.
    conline& client = dynamic_cast<EngineOnlineClient&>(*frame_online.get()).Client();
    // This thread pumps the client: its own requests are carried out at once.
    frame_online.get()->UpdateNetwork();
    RequestOnline([](OnlineUserRequests& online) { online.SendEmail("a@b"); });
    EXPECT_EQ(client.email, "a@b");
    std::thread worker([] { RequestOnline([](OnlineUserRequests& online) { online.SendEmail("c@d"); }); });
    // After the join the request has certainly been made, so the unchanged address below means
    // that it is queued and not merely late.
    worker.join();
    EXPECT_EQ(client.email, "a@b");
    // The queued request is carried out here, on the pumping thread.
    frame_online.get()->UpdateNetwork();
    EXPECT_EQ(client.email, "c@d");
}

} // namespace
