// Runs the tests' game server on a loopback port: it prints the line to put in "server_address.txt"
// and serves logins and every lobby request until its input ends (Ctrl-D, or the pipe closes).
// Every user ID is taken as given, so give each player a QM_STEAM_USER_ID of its own.
#include "test_game_server.h"

#include <cstdio>
#include <iostream>
#include <string>

int main() {
    // With the punch-through and relay services, as a match's players would need them.
    online_test::test_game_server server(online_test::test_game_server::match_services{});
    std::printf("127.0.0.1|%u\n", static_cast<unsigned>(server.port()));
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
}
