// The particle texture exports: the stems of the ".dds" files under "Resource/Other/Particle", and
// the empty name outside the list.
#include "core/engine_globals.h"
#include "objects/particle_textures.h"
#include "quellmar_api.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

// Lays out a particle folder holding two textures, a text file and a directory named like a
// texture, has the list built from it and reads the list back through the count and name exports.
// The engine globals are loaded before the list is built, and the second build, made after the
// folder is gone, must bring the count down to 0 instead of keeping the old entries.
TEST(ParticleTextureExports, ListTheParticleTextureStemsAndNothingElse) {
    test::ScopedTempFolder folder;
    LoadEngineGlobals(RasterGlobal::WithoutRaster);
    const std::filesystem::path particles = folder.path() / "Resource" / "Other" / "Particle";
    std::filesystem::create_directories(particles / "nested.dds");
    for (const char* file : {"smoke.dds", "fire.dds", "readme.txt"})
        test::WriteFile(particles / file, "x");
    BuildParticleTextureList();
    ASSERT_EQ(Quellmar_GetParticleTextureCount(), 2);
    // Collected into a set so that the check does not depend on the order in which the folder is
    // listed.
    std::set<std::string> names;
    for (int32_t i = 0; i < Quellmar_GetParticleTextureCount(); ++i)
        names.insert(Quellmar_GetParticleTextureName(i));
    EXPECT_EQ(names, (std::set<std::string>{"fire", "smoke"}));
    EXPECT_STREQ(Quellmar_GetParticleTextureName(2), "");
    EXPECT_STREQ(Quellmar_GetParticleTextureName(-1), "");
    std::filesystem::remove_all(particles);
    BuildParticleTextureList();
    EXPECT_EQ(Quellmar_GetParticleTextureCount(), 0);
    UnloadEngineGlobals();
}

} // namespace
