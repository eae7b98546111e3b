// The object render manager's shader sets: every variant requested in order, a missing file logged once
// with its entry left empty, take-down releasing what exists.
#include "orm_fixture.h"

#include "../raster/shader_files.h"
#include "d3d9/d3d9_objects.h"
#include "raster/g_shader.h"
#include "support/log_lines.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using test::ORMFixture;

// Turns the loader's request order into data that both tests walk. A request is a shader name and
// its kind, since the kind decides the path and the word in the log line. The first test takes the
// manager down, sets it up again without shader files and reads the order back from the failures
// in the log. The second writes a file per request, removes one and checks by index which shader
// landed in which entry. Both must call TakeDown before SetUp, because the fixture has already
// started the modules.
struct Requested {
    std::string name;
    bool pixel;
};

// The names in the order set-up asks for them, spelled out per set shape.
std::vector<Requested> RequestOrder() {
    std::vector<Requested> names{{"object_icon", false}, {"WalkMesh", false}};
    for (const char* pair : {"object_pln", "object_shd", "object_fow"})
        for (const char* kind : {"_static", "_animated"})
            names.push_back({std::string(pair) + kind, false});
    // Yields 18 names with the light count changing fastest, so an entry's index is view x 6 +
    // kind x 3 + light.
    const auto vertexSet = [&](const std::string& base) {
        for (const char* view : {"_above", "_below", "_reflect"})
            for (const char* kind : {"_static", "_animated"})
                for (const char* lights : {"_l0", "_l3", "_l6"})
                    names.push_back({base + view + kind + lights, false});
    };
    const auto viewPixelSet = [&](const std::string& base) {
        for (const char* view : {"_above", "_below", "_reflect"})
            for (const char* mask : {"", "_mask"})
                names.push_back({base + view + mask, true});
    };
    const auto lightPixelSet = [&](const std::string& base) {
        for (const char* view : {"_above", "_below", "_reflect"})
            for (const char* lights : {"_l0", "_l3", "_l6"})
                for (const char* mask : {"", "_mask"})
                    names.push_back({base + view + lights + mask, true});
    };
    vertexSet("object_nrm");
    viewPixelSet("object_nrm");
    vertexSet("object_veg");
    vertexSet("object_bmp");
    lightPixelSet("object_bmp");
    viewPixelSet("object_ovr");
    lightPixelSet("object_ovb");
    return names;
}

// A null shader reads as "none", so a wrong entry fails with a readable text; the entry holding
// the shader must itself exist.
std::string Implementation(const D3D9ShaderCode* shader) {
    return shader ? shader->Implementation() : "none";
}

TEST_F(ORMFixture, SetUpRequestsEveryVariantInOrder) {
    orm().TakeDown();
    test::ClearLog();
    orm().SetUp();
    std::vector<std::string> opened;
    for (const std::string& line : test::LogLines())
        if (line.find("couldn't open") != std::string::npos) opened.push_back(line);
    std::vector<std::string> expected;
    for (const Requested& r : RequestOrder())
        expected.push_back(std::string("Raster error couldn't open ") + (r.pixel ? "Pixel" : "Vertex") +
                           " Shader \"" + RasterShaderPath(r.name, r.pixel) + "\"");
    // Comparing whole vectors catches a wrong order, a repeated request and a missing one alike.
    EXPECT_EQ(opened, expected);
    // 8 single names, 18 for each of the five sets with light counts and 6 for each of the two
    // without: 8 + 90 + 12.
    EXPECT_EQ(expected.size(), 110u);
}

TEST_F(ORMFixture, AMissingVariantLeavesOneEmptyEntry) {
    orm().TakeDown();
    for (const Requested& r : RequestOrder())
        if (r.pixel)
            test::WritePixelShaderFiles(r.name);
        else
            test::WriteVertexShaderFiles(r.name);
    // The last name of its set, entry 2 x 6 + 2 x 2 + 1 = 17, so the 17 entries before it must
    // still be filled.
    std::filesystem::remove(RasterShaderPath("object_bmp_reflect_l6_mask", true));
    test::ClearLog();
    orm().SetUp();
    EXPECT_EQ(test::LogCountStarting("Raster error"), 1u);
    EXPECT_TRUE(test::LogHas("Raster error couldn't open Pixel Shader \"" +
                             RasterShaderPath("object_bmp_reflect_l6_mask", true) + "\""));
    // Entries by index: view x 6 + light x 2 + mask.
    for (size_t i = 0; i < 18; ++i)
        EXPECT_EQ(orm().bmpPixelSet[i] == nullptr, i == 2 * 6 + 2 * 2 + 1) << i;
    // Below, animated, second light count: 1 x 6 + 1 x 3 + 1 = entry 10.
    EXPECT_EQ(Implementation(orm().nrmVertexSet[GFXVertexEntry(GFXViewBelow, true, 1)]->shader),
              "object_nrm_below_animated_l3");
    EXPECT_EQ(Implementation(orm().ovbPixelSet[6 + 3]->shader), "object_ovb_below_l3_mask");
    EXPECT_EQ(Implementation(orm().nrmPixelSet[5]->shader), "object_nrm_reflect_mask");
    EXPECT_EQ(Implementation(orm().walkMeshVertexShader->shader), "walkmesh");
    EXPECT_EQ(Implementation(orm().fowPair[1]->shader), "object_fow_animated");

    // Runs with one entry already null, so take-down has to cope with a gap in a set.
    orm().TakeDown();
    EXPECT_EQ(orm().bmpPixelSet[0], nullptr);
    EXPECT_EQ(orm().iconVertexShader, nullptr);
}

} // namespace
