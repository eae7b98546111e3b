// The one fixed font file the font tests measure with, installed as the only font for one test.
#pragma once

#include "gdi/gdi.h"
#include "gdi/gdi_standin.h"

#include <gtest/gtest.h>

namespace test {

inline constexpr const char* FixedFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* FixedFace = "DejaVu Sans";

// While it lives, the fixed file is the only font the GDI stand-in knows.
class OnlyFixedFont {
public:
    OnlyFixedFont() {
        GdiSetSystemFontFolder("");
        EXPECT_EQ(AddFontResourceA(FixedFontFile), 1);
    }
    ~OnlyFixedFont() { GdiResetFonts(); }
    OnlyFixedFont(const OnlyFixedFont&) = delete;
    OnlyFixedFont& operator=(const OnlyFixedFont&) = delete;
};

} // namespace test
