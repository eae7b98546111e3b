// The Steam stand-in: no client, recorded achievements.
#include "steam/steam_api.h"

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

} // namespace

bool SteamAPI_Init() {
    return false;
}

void SteamAPI_Shutdown() {}

void SteamAPI_RunCallbacks() {}

ISteamUserStats* SteamUserStats() {
    return &userStats;
}

namespace steam {

std::vector<std::string> SetAchievements() {
    std::lock_guard<std::mutex> guard(lock);
    return achievements;
}

void ResetStandIn() {
    std::lock_guard<std::mutex> guard(lock);
    achievements.clear();
}

} // namespace steam
