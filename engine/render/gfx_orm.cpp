// Loading and releasing the object shader sets.
#include "render/gfx_orm.h"

#include "raster/g_shader.h"
#include "raster/raster_fonts.h"
#include "raster/raster_state.h"

namespace {

// The loaders below fill their sets in this order, so it must match GFXViewAbove, GFXViewBelow and
// GFXViewReflect (0, 1, 2); moving a name here would hand one view another view's shaders.
constexpr const char* ViewSuffixes[] = {"_above", "_below", "_reflect"};
// The position here is the light index (0, 1, 2) that GFXVertexEntry adds last.
constexpr const char* LightSuffixes[] = {"_l0", "_l3", "_l6"};

// An entry whose shader failed to load is null and is passed over. The raster lets go of the
// shader before the object is deleted, and the cleared pointer makes a second TakeDown do nothing.
void Release(GVertexShader*& shader) {
    if (!shader) return;
    RasterReleaseVertexShader(shader);
    delete shader;
    shader = nullptr;
}

void Release(GPixelShader*& shader) {
    if (!shader) return;
    RasterReleasePixelShader(shader);
    delete shader;
    shader = nullptr;
}

template <class Set> void ReleaseAll(Set& set) {
    for (auto& shader : set)
        Release(shader);
}

} // namespace

GVertexShader* GFXORM::LoadVertexShader(const std::string& name, GVertexDeclaration* layout) {
    return RasterLoadVertexShader(name, layout);
}

// Entry 0 is static and entry 1 animated, so a bool can serve as the index.
void GFXORM::LoadVertexShaderPair(GFXVertexShaderPair& pair, const std::string& base,
                                  GVertexDeclaration* staticLayout, GVertexDeclaration* animatedLayout) {
    pair[0] = LoadVertexShader(base + "_static", staticLayout);
    pair[1] = LoadVertexShader(base + "_animated", animatedLayout);
}

// The loops must nest as view, animated, light, because GFXVertexEntry computes the same position
// by arithmetic. The animated reflect shader for 3 lights is 2 * 6 + 3 + 1 = entry 16, named base
// + "_reflect_animated_l3".
void GFXORM::LoadViewLightVertexShaders(GFXVertexShaderSet& set, const std::string& base,
                                        GVertexDeclaration* staticLayout,
                                        GVertexDeclaration* animatedLayout) {
    size_t entry = 0;
    for (const char* view : ViewSuffixes)
        for (const bool animated : {false, true})
            for (const char* light : LightSuffixes)
                set[entry++] = LoadVertexShader(base + view + (animated ? "_animated" : "_static") + light,
                                                animated ? animatedLayout : staticLayout);
}

void GFXORM::LoadViewPixelShaders(GFXViewPixelShaderSet& set, const std::string& base) {
    size_t entry = 0;
    for (const char* view : ViewSuffixes) {
        set[entry++] = RasterLoadPixelShader(base + view);
        set[entry++] = RasterLoadPixelShader(base + view + "_mask");
    }
}

// An entry is view * 6 + light index * 2 + (masked ? 1 : 0): the masked below-water shader for 6
// lights is 6 + 4 + 1 = 11. Plain shaders thus sit two apart, which GORBC_Single::SetLightCount
// relies on.
void GFXORM::LoadViewLightPixelShaders(GFXLightPixelShaderSet& set, const std::string& base) {
    size_t entry = 0;
    for (const char* view : ViewSuffixes)
        for (const char* light : LightSuffixes) {
            const std::string name = base + view + light;
            set[entry++] = RasterLoadPixelShader(name);
            set[entry++] = RasterLoadPixelShader(name + "_mask");
        }
}

// The raster's built-in declarations must exist before this runs. Entries are overwritten without
// being released, so a repeated set-up needs TakeDown first.
void GFXORM::SetUp() {
    const RasterBuiltIns& layouts = Raster().builtIns;
    iconVertexShader = LoadVertexShader("object_icon", layouts.declStaticInstanced);
    walkMeshVertexShader = LoadVertexShader("WalkMesh", layouts.declFloat3);
    // The pln pair takes the plain declarations, while the other object shaders take the instanced
    // ones.
    LoadVertexShaderPair(plnPair, "object_pln", layouts.declStatic, layouts.declSkinned);
    LoadVertexShaderPair(shdPair, "object_shd", layouts.declStaticInstanced, layouts.declSkinnedInstanced);
    LoadVertexShaderPair(fowPair, "object_fow", layouts.declStaticInstanced, layouts.declSkinnedInstanced);
    LoadViewLightVertexShaders(nrmVertexSet, "object_nrm", layouts.declStaticInstanced,
                               layouts.declSkinnedInstanced);
    LoadViewPixelShaders(nrmPixelSet, "object_nrm");
    LoadViewLightVertexShaders(vegVertexSet, "object_veg", layouts.declStaticInstanced,
                               layouts.declSkinnedInstanced);
    LoadViewLightVertexShaders(bmpVertexSet, "object_bmp", layouts.declStaticTangentInstanced,
                               layouts.declSkinnedTangentInstanced);
    LoadViewLightPixelShaders(bmpPixelSet, "object_bmp");
    LoadViewPixelShaders(ovrPixelSet, "object_ovr");
    LoadViewLightPixelShaders(ovbPixelSet, "object_ovb");
    labelFont = RasterGetFont("Tahoma", 16, 1000, false, false, false);
}

void GFXORM::TakeDown() {
    Release(iconVertexShader);
    Release(walkMeshVertexShader);
    // The pairs share one type and can be looped over; the sets differ in size or shader type, so
    // each gets its own call.
    for (GFXVertexShaderPair* pair : {&plnPair, &shdPair, &fowPair})
        ReleaseAll(*pair);
    ReleaseAll(nrmVertexSet);
    ReleaseAll(nrmPixelSet);
    ReleaseAll(vegVertexSet);
    ReleaseAll(bmpVertexSet);
    ReleaseAll(bmpPixelSet);
    ReleaseAll(ovrPixelSet);
    ReleaseAll(ovbPixelSet);
    // The font cache keeps the font.
    labelFont = nullptr;
}
