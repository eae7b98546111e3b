// The subset of the Steam API the engine calls; Steam itself is never available here.
#pragma once

#include <string>
#include <vector>

#define STEAM_API extern "C" __attribute__((visibility("default")))
#define STEAM_CXX_API __attribute__((visibility("default")))

// Always false: there is no Steam client to talk to.
STEAM_API bool SteamAPI_Init();
STEAM_API void SteamAPI_Shutdown();
STEAM_API void SteamAPI_RunCallbacks();

class ISteamUserStats {
public:
    virtual bool SetAchievement(const char* name) = 0;
    virtual bool StoreStats() = 0;

protected:
    ~ISteamUserStats() = default;
};

// The user-statistics interface: it records achievements and stores nothing.
STEAM_API ISteamUserStats* SteamUserStats();

namespace steam {
// Every achievement set so far, oldest first; ResetStandIn forgets them.
STEAM_CXX_API std::vector<std::string> SetAchievements();
STEAM_CXX_API void ResetStandIn();
} // namespace steam
