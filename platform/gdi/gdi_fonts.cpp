// Font files known to the stand-in: those added by the caller and those of the system font folder.
#include "gdi/gdi_fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace gdi {
namespace {

constexpr const char* DefaultSystemFolder = "/usr/share/fonts/truetype/dejavu";
constexpr const char* DefaultFallbackFamily = "DejaVu Sans";
constexpr int32_t BoldFrom = 600;

struct RegisteredFace {
    std::string path;
    int32_t index;
    // Held in lower case by ReadFaces, so FacesOf can use plain equality once the wanted name is
    // lowered too.
    std::string family;
    int32_t weight;
    bool italic;
};

struct Registry {
    std::vector<RegisteredFace> added;
    std::vector<RegisteredFace> system;
    // Cleared by SetSystemFontFolder and ResetFonts; the next ChooseFace then rescans, so a new
    // folder is not read until a face is wanted.
    bool systemScanned = false;
    std::string systemFolder = DefaultSystemFolder;
    std::string fallbackFamily = DefaultFallbackFamily;
};

Registry& Fonts() {
    static Registry registry;
    return registry;
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Reads the faces of a file; none when it is not a font FreeType knows.
std::vector<RegisteredFace> ReadFaces(const std::string& path) {
    std::vector<RegisteredFace> faces;
    const LibraryUse use;
    FT_Library library = use.get();
    if (!library) return faces;
    // One is enough to open index 0, whose num_faces then sets the real limit: a collection of
    // three runs through 0, 1 and 2. A failure at index 0 leaves the list empty; a later one keeps
    // the faces already read.
    FT_Long count = 1;
    for (FT_Long index = 0; index < count; ++index) {
        FT_Face face = nullptr;
        if (FT_New_Face(library, path.c_str(), index, &face) != 0) break;
        count = face->num_faces;
        if (face->family_name && FT_IS_SCALABLE(face)) {
            // The style flag gives only a rough 700 or 400. The weight class of the OS/2 table
            // replaces it where the face has that table; version 0xFFFF marks its absence.
            int32_t weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
            if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
                os2 && os2->version != 0xFFFF)
                weight = os2->usWeightClass;
            faces.push_back({path, static_cast<int32_t>(index), Lower(face->family_name), weight,
                             (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0});
        }
        FT_Done_Face(face);
    }
    return faces;
}

void ScanSystemFolder(Registry& fonts) {
    // Set before reading, so an empty or unreadable folder is not tried again at every lookup.
    fonts.systemScanned = true;
    fonts.system.clear();
    if (fonts.systemFolder.empty()) return;
    std::error_code error;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(fonts.systemFolder, error)) {
        const std::string extension = Lower(entry.path().extension().string());
        if (extension == ".ttf" || extension == ".otf") files.push_back(entry.path().string());
    }
    // Directory order is the file system's; sorting keeps the choice the same everywhere.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files)
        for (RegisteredFace& face : ReadFaces(file))
            fonts.system.push_back(std::move(face));
}

// The face of the family closest to the style: slant first, then weight; the earliest wins ties.
const RegisteredFace* Closest(const std::vector<const RegisteredFace*>& family, int32_t weight, bool italic) {
    const RegisteredFace* best = nullptr;
    int64_t bestScore = 0;
    for (const RegisteredFace* face : family) {
        // A wrong slant costs 10000, far above the gap between usual weights. Asked for 700
        // italic, an italic 400 scores 300 and an upright 700 scores 10000, so the italic wins.
        const int64_t score = (face->italic == italic ? 0 : 10000) + std::abs(face->weight - weight);
        if (!best || score < bestScore) {
            best = face;
            bestScore = score;
        }
    }
    return best;
}

// The pointers lead into the registry's vectors, so they hold only until a list changes;
// ChooseFace scans beforehand and returns copies. Added faces come first and so win ties in
// Closest.
std::vector<const RegisteredFace*> FacesOf(const Registry& fonts, const std::string& family) {
    std::vector<const RegisteredFace*> found;
    for (const auto* list : {&fonts.added, &fonts.system})
        for (const RegisteredFace& face : *list)
            if (face.family == family) found.push_back(&face);
    return found;
}

} // namespace

namespace {

// Constant-initialised, so uses made or ended while statics are destroyed still find them.
std::mutex libraryMutex;
FT_Library sharedLibrary = nullptr;
int libraryUses = 0;

} // namespace

LibraryUse::LibraryUse() {
    const std::lock_guard<std::mutex> guard(libraryMutex);
    // A failed start leaves the pointer null and the use uncounted, so the next LibraryUse tries
    // again and this one's destructor has nothing to give back.
    if (!sharedLibrary && FT_Init_FreeType(&sharedLibrary) != 0) sharedLibrary = nullptr;
    library_ = sharedLibrary;
    if (library_) ++libraryUses;
}

LibraryUse::~LibraryUse() {
    if (!library_) return;
    const std::lock_guard<std::mutex> guard(libraryMutex);
    if (--libraryUses > 0) return;
    FT_Done_FreeType(sharedLibrary);
    sharedLibrary = nullptr;
}

int LibraryUses() {
    const std::lock_guard<std::mutex> guard(libraryMutex);
    return libraryUses;
}

int AddFontFile(const std::string& path) {
    std::vector<RegisteredFace> faces = ReadFaces(path);
    Registry& fonts = Fonts();
    for (RegisteredFace& face : faces)
        fonts.added.push_back(std::move(face));
    // The loop moved the contents of the elements out, but the vector keeps its size, so this is
    // still the number of faces registered.
    return static_cast<int>(faces.size());
}

bool RemoveFontFile(const std::string& path) {
    auto& added = Fonts().added;
    // Every added face with exactly this path goes, so a file added twice is gone after one call.
    // Faces of the system folder stay.
    const auto removed = std::erase_if(added, [&](const RegisteredFace& face) { return face.path == path; });
    return removed != 0;
}

std::optional<FaceChoice> ChooseFace(const std::string& family, int32_t weight, bool italic) {
    Registry& fonts = Fonts();
    if (!fonts.systemScanned) ScanSystemFolder(fonts);
    if (weight <= 0) weight = 400;
    std::vector<const RegisteredFace*> candidates = FacesOf(fonts, Lower(family));
    if (candidates.empty()) candidates = FacesOf(fonts, Lower(fonts.fallbackFamily));
    if (candidates.empty()) {
        const auto& any = fonts.added.empty() ? fonts.system : fonts.added;
        if (any.empty()) return std::nullopt;
        candidates.push_back(&any.front());
    }
    const RegisteredFace* face = Closest(candidates, weight, italic);
    // Boldness is made up only across the 600 line: a request for 700 met by a 400 face sets the
    // flag, one met by a 600 face does not, nor does a request for 500. Nothing is undone the
    // other way, so an upright request may get an italic face as it is.
    return FaceChoice{face->path, face->index, weight >= BoldFrom && face->weight < BoldFrom,
                      italic && !face->italic};
}

void SetSystemFontFolder(const std::string& folder) {
    Fonts().systemFolder = folder;
    Fonts().systemScanned = false;
}

void SetFallbackFamily(const std::string& family) {
    Fonts().fallbackFamily = family;
}

void ResetFonts() {
    Registry& fonts = Fonts();
    fonts.added.clear();
    fonts.systemFolder = DefaultSystemFolder;
    fonts.fallbackFamily = DefaultFallbackFamily;
    // The old system list can stay for now: ScanSystemFolder clears it before the next lookup
    // reads it.
    fonts.systemScanned = false;
}

} // namespace gdi
