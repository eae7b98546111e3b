// A fog section's member of a saved game: the bits and the texture contents read back from the
// device, and reading them into a section again, refusing members of the wrong size.
#include "map/g_fog_of_war_section.h"
#include "raster/g_texture.h"
#include "raster/raster_fixture.h"
#include "raster/raster_resource_bindings.h"
#include "stx/memfile.h"

namespace {

class FogMemberTest : public test::RasterFixture {
protected:
    void SetUp() override {
        RasterFixture::SetUp();
        SetUpWindowed();
    }
    void TearDown() override {
        // The sections hold textures and, as a member, the vector would outlive TearDown. Emptying
        // it first lets the textures go while the raster is still up.
        sections.clear();
        RasterFixture::TearDown();
    }
    GFogofWarSection& NewSection(uint32_t x, uint32_t across, uint32_t down) {
        // Sections are held by pointer, so a reference returned earlier stays valid when the
        // vector grows.
        sections.push_back(std::make_unique<GFogofWarSection>(x, 0, across, down));
        sections.back()->CreateTexture();
        return *sections.back();
    }
    static std::vector<uint8_t> Member(GFogofWarSection& section) {
        stx::memfile::writer writer;
        section.WriteToStream(writer);
        return writer.bytes();
    }
    static bool Read(GFogofWarSection& section, const std::vector<uint8_t>& bytes, std::string& fault) {
        stx::memfile::reader reader(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return section.ReadFromStream(reader, fault);
    }

    std::vector<std::unique_ptr<GFogofWarSection>> sections;
};

TEST_F(FogMemberTest, BitsAndTextureGoThroughTheMemberAndBack) {
    GFogofWarSection& section = NewSection(16, 2, 1);
    ASSERT_TRUE(section.texture);
    EXPECT_EQ(section.texture.Name(), "fogofwarsection16 0");
    EXPECT_EQ(section.texture.Get()->useCount, 1u);
    // A block is 32 x 32 fog cells at one bit each, 128 bytes. The texture has one texel of two
    // bytes per cell, so two blocks give 64 x 32 x 2 = 4096 bytes.
    EXPECT_EQ(section.bits.size(), 2u * 128);
    ASSERT_EQ(section.TextureBytes(), 64u * 32 * 2);
    std::vector<uint8_t> texels(section.TextureBytes());
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<uint8_t>(i * 13);
    ASSERT_TRUE(RasterUploadTextureData(section.texture.Get(), texels.data(), texels.size()));
    section.bits[3] = 0x5A;

    const std::vector<uint8_t> member = Member(section);
    ASSERT_EQ(member.size(), section.bits.size() + texels.size());
    // Texture and bits are both wiped before reading, so whatever matches afterwards can only have
    // come from the member.
    std::vector<uint8_t> zeros(texels.size(), 0);
    ASSERT_TRUE(RasterUploadTextureData(section.texture.Get(), zeros.data(), zeros.size()));
    std::fill(section.bits.begin(), section.bits.end(), 0);

    std::string fault;
    ASSERT_TRUE(Read(section, member, fault)) << fault;
    EXPECT_EQ(section.bits[3], 0x5A);
    EXPECT_EQ(section.fresh, 0);
    // Having read the texels too, the section is no longer marked as changed; a member with bits
    // alone leaves the mark, as the size cases below show.
    EXPECT_FALSE(section.changed);
    std::vector<uint8_t> back;
    ASSERT_TRUE(section.texture.Get()->ReadSurfaceData(back));
    EXPECT_EQ(back, texels);
}

TEST_F(FogMemberTest, MembersOfTheWrongSizeAreRefused) {
    GFogofWarSection& section = NewSection(0, 1, 1);
    const size_t bits = section.bits.size(), texels = section.TextureBytes();
    // For one block bits is 128 and texels 2048, so just 128 and 2176 are accepted. The bits are
    // read before the rest is judged: 129 bytes are refused, yet the section's bits are already
    // overwritten. Only a member too short for the bits leaves them alone.
    const struct {
        size_t size;
        bool accepted;
        bool bitsRead;
    } cases[] = {
        {bits - 1, false, false},         {bits, true, true},          {bits + 1, false, true},
        {bits + texels - 2, false, true}, {bits + texels, true, true}, {bits + texels + 2, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::fill(section.bits.begin(), section.bits.end(), 0);
        section.changed = true;
        std::string fault;
        EXPECT_EQ(Read(section, std::vector<uint8_t>(c.size, 0xC3), fault), c.accepted);
        EXPECT_EQ(fault.empty(), c.accepted);
        EXPECT_EQ(section.bits[0], c.bitsRead ? 0xC3 : 0);
        // The mark is set before each read and cleared only by a full member, so bits alone,
        // though accepted, keep the section marked as changed.
        EXPECT_EQ(section.changed, c.size != bits + texels);
    }
}

} // namespace
