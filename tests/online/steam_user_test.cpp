// The Steam stand-in's local user: its ID and name come from the environment.
#include "steam/steam_api.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(SteamUser, IdSettingIsOneToSixteenHexadecimalDigits) {
    const struct {
        const char* text;
        uint64_t id;
    } cases[] = {
        {"1A2b", 0x1A2B},
        {"FFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFFFull},
        {"0110000100000007", 0x0110000100000007ull},
        {"10000000000000000", 0}, // 17 digits
        {"12g4", 0},
        {"0x12", 0},
        {" 12", 0},
        {"-1", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(steam::UserIdFromSetting(c.text), c.id) << (c.text ? c.text : "(unset)");
}

TEST(SteamUser, TheLocalUserIsReadAtEveryCall) {
    unsetenv("QM_STEAM_USER_ID");
    unsetenv("QM_STEAM_USER_NAME");
    EXPECT_EQ(SteamUser()->GetSteamID().ConvertToUint64(), 0u);
    EXPECT_STREQ(SteamUser()->GetPersonaName(), "");
    setenv("QM_STEAM_USER_ID", "BEEF", 1);
    setenv("QM_STEAM_USER_NAME", "Bea", 1);
    EXPECT_EQ(SteamUser()->GetSteamID().ConvertToUint64(), 0xBEEFu);
    EXPECT_STREQ(SteamUser()->GetPersonaName(), "Bea");
    unsetenv("QM_STEAM_USER_ID");
    unsetenv("QM_STEAM_USER_NAME");
}

} // namespace
