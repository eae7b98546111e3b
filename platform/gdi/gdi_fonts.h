// The registered font files and the choice of a face for a family, weight and slant.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct FT_LibraryRec_;

namespace gdi {

struct FaceChoice {
    std::string path;
    int32_t index = 0;
    bool syntheticBold = false;
    bool syntheticItalic = false;
};

// The process's FreeType library, made on first use; null when FreeType cannot start.
FT_LibraryRec_* Library();

// Registers every face of the file; returns their number, 0 when it holds no font.
int AddFontFile(const std::string& path);
bool RemoveFontFile(const std::string& path);
// Files added by AddFontFile first, then the system's; weight 0 means normal.
std::optional<FaceChoice> ChooseFace(const std::string& family, int32_t weight, bool italic);

void SetSystemFontFolder(const std::string& folder);
void SetFallbackFamily(const std::string& family);
void ResetFonts();

} // namespace gdi
