// The subset of the Steam API the engine calls; Steam itself is never available here.
#pragma once

#include <cstdint>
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

// A user's 64-bit ID.
class CSteamID {
public:
    constexpr CSteamID() = default;
    explicit constexpr CSteamID(uint64_t id) : id_(id) {}
    constexpr uint64_t ConvertToUint64() const { return id_; }

private:
    uint64_t id_ = 0;
};

class ISteamUser {
public:
    virtual CSteamID GetSteamID() = 0;
    virtual const char* GetPersonaName() = 0;

protected:
    ~ISteamUser() = default;
};

// The local user, read from the environment at every call so that two players on one machine can be
// different users: QM_STEAM_USER_ID (1 to 16 hexadecimal digits; unset or anything else gives the ID
// 0) and QM_STEAM_USER_NAME (unset gives the empty name).
STEAM_API ISteamUser* SteamUser();

namespace steam {
// The ID a QM_STEAM_USER_ID text names, 0 for no text or one that is not 1 to 16 hexadecimal digits.
STEAM_CXX_API uint64_t UserIdFromSetting(const char* text);

// Every achievement set so far, oldest first; ResetStandIn forgets them.
STEAM_CXX_API std::vector<std::string> SetAchievements();
STEAM_CXX_API void ResetStandIn();
} // namespace steam
