// Audio set-up: the voice limit from the local saved data, the device, the capability list.
#include "audio/audio_set_up.h"

#include "audio/audio_device.h"
#include "audio/sound_effect_manager.h"
#include "base/engine_log.h"
#include "bindings/script_binding_helpers.h"
#include "script/state.h"
#include "stx/number_cast.h"
#include "stx/pack_manager.h"
#include "userdata/local_saved_data.h"

namespace {

constexpr const char* capabilityListPath = "Resource/AudioCapList.dat";
constexpr float defaultMaxEffectPlay = 6.0f;

// cap (effect name, percent): the percent truncated toward zero, huge values saturated.
int Cap(LuaState* state) {
    state->CheckArgCount(2, 2);
    const std::string name = LuaCheckString(*state, 0, 1);
    AddAudioCapability(name, LuaCheckInteger(*state, 1, 2));
    return 0;
}

} // namespace

void RunAudioCapabilityList(const std::string& text, const char* chunkName) {
    LuaState state;
    state.OpenSandbox();
    state.RegisterGlobalFunction("cap", Cap);
    if (state.LoadBuffer(text.data(), text.size(), chunkName) == 0) state.CallFunction(0);
}

void SetUpAudio(HWND window, const AudioListenerSettings& listener) {
    engine_log << "Audio SetUp Begin" << std::endl;
    const float maxEffectPlay =
        local_saved_data_store->get_float_or_store("MaxEffectPlay", defaultMaxEffectPlay);
    // Without a device the game runs silent; every later audio call is harmless then.
    AudioSetUp(window, stx::saturate_cast<int32_t>(maxEffectPlay), listener.distanceFactor,
               listener.minDistance, listener.maxDistance, listener.rollOffFactor);
    std::string text;
    if (CPackManager::ReadFileString(capabilityListPath, text))
        RunAudioCapabilityList(text, "AudioCapScript");
    engine_log << "Audio SetUp Finished" << std::endl;
}
