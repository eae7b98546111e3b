// The Steam stand-in: no client, recorded achievements.
#include "steam/steam_api.h"

#include <cstdlib>
#include <mutex>

namespace {

std::mutex lock;
std::vector<std::string> achievements;

class RecordingUserStats final : public ISteamUserStats {
public:
    bool SetAchievement(const char* name) override {
        if (!name) return false;
        std::lock_guard<std::mutex> guard(lock);
        achievements.emplace_back(name);
        return true;
    }
    bool StoreStats() override { return false; }
};

RecordingUserStats userStats;

class EnvironmentUser final : public ISteamUser {
public:
    CSteamID GetSteamID() override {
        return CSteamID(steam::UserIdFromSetting(std::getenv("QM_STEAM_USER_ID")));
    }
    const char* GetPersonaName() override {
        const char* name = std::getenv("QM_STEAM_USER_NAME");
        return name ? name : "";
    }
};

EnvironmentUser localUser;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

bool SteamAPI_Init() {
    return false;
}

void SteamAPI_Shutdown() {}

void SteamAPI_RunCallbacks() {}

ISteamUserStats* SteamUserStats() {
    return &userStats;
}

ISteamUser* SteamUser() {
    return &localUser;
}

namespace steam {

uint64_t UserIdFromSetting(const char* text) {
    if (!text || !*text) return 0;
    uint64_t id = 0;
    int digits = 0;
    for (const char* c = text; *c; ++c) {
        const int digit = HexDigit(*c);
        if (digit < 0 || ++digits > 16) return 0;
        id = (id << 4) | static_cast<uint64_t>(digit);
    }
    return id;
}

std::vector<std::string> SetAchievements() {
    std::lock_guard<std::mutex> guard(lock);
    return achievements;
}

void ResetStandIn() {
    std::lock_guard<std::mutex> guard(lock);
    achievements.clear();
}

} // namespace steam
