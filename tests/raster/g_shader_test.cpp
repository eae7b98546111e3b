// Shaders: the file of the device's shader model, the stand-in's shader file format, failures with
// their log lines, declarations counted by their shaders, and binding.
#include "d3d9/d3d9_shader_format.h"
#include "raster/bad_thread.h"
#include "raster/g_shader.h"
#include "raster/g_vertex_declaration.h"
#include "raster/raster_resource_bindings.h"
#include "raster_fixture.h"
#include "shader_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

namespace {

using test::LogHas;

using test::WriteShader;

// One position of three floats at the start of stream 0. The end marker is required, since the
// array is passed without a length.
const D3DVERTEXELEMENT9 positionOnly[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          D3DDECL_END()};

class ShaderTest : public test::RasterFixture {
protected:
    // A device of that shader model, and a declaration.
    void SetUpModel(DWORD vertexVersion, DWORD pixelVersion) {
        // The caps have to be set before the device is made, and the declaration after it, because
        // it needs a device to be created on.
        D3D9Adapter().caps.VertexShaderVersion = vertexVersion;
        D3D9Adapter().caps.PixelShaderVersion = pixelVersion;
        SetUpWindowed();
        declaration_.reset(RasterCreateVertexDeclaration(positionOnly));
    }

public:
    // Public because ExpectModelFiles is a free function and cannot reach the protected member.
    GVertexDeclaration* Declaration() { return declaration_.get(); }

protected:
    std::unique_ptr<GVertexDeclaration> declaration_;
};

// Loads "raster_text" on a device of that model from the files it names.
void ExpectModelFiles(ShaderTest& test, DWORD model, const char* vertexFile, const char* pixelFile) {
    // The high word tells the kind of shader, 0xFFFE for vertex and 0xFFFF for pixel, and the low
    // word the model: 0x0300 gives 0xFFFE0300, the same as D3DVS_VERSION(3, 0). The two
    // implementation names differ so that a mix-up of the files would show.
    WriteShader(vertexFile, D3D9MakeShaderCode(0xFFFE0000u | model, "raster_text"));
    WriteShader(pixelFile, D3D9MakeShaderCode(0xFFFF0000u | model, "raster_text_pixel"));
    std::unique_ptr<GVertexShader> vertex(RasterLoadVertexShader("raster_text", test.Declaration()));
    std::unique_ptr<GPixelShader> pixel(RasterLoadPixelShader("raster_text"));
    ASSERT_NE(vertex, nullptr) << vertexFile;
    ASSERT_NE(pixel, nullptr) << pixelFile;
    EXPECT_EQ(vertex->shader->Implementation(), "raster_text");
    EXPECT_EQ(pixel->shader->Implementation(), "raster_text_pixel");
    EXPECT_EQ(vertex->declaration, test.Declaration());
    // Releasing gives up the Direct3D objects but does not delete the wrapper, which remains the
    // unique_ptr's to destroy.
    RasterReleaseVertexShader(vertex.get());
    RasterReleasePixelShader(pixel.get());
}

TEST_F(ShaderTest, ShaderModelThreeReadsTheThirtyFiles) {
    // Only the files for this model are written, so a load that chose another ending would find
    // nothing to open.
    SetUpModel(D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0));
    ExpectModelFiles(*this, 0x0300, "raster_text.30.cvsh", "raster_text.30.cpsh");
}

TEST_F(ShaderTest, ShaderModelTwoReadsTheTwentyFiles) {
    SetUpModel(D3DVS_VERSION(2, 0), D3DPS_VERSION(2, 0));
    ExpectModelFiles(*this, 0x0200, "raster_text.20.cvsh", "raster_text.20.cpsh");
}

TEST_F(ShaderTest, AnyOtherModelOpensTheBareName) {
    SetUpModel(D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0));
    // Set after the device exists, so that it replaces the model found at set-up. With neither of
    // the two known models, no ending is added and the file is opened as plain "bare".
    Raster().shaderModel = 0x40;
    WriteShader("bare", D3D9MakeShaderCode(D3DPS_VERSION(3, 0), "bare"));
    std::unique_ptr<GPixelShader> pixel(RasterLoadPixelShader("bare"));
    ASSERT_NE(pixel, nullptr);
    RasterReleasePixelShader(pixel.get());
}

TEST_F(ShaderTest, EachFailureIsOneLineNamingTheFullPath) {
    SetUpModel(D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0));
    // A pixel shader's code in a vertex shader's file, a file cut before its end token, and a header
    // whose name breaks the format.
    WriteShader("wrongkind.30.cvsh", D3D9MakeShaderCode(D3DPS_VERSION(3, 0), "wrongkind"));
    std::vector<DWORD> cut = D3D9MakeShaderCode(D3DPS_VERSION(3, 0), "cut");
    // The last word is the end token, so what remains is valid code that never ends.
    cut.pop_back();
    WriteShader("cut.30.cpsh", cut);
    WriteShader("badname.30.cpsh", D3D9MakeShaderCode(D3DPS_VERSION(3, 0), "Bad Name"));
    // Two bytes do not make up even one 32-bit token.
    test::WriteFile("Resource/Shader/odd.30.cpsh", "\xFF\xFF");

    // A file that cannot be opened and code that cannot be created have different log lines. Both
    // loads return null, so the log is the only way to tell them apart.
    EXPECT_EQ(RasterLoadVertexShader("missing", declaration_.get()), nullptr);
    EXPECT_TRUE(LogHas("Raster error couldn't open Vertex Shader \"Resource/Shader/missing.30.cvsh\""));
    EXPECT_EQ(RasterLoadPixelShader("missing"), nullptr);
    EXPECT_TRUE(LogHas("Raster error couldn't open Pixel Shader \"Resource/Shader/missing.30.cpsh\""));
    EXPECT_EQ(RasterLoadVertexShader("wrongkind", declaration_.get()), nullptr);
    EXPECT_TRUE(LogHas("Raster Error CreateVertexShader Failed For \"Resource/Shader/wrongkind.30.cvsh\""));
    for (const char* name : {"cut", "badname", "odd"}) {
        EXPECT_EQ(RasterLoadPixelShader(name), nullptr) << name;
        EXPECT_TRUE(LogHas(std::string("Raster Error CreatePixelShader Failed For \"Resource/Shader/") +
                           name + ".30.cpsh\""))
            << name;
    }
    // Neither the missing file nor the refused code may leave a count behind on the declaration.
    EXPECT_EQ(declaration_->useCount, 0);
}

TEST_F(ShaderTest, DeclarationsCountTheirShadersAndAMissingOneIsRefused) {
    SetUpModel(D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0));
    WriteShader("object.30.cvsh", D3D9MakeShaderCode(D3DVS_VERSION(3, 0), "object"));
    // Has no Direct3D declaration inside. The shader file itself is good, so the refusal can only
    // come from the declaration.
    GVertexDeclaration failed;
    EXPECT_EQ(RasterLoadVertexShader("object", &failed), nullptr);
    EXPECT_TRUE(LogHas("Raster VertexShader Error no format given \"Resource/Shader/object.30.cvsh\""));
    EXPECT_EQ(failed.useCount, 0);

    std::unique_ptr<GVertexShader> first(RasterLoadVertexShader("object", declaration_.get()));
    std::unique_ptr<GVertexShader> second(RasterLoadVertexShader("object", declaration_.get()));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->shader, second->shader) << "no cache: each load creates anew";
    EXPECT_EQ(declaration_->useCount, 2);
    // One reference belongs to the declaration's wrapper and one to each of the two shaders, which
    // keep the Direct3D declaration in d3dDeclaration.
    EXPECT_EQ(declaration_->declaration->ReferenceCount(), 3u);

    // Two shaders of one declaration: the declaration is set once.
    ForgetCalls();
    RasterSetVertexShader(first.get());
    RasterSetVertexShader(second.get());
    // The shaders differ and so are both set, but they share a declaration, and the second call
    // must notice that it is already in place.
    EXPECT_EQ(Device().CurrentFrame().Count(D3D9Call::SetVertexDeclaration), 1u);
    EXPECT_EQ(Device().CurrentFrame().Count(D3D9Call::SetVertexShader), 2u);
    EXPECT_EQ(Device().State().vertexShader, second->shader);
    RasterSetVertexShader(nullptr);
    EXPECT_EQ(Device().State().vertexShader, nullptr);

    // Each release returns one count and one reference and clears the wrapper's pointers, so the
    // numbers go 2, 1, 0 for the count and back from 3 to 1 for the references.
    RasterReleaseVertexShader(first.get());
    EXPECT_EQ(declaration_->useCount, 1);
    EXPECT_EQ(first->shader, nullptr);
    EXPECT_EQ(first->d3dDeclaration, nullptr);
    RasterReleaseVertexShader(second.get());
    EXPECT_EQ(declaration_->useCount, 0);
    EXPECT_EQ(declaration_->declaration->ReferenceCount(), 1u);
}

TEST_F(ShaderTest, PixelShadersBindOnlyWhenTheyChangeAndNullBindsNone) {
    SetUpModel(D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0));
    WriteShader("raster_notexture.30.cpsh", D3D9MakeShaderCode(D3DPS_VERSION(3, 0), "raster_notexture"));
    std::unique_ptr<GPixelShader> shader(RasterLoadPixelShader("raster_notexture"));
    ASSERT_NE(shader, nullptr);
    // Clears the recorded calls, so that the count below covers just the two bindings.
    ForgetCalls();
    RasterSetPixelShader(shader.get());
    // The same shader again: the call must stop before it reaches the device.
    RasterSetPixelShader(shader.get());
    EXPECT_EQ(Device().CurrentFrame().Count(D3D9Call::SetPixelShader), 1u);
    RasterSetPixelShader(nullptr);
    EXPECT_EQ(Device().State().pixelShader, nullptr);
    RasterReleasePixelShader(shader.get());
    EXPECT_EQ(shader->shader, nullptr);
}

// The arguments are null or name a file that does not exist, so the thread has to be checked
// before anything else. A load that looked for its file first would return null and not throw.
TEST_F(ShaderTest, LoadsAndReleasesOffTheRenderThreadThrow) {
    SetUpModel(D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0));
    int thrown = 0;
    std::thread([&] {
        // The plus sign turns each lambda into a plain function pointer. Without it every lambda
        // has its own type, and the braces could not form one list.
        for (auto call :
             {+[] { RasterLoadPixelShader("x"); }, +[] { RasterLoadVertexShader("x", nullptr); },
              +[] { RasterReleasePixelShader(nullptr); }, +[] { RasterReleaseVertexShader(nullptr); }})
            try {
                call();
            } catch (const bad_thread&) {
                // Caught inside the thread, because an exception that leaves a thread's function
                // ends the program. The thread is joined before the count is read, so a plain int
                // is enough.
                ++thrown;
            }
    }).join();
    EXPECT_EQ(thrown, 4);
}

TEST(ShaderFormat, TheHeaderNamesTheImplementationAndCommentsAreSteppedOver) {
    // Counted in 32-bit words. The code is shorter than this, so the parser has to stop at the end
    // token and not at the limit.
    constexpr size_t Limit = 64;
    const std::vector<DWORD> made = D3D9MakeShaderCode(D3DPS_VERSION(2, 0), "raster_greytexture");
    D3D9ShaderParse parse = D3D9ParseShaderCode(made.data(), Limit, 0xFFFF0000u, D3DPS_VERSION(3, 0));
    EXPECT_EQ(parse.tokens, made);
    EXPECT_EQ(parse.implementation, "raster_greytexture");

    // An end token inside a comment does not end the code; code without the header has no name.
    const DWORD withComment[] = {D3DPS_VERSION(2, 0), 0x0002FFFE, 0x0000FFFF, 0x12345678, 0x0000FFFF};
    // The token 0x0002FFFE opens a comment of two words, so 0x0000FFFF and 0x12345678 are skipped
    // and the fifth word ends the code. The comment does not begin with the implementation tag,
    // hence the empty name.
    parse = D3D9ParseShaderCode(withComment, Limit, 0xFFFF0000u, D3DPS_VERSION(3, 0));
    EXPECT_EQ(parse.tokens.size(), 5u);
    EXPECT_EQ(parse.implementation, "");

    const DWORD tag = D3D9ShaderImplementationTag;
    // Each entry breaks one rule. 0x61616161 fills the name's only word with letters and leaves no
    // room for the closing zero. 0x7FFFFFFE announces a comment of 0x7FFF = 32767 words in code of
    // three. The model 3.0 code is well formed and is refused only because the limit passed below
    // is 2.0.
    const struct {
        const char* what;
        std::vector<DWORD> code;
    } refused[] = {
        {"empty name", {D3DPS_VERSION(2, 0), 0x0002FFFE, tag, 0, 0x0000FFFF}},
        {"no terminating zero", {D3DPS_VERSION(2, 0), 0x0002FFFE, tag, 0x61616161, 0x0000FFFF}},
        {"upper case", D3D9MakeShaderCode(D3DPS_VERSION(2, 0), "Upper")},
        {"too long", D3D9MakeShaderCode(D3DPS_VERSION(2, 0), std::string(65, 'a'))},
        {"comment past the limit", {D3DPS_VERSION(2, 0), 0x7FFFFFFE, 0x0000FFFF}},
        {"model above the adapter's", D3D9MakeShaderCode(D3DPS_VERSION(3, 0), "ok")},
        {"vertex code as pixel code", D3D9MakeShaderCode(D3DVS_VERSION(2, 0), "ok")},
        {"no end token", {D3DPS_VERSION(2, 0), 1, 2, 3}},
    };
    for (const auto& r : refused) {
        std::vector<DWORD> code = r.code;
        // The limit stops the walk at the vector's end.
        parse = D3D9ParseShaderCode(code.data(), code.size(), 0xFFFF0000u, D3DPS_VERSION(2, 0));
        // An empty token list is how the parser reports a refusal.
        EXPECT_TRUE(parse.tokens.empty()) << r.what;
    }
}

} // namespace
