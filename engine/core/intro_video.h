// The intro: a numbered sequence of still images shown full screen at about 24 a second, with sound.
#pragma once

#include <cstdint>
#include <string>

// The frame folder for a back buffer: N.st when height * 40 / width is at least 29, else N.ws.
std::string IntroFrameFolder(const std::string& name, uint32_t width, uint32_t height);
// Frame k's texture name: folder, "/", the name and k padded with zeros to the digits of count.
std::string IntroFrameName(const std::string& folder, const std::string& name, uint32_t k, uint32_t count);
// The count file's leading decimal integer (blanks skipped, a sign accepted, 0 without digits).
int64_t IntroFrameCount(const std::string& text);

// Plays the sequence once, blocking until it ends or the space bar or the left button is pressed.
// Nothing plays without a count file or with a count outside 1 to 1024.
void PlayIntroVideo(const std::string& name);

// How the intro waits between frames (milliseconds); tests replace it to drive the clock. Null
// restores the real sleep.
using IntroSleep = void (*)(uint32_t milliseconds);
void SetIntroSleep(IntroSleep sleep);
