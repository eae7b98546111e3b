// The capabilities dump: its 237 lines in order, flag, number and float forms, and its rewrite at every
// start.
#include "raster_fixture.h"

#include "raster/raster_caps.h"

namespace {

using test::LogLines;

// Checks the text dump of the adapter's capabilities by filling the adapter's caps structure,
// running the dump and reading the file back as a list of lines. Caps must be set before
// RasterWriteCaps runs, while RasterConstruct alone is enough preparation, since no device is
// needed. The tests pin the dump from two sides: exact lines at known positions, and a table of
// group sizes whose running sum must land on the first name of the next group. The rest cover a
// flag that is really a mask, rewriting over an earlier file, and set-up that stops when the
// device cannot be created.
class RasterCapsTest : public test::RasterFixture {
protected:
    std::vector<std::string> CapsLines() { return LogLines("GraphicsCaps.txt"); }
    // Gives lines.size() when the line is absent, one past the last valid index, so a caller that
    // goes on to index with the result has to check it first.
    size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
        return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
    }
};

TEST_F(RasterCapsTest, WritesTheGroupsInTheirOrderWithTheirCounts) {
    D3DCAPS9& caps = D3D9Adapter().caps;
    caps.NumSimultaneousRTs = 4;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    // One blend factor is set for the source and none for the destination, so the two ONE lines
    // below differ and show that each group reads its own field.
    caps.SrcBlendCaps = D3DPBLENDCAPS_ONE;
    caps.DestBlendCaps = 0;
    caps.MaxVertexW = 1e10f;
    caps.GuardBandLeft = -32768.5f;
    caps.MaxPointSize = 8192.0f;
    caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps.PixelShader1xMaxValue = 65504.0f;
    caps.DeclTypes = D3DDTCAPS_FLOAT16_4;
    RasterConstruct();
    RasterWriteCaps();
    const std::vector<std::string> lines = CapsLines();
    // An assertion rather than an expectation, because the checks that follow index the lines
    // directly.
    ASSERT_EQ(lines.size(), 237u);
    EXPECT_EQ(lines[0], "NumSimultaneousRTs=4");
    EXPECT_EQ(lines[1], "D3DCAPS_READ_SCANLINE Yes");
    EXPECT_EQ(lines[2], "D3DCAPS2_CANCALIBRATEGAMMA No");
    EXPECT_EQ(lines.back(), "D3DDTCAPS_FLOAT16_4 Yes");
    EXPECT_EQ(lines[lines.size() - 2], "D3DDTCAPS_FLOAT16_2 No");
    // Group boundaries from the counts 1, 1, 4, 1, 5, 2, 20, ...
    EXPECT_EQ(lines[7], "D3DPRESENT_INTERVAL_IMMEDIATE Yes");
    EXPECT_EQ(lines[14], "D3DDEVCAPS_CANBLTSYSTONONLOCAL No");
    EXPECT_EQ(lines[22], "D3DDEVCAPS_HWTRANSFORMANDLIGHT Yes");
    EXPECT_EQ(lines[34], "D3DPMISCCAPS_MASKZ Yes");
    // Both blend groups hold 13 names in the same order, so the same factor sits exactly 13 lines
    // further on.
    EXPECT_EQ(IndexOf(lines, "D3DPSBLENDCAPS_ONE Yes") + 13, IndexOf(lines, "D3DPDBLENDCAPS_ONE No"));
    EXPECT_LT(IndexOf(lines, "D3DPZCMPCAPS_ALWAYS Yes"),
              IndexOf(lines, "D3DPSBLENDCAPS_BOTHINVSRCALPHA Yes"));
    EXPECT_EQ(IndexOf(lines, "D3DPTFILTERCAPS_MAGFPOINT Yes") + 8,
              IndexOf(lines, "D3DCTFILTERCAPS_MAGFPOINT Yes"));
    EXPECT_EQ(IndexOf(lines, "D3DCTFILTERCAPS_MAGFPOINT Yes") + 8,
              IndexOf(lines, "D3DVTFILTERCAPS_MAGFPOINT Yes"));
    EXPECT_EQ(IndexOf(lines, "D3DPTADDRESSCAPS_BORDER Yes") + 6,
              IndexOf(lines, "D3DVTADDRESSCAPS_BORDER Yes"));
    EXPECT_EQ(IndexOf(lines, "MaxTextureWidth 8192") + 6, IndexOf(lines, "MaxVertexW 1e+10"));
    EXPECT_EQ(IndexOf(lines, "MaxVertexW 1e+10") + 1, IndexOf(lines, "GuardBandLeft -32768.5"));
    EXPECT_LT(IndexOf(lines, "Max Texture Blend Stages 8"), IndexOf(lines, "Max Simultaneous Textures 8"));
    // Versions are written as unsigned decimals: D3DVS_VERSION(3, 0) is 0xFFFE0300, which is
    // 4294836992, and pixel shader 3.0 is 0xFFFF0300, which is 4294902528.
    EXPECT_EQ(IndexOf(lines, "MaxPointSize 8192") + 5, IndexOf(lines, "VertexShader Version 4294836992"));
    EXPECT_EQ(IndexOf(lines, "VertexShader Constant Count 256") + 1,
              IndexOf(lines, "PixelShader Version 4294902528"));
    EXPECT_EQ(IndexOf(lines, "PixelShader Version 4294902528") + 1,
              IndexOf(lines, "Maximum Pixel Shader Value 65504"));
    // The dump also leaves the caps it read in the raster state.
    EXPECT_EQ(Raster().deviceCaps.NumSimultaneousRTs, 4u);
}

TEST_F(RasterCapsTest, EveryGroupStartsWhereTheCountsBeforeItEnd) {
    const struct {
        size_t count;
        const char* first;
    } groups[] = {{1, "NumSimultaneousRTs="},
                  {1, "D3DCAPS_READ_SCANLINE "},
                  {4, "D3DCAPS2_CANCALIBRATEGAMMA "},
                  {1, "D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD "},
                  {5, "D3DPRESENT_INTERVAL_IMMEDIATE "},
                  {2, "D3DCURSORCAPS_COLOR "},
                  {20, "D3DDEVCAPS_CANBLTSYSTONONLOCAL "},
                  {10, "D3DPMISCCAPS_MASKZ "},
                  {12, "D3DPRASTERCAPS_ANISOTROPY "},
                  {8, "D3DPZCMPCAPS_ALWAYS "},
                  {13, "D3DPSBLENDCAPS_BOTHINVSRCALPHA "},
                  {13, "D3DPDBLENDCAPS_BOTHINVSRCALPHA "},
                  {8, "D3DPACMPCAPS_ALWAYS "},
                  {4, "D3DPSHADECAPS_ALPHAGOURAUDBLEND "},
                  {15, "D3DPTEXTURECAPS_ALPHA "},
                  {8, "D3DPTFILTERCAPS_MAGFPOINT "},
                  {8, "D3DCTFILTERCAPS_MAGFPOINT "},
                  {8, "D3DVTFILTERCAPS_MAGFPOINT "},
                  {6, "D3DPTADDRESSCAPS_BORDER "},
                  {6, "D3DVTADDRESSCAPS_BORDER "},
                  {5, "D3DLINECAPS_ALPHACMP "},
                  {6, "MaxTextureWidth "},
                  {6, "MaxVertexW "},
                  {8, "D3DSTENCILCAPS_KEEP "},
                  {3, "D3DFVFCAPS_DONOTSTRIPELEMENTS "},
                  {26, "D3DTEXOPCAPS_ADD "},
                  {2, "Max Texture Blend Stages "},
                  {6, "D3DVTXPCAPS_DIRECTIONALLIGHTS "},
                  {4, "MaxActiveLights "},
                  {1, "MaxPointSize "},
                  {7, "MaxPrimitiveCount "},
                  {1, "Maximum Pixel Shader Value "},
                  {9, "D3DDTCAPS_UBYTE4 "}};
    RasterConstruct();
    RasterWriteCaps();
    const std::vector<std::string> lines = CapsLines();
    size_t start = 0;
    for (const auto& group : groups) {
        ASSERT_LT(start, lines.size());
        EXPECT_EQ(lines[start].rfind(group.first, 0), 0u) << group.first << " at line " << start;
        // Flag groups share the prefix of their first name throughout.
        const std::string first = group.first;
        // The prefix runs up to and including the last underscore, so
        // "D3DPRESENT_INTERVAL_IMMEDIATE " gives "D3DPRESENT_INTERVAL_". Number groups are skipped
        // below because their names share no such prefix.
        const size_t prefix = first.rfind('_') + 1;
        if (first.rfind("D3D", 0) == 0) {
            for (size_t i = start; i < start + group.count; ++i)
                EXPECT_EQ(lines[i].compare(0, prefix, first, 0, prefix), 0) << lines[i];
        }
        start += group.count;
    }
    // Catches lines left over after the last group.
    EXPECT_EQ(start, lines.size());
}

TEST_F(RasterCapsTest, TextureCoordinateCountMaskIsAnyOfTheLowSixteenBits) {
    // Bit 3 alone lies inside the mask 0xFFFF without equalling it, so the Yes requires a test for
    // a non-zero overlap. The other two flags are single bits above the low sixteen and stay No.
    D3D9Adapter().caps.FVFCaps = 0x00000008;
    RasterConstruct();
    RasterWriteCaps();
    const std::vector<std::string> lines = CapsLines();
    const size_t mask = IndexOf(lines, "D3DFVFCAPS_TEXCOORDCOUNTMASK Yes");
    ASSERT_LT(mask, lines.size());
    EXPECT_EQ(lines[mask - 1], "D3DFVFCAPS_PSIZE No");
    EXPECT_EQ(lines[mask - 2], "D3DFVFCAPS_DONOTSTRIPELEMENTS No");
}

TEST_F(RasterCapsTest, EveryStartRewritesTheFileAndFailedReadsGiveZeros) {
    RasterConstruct();
    RasterWriteCaps();
    RasterWriteCaps();
    // Appending would have left 474 lines after two writes.
    EXPECT_EQ(CapsLines().size(), 237u);
    // An adapter that reports nothing: every flag No, every number 0, and set-up refuses to go on.
    D3D9Adapter().caps = {};
    RasterWriteCaps();
    const std::vector<std::string> lines = CapsLines();
    ASSERT_EQ(lines.size(), 237u);
    EXPECT_EQ(lines[0], "NumSimultaneousRTs=0");
    for (const std::string& line : lines) {
        // The first line joins name and value with an equals sign, so it matches neither ending
        // and is compared whole.
        const bool zero = line.ends_with(" No") || line.ends_with(" 0") || line == "NumSimultaneousRTs=0";
        EXPECT_TRUE(zero) << line;
    }
}

TEST_F(RasterCapsTest, SetUpWritesTheFileBeforeTheDeviceExists) {
    // The refused device ends set-up through the exit hook, which throws here. A complete file at
    // that point shows that the dump came before device creation.
    D3D9Adapter().createDeviceFailures = 1;
    EXPECT_THROW(SetUpWindowed(), test::ProcessExited);
    EXPECT_EQ(Raster().device, nullptr);
    EXPECT_EQ(CapsLines().size(), 237u);
}

} // namespace
