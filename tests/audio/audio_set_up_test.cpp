// Audio set-up: the stored voice limit, the capability list in its sandbox, and no device.
#include "audio/audio_set_up.h"
#include "audio/sound_effect_manager.h"
#include "script/script_test_support.h"
#include "userdata/local_saved_data.h"

#include "audio_fixture.h"

namespace {

using test::AudioFixture;

class AudioSetUpFixture : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        test::WriteResource("Sound/boom.wav", test::MakeWav({}));
    }
    static void WriteCapabilityList(const std::string& text) {
        test::WriteResource("Resource/AudioCapList.dat", text);
    }
    static int32_t BoomMaxPlays() { return GSoundEffectManager::Get("Sound/boom")->maxPlays; }
};

TEST_F(AudioSetUpFixture, MissingVoiceLimitIsStoredAndTheListApplied) {
    WriteCapabilityList("cap(\"Sound/boom\", 50)\ncap(\"Sound/other\", 10.9)\n");
    ::SetUpAudio(test::AudioTestWindow(), {});
    float stored = 0;
    EXPECT_TRUE(local_saved_data_store->get_float("MaxEffectPlay", stored));
    EXPECT_EQ(stored, 6.0f);
    EXPECT_EQ(BoomMaxPlays(), 3);
    test::WriteResource("Sound/other.wav", test::MakeWav({}));
    EXPECT_EQ(GSoundEffectManager::Get("Sound/other")->maxPlays, 1); // 10.9 counts as 10
    EXPECT_TRUE(test::LogHas("Audio SetUp Begin"));
    EXPECT_TRUE(test::LogHas("Audio SetUp Finished"));
}

TEST_F(AudioSetUpFixture, StoredVoiceLimitIsUsedWithoutAList) {
    ASSERT_TRUE(local_saved_data_store->set_float("MaxEffectPlay", 4.7f));
    ::SetUpAudio(test::AudioTestWindow(), {});
    EXPECT_EQ(Audio().maxEffectPlays, 4);
    EXPECT_EQ(BoomMaxPlays(), 4);
}

// A wrong call of cap names the argument and the type it wants.
TEST_F(AudioSetUpFixture, WrongCapArgumentsRaiseScriptErrors) {
    const test::CapturedErrors errors;
    for (const auto& [call, error] :
         {std::pair{"cap(1, 50)", "Paramter 1 incorrect type wanted String got Number"},
          std::pair{"cap(\"Sound/boom\", \"x\")", "Paramter 2 incorrect type wanted Number got String"},
          std::pair{"cap(\"Sound/boom\")", "Incorrect number of paramters wanted 2 got 1"}}) {
        test::CapturedErrors::texts().clear();
        RunAudioCapabilityList(call, "AudioCapScript");
        EXPECT_EQ(test::CapturedErrors::Last().rfind(error, 0), 0u)
            << call << ": " << test::CapturedErrors::Last();
    }
}

// The list is data: it reaches nothing but cap, and a failure keeps what ran before it.
TEST_F(AudioSetUpFixture, ListRunsInASandboxAndAFailureLeavesEarlierCaps) {
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"if print or string or dofile or os or io then cap(\"Sound/boom\", 10) "
         "else cap(\"Sound/boom\", 50) end",
         3},
        {"cap(\"Sound/boom\", 50) undefined_function() cap(\"Sound/boom\", 10)", 3},
        {"cap(\"Sound/boom\", 50) cap(1, \"x\") cap(\"Sound/boom\", 10)", 3},
        {"cap(\"Sound/boom\", 1 / 0)", 6}, // the language's division by zero gives nil: refused
        {"this is not a script", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        AddAudioCapability("Sound/boom", 100);
        RunAudioCapabilityList(c.text, "AudioCapScript");
        EXPECT_EQ(BoomMaxPlays(), c.expected);
    }
    // A percent beyond the integers saturates instead of wrapping round to a negative limit.
    RunAudioCapabilityList("cap(\"Sound/boom\", 1e30)", "AudioCapScript");
    EXPECT_GT(BoomMaxPlays(), 100000000);
}

TEST_F(AudioSetUpFixture, WithoutADeviceSetUpStillFinishes) {
    SetFaults([](dsound::VirtualDeviceFaults& f) { f.noDevice = true; });
    WriteCapabilityList("cap(\"Sound/boom\", 50)");
    ::SetUpAudio(test::AudioTestWindow(), {});
    EXPECT_EQ(Audio().device, nullptr);
    EXPECT_TRUE(test::LogHas("Audio SetUp Finished"));
    EXPECT_EQ(BoomMaxPlays(), 3);
}

} // namespace
