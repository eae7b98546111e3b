// A raster set up windowed, with helpers that write texture files into the test's folder and load them.
#pragma once

#include "raster/g_texture.h"
#include "raster_fixture.h"

#include <filesystem>
#include <string>

namespace test {

class TextureFixture : public RasterFixture {
protected:
    void SetUp() override {
        RasterFixture::SetUp();
        SetUpWindowed();
    }

    // Writes "<name>.dds" (the name in lower case, as the manager asks for it).
    static void WriteTexture(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = name + ".dds";
        if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
        WriteFile(path, bytes);
    }
    // Writes the file and takes one use of the texture, which loads it.
    static GTexture* LoadTexture(const std::string& name, const std::string& bytes) {
        WriteTexture(name, bytes);
        return Raster().textureManager.Get(name);
    }
};

} // namespace test
