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

// A use of the process's FreeType library: the first use opens it, the last one gone releases it, so
// a process that deleted its fonts leaves nothing of FreeType behind. Null when FreeType cannot start.
class LibraryUse {
public:
    LibraryUse();
    ~LibraryUse();
    LibraryUse(const LibraryUse&) = delete;
    LibraryUse& operator=(const LibraryUse&) = delete;
    FT_LibraryRec_* get() const { return library_; }

private:
    FT_LibraryRec_* library_;
};

// The uses open now; the library is open while there is one.
int LibraryUses();

// Registers every face of the file; returns their number, 0 when it holds no font.
int AddFontFile(const std::string& path);
bool RemoveFontFile(const std::string& path);
// Files added by AddFontFile first, then the system's; weight 0 means normal.
std::optional<FaceChoice> ChooseFace(const std::string& family, int32_t weight, bool italic);

void SetSystemFontFolder(const std::string& folder);
void SetFallbackFamily(const std::string& family);
void ResetFonts();

} // namespace gdi
