// Playing the intro sequence.
#include "core/intro_video.h"

#include "audio/music_track.h"
#include "base/engine_clock.h"
#include "raster/g_texture.h"
#include "raster/raster_built_ins.h"
#include "raster/raster_device.h"
#include "raster/raster_draw.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_screen_quads.h"
#include "raster/raster_state.h"
#include "raster/raster_state_cache.h"
#include "stx/pack_manager.h"
#include "win32.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Shows numbered still images as a film and blocks the caller until the last frame or a skip. The
// shape of the back buffer picks the folder for the frames, while the count text and the sound
// come from the ".ws" folder in both cases. For each frame the player fetches a texture, draws and
// presents it, sleeps for what is left of its time, refills the sound and releases a texture shown
// earlier. Waits go through a replaceable sleep function.
constexpr int64_t MaxFrames = 1024;
// Textures kept alive behind the shown frame, so the manager need not reload a frame just shown.
constexpr uint32_t HeldFrames = 32;
constexpr int64_t FrameMilliseconds = 41;

void RealSleep(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

IntroSleep sleepFunction = &RealSleep;

// Tests for any nonzero result, not just the "down now" bit, so a short tap between two frames can
// also end the intro.
bool SkipPressed() {
    return GetAsyncKeyState(VK_SPACE) != 0 || GetAsyncKeyState(VK_LBUTTON) != 0;
}

// Gives 1 for 0 to 9. 1024 shrinks to 102, 10 and 1, which makes 4.
uint32_t DigitCount(uint32_t n) {
    uint32_t digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

void DrawFrame(GTexture* texture) {
    RasterState& raster = Raster();
    // A frame without a texture is drawn as plain white, so the sequence keeps its timing.
    if (!texture) texture = raster.builtIns.colorTextures[ColorWhite];
    RasterClearTarget(stx::math::vector4<float>{1, 0, 0, 1});
    RasterBeginScene();
    // The whole back buffer in clip space, corners in the quad's order.
    const RasterPoint2 corners[4] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    RasterDrawTexturedQuad(texture, corners, 0.0f, RasterColor{1, 1, 1, 1});
    RasterEndScene();
    RasterPresent();
}

} // namespace

std::string IntroFrameFolder(const std::string& name, uint32_t width, uint32_t height) {
    // The width is tested first because it is the divisor; zero gives ".ws". The division drops
    // the remainder: 1024 x 768 gives 30 and ".st", 1920 x 1080 gives 22 and ".ws".
    const bool standard = width != 0 && (height * 40u) / width >= 29u;
    return name + (standard ? ".st" : ".ws");
}

std::string IntroFrameName(const std::string& folder, const std::string& name, uint32_t k, uint32_t count) {
    std::string number = std::to_string(k);
    // The padding follows the count, not the last index: with a count of 10 the frames run from
    // "00" to "09".
    const uint32_t digits = DigitCount(count);
    if (number.size() < digits) number.insert(0, digits - number.size(), '0');
    return folder + "/" + name + number;
}

int64_t IntroFrameCount(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    // One sign at most is consumed, so "-5" gives -5, which the player refuses, and "--5" gives 0.
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int64_t value = 0;
    // Saturates well above the largest count accepted, so a long number cannot overflow.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = std::min<int64_t>(value * 10 + (text[at] - '0'), int64_t{1} << 40);
    return negative ? -value : value;
}

void SetIntroSleep(IntroSleep sleep) {
    sleepFunction = sleep ? sleep : &RealSleep;
}

void PlayIntroVideo(const std::string& name) {
    RasterState& raster = Raster();
    if (!raster.device) return;
    const std::string folder = IntroFrameFolder(name, raster.backBufferWidth, raster.backBufferHeight);
    std::string countText;
    if (!CPackManager::ReadFileString(name + ".ws/framecount.txt", countText)) return;
    sleepFunction(1000);
    RasterClearTarget(stx::math::vector4<float>{0, 0, 0, 0});
    RasterPresent();
    const int64_t count = IntroFrameCount(countText);
    // Must come before the slots are allocated, since the count sets their size.
    if (count < 1 || count > MaxFrames) return;

    CTextureManager& textures = raster.textureManager;
    std::vector<GTexture*> slots(static_cast<size_t>(count), nullptr);
    std::shared_ptr<GMusicTrack> sound = StartIntroVideoSound(name + ".ws/sound");
    RasterDisableZBuffer();
    RasterSetPixelShader(raster.builtIns.pixelShaders[PixelSimpleTexture]);
    int64_t frameStart = EngineClock();
    for (uint32_t k = 0; k < static_cast<uint32_t>(count); ++k) {
        if (SkipPressed()) break;
        slots[k] = textures.Get(IntroFrameName(folder, name, k, static_cast<uint32_t>(count)));
        // The sound starts only once the first texture has been fetched, so that loading does not
        // put it ahead of the picture.
        if (k == 0 && sound) sound->Start(true, 0.0f);
        DrawFrame(slots[k]);
        // Dividing by 10,000 turns clock ticks into milliseconds: 150,000 ticks are 15 ms, which
        // leaves 26 ms to sleep. A late frame does not sleep, and the lost time is not made up.
        const int64_t elapsed = (EngineClock() - frameStart) / 10'000;
        if (elapsed < FrameMilliseconds) sleepFunction(static_cast<uint32_t>(FrameMilliseconds - elapsed));
        frameStart = EngineClock();
        if (sound) sound->Refill(0.024f);
        // At k = 32 frame 0 is released, so 32 textures stay held after each pass.
        if (k >= HeldFrames && slots[k - HeldFrames]) {
            textures.Release(slots[k - HeldFrames]);
            slots[k - HeldFrames] = nullptr;
        }
    }
    {
        // Releases what is still held after the last frame or a skip.
        std::lock_guard<std::recursive_mutex> guard(textures.Lock());
        for (GTexture*& slot : slots)
            if (slot) textures.Release(slot), slot = nullptr;
    }
    if (sound) sound->Stop();
}
