// Filing and drawing the fog-of-war and shadow object passes.
#include "render/gfx_orm_object_sets.h"

#include "raster/g_texture.h"
#include "raster/raster_built_ins.h"
#include "raster/raster_draw.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_state.h"
#include "raster/raster_state_cache.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_orm.h"
#include "render/gfx_orm_mesh_batch.h"
#include "render/gfx_orm_twin_record.h"
#include "render/gfx_scene.h"

#include <algorithm>
#include <functional>

namespace {

// Fog control: view-projection rows times the sunk matrix, then world x and y onto the fog texture.
class FogControl : public GORBatchControl {
public:
    // The head is six registers: four clip rows and two rows for the fog texture coordinates. The
    // array is uploaded from vertex register 0.
    FogControl(const GFXORMSceneValues& values, bool animated) : GORBatchControl(values, 6, 0, animated) {}

protected:
    void BindFor(const GFXORMTwinRecord& twin) override { RasterSetTexture(0, twin.fogSection->texture.Get()); }
    void FillHead(const GFXORMTwinRecord& twin, const GFXMatrix34& sunk, GFXConstantRegister* out) override {
        for (int i = 0; i < 4; ++i)
            out[i] = GFXORMRowTimes(values_.viewProjection[i], sunk);
        // The section is dereferenced unchecked here and in BindFor. GFXORMFogSet::Add only files
        // twins that have one with a width and height other than 0, which also keeps the divisions
        // below defined.
        const GFXFogSectionView& fog = *twin.fogSection;
        const GFXMatrix34& m = twin.matrix;
        // Section positions and sizes count units of 512 world units. For x = 2 and width = 1, x0
        // is 1024 and w is 512, so a world x of 1280 becomes (1280 - 1024) / 512 = 0.5 across the
        // texture. The twin's own matrix is used here, not the sunk one that gives the clip
        // position.
        const float x0 = static_cast<float>(fog.x) * 512.0f, w = static_cast<float>(fog.width) * 512.0f;
        const float y0 = static_cast<float>(fog.y) * 512.0f, h = static_cast<float>(fog.height) * 512.0f;
        // Written lane by lane so that each row's four divisions are one vector division.
        const GFXConstantRegister x{m[0], m[1], m[2], m[3] - x0}, y{m[4], m[5], m[6], m[7] - y0};
        for (int j = 0; j < 4; ++j) {
            out[4][j] = x[j] / w;
            out[5][j] = y[j] / h;
        }
    }
};

// Shadow control: the projector's clip rows (depth bias on the third) times the sunk matrix.
class ShadowControl : public GORBatchControl {
public:
    // Three head registers hold the clip rows. Upload starts at register 1 because DrawShadow
    // keeps the light axis in register 0 for the whole pass.
    ShadowControl(const GFXORMSceneValues& values, const GFXScene& scene, float depthBias, bool animated,
                  bool textured)
        : GORBatchControl(values, 3, 1, animated), textured_(textured) {
        for (int i = 0; i < 3; ++i) {
            const auto& row = scene.shadowProjector.clipRows[i];
            lightRows_[i] = {row[0], row[1], row[2], row[3]};
        }
        // The bias goes on the constant term of the depth row, so it shifts every vertex by the
        // same amount.
        lightRows_[2][3] += depthBias;
    }

protected:
    void BindFor(const GFXORMTwinRecord& twin) override {
        // Solid groups mix twins of different textures in one run, so no texture is bound for
        // them.
        if (textured_) RasterSetTexture(0, twin.texture);
    }
    void FillHead(const GFXORMTwinRecord&, const GFXMatrix34& sunk, GFXConstantRegister* out) override {
        for (int i = 0; i < 3; ++i)
            out[i] = GFXORMRowTimes(lightRows_[i], sunk);
    }

private:
    std::array<GFXVec4, 3> lightRows_;
    bool textured_;
};

// Switching off also unbinds the buffer and restores the frequency to 1, so that later draws do
// not find stream 1 still stepping per instance.
void InstanceIndexStream(bool on) {
    if (on)
        RasterSetStreamSourceAndFreq(1, Raster().builtIns.instanceIndexBuffer, D3DSTREAMSOURCE_INSTANCEDATA | 1);
    else
        RasterSetStreamSourceAndFreq(1, nullptr, 1);
}

// The hash only narrows the search; Add's predicate compares group and mesh themselves, so a
// collision cannot merge two runs. The shifts fold high bits into the 32 that are kept.
uint32_t HashOf(uintptr_t a, uintptr_t b) {
    uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    return static_cast<uint32_t>(h ^ (h >> 31) ^ (h >> 47));
}

// True the first time the set's filing meets the twin.
bool FirstInFiling(const GFXModeledObject& twin, GFXORMSetMark mark, uint64_t filing) {
    // Each set has its own mark on the twin, so being filed for fog does not keep it out of the
    // shadow set. Comparing numbers means that no twin has to be visited to reset its mark.
    uint64_t& seen = twin.setMarks[static_cast<size_t>(mark)];
    if (seen == filing) return false;
    seen = filing;
    return true;
}

} // namespace

void GFXORMSetGroup::Clear() {
    // Only the twin lists are emptied, and the runs stay in place so that their storage is reused.
    // This must come before the index is cleared, since its count bounds the loop.
    for (uint32_t i = 0; i < runIndex_.Count(); ++i)
        runs_[i].twins.clear();
    runIndex_.Clear();
}

void GFXORMSetGroup::Add(uintptr_t group, GMesh* mesh, const GFXORMTwinRecord& twin) {
    const auto [index, added] =
        runIndex_.FindOrAdd(HashOf(group, reinterpret_cast<uintptr_t>(mesh)),
                            [&](uint32_t i) { return runs_[i].group == group && runs_[i].mesh == mesh; });
    // The index hands out run numbers in order, so a new number is either a run left from an
    // earlier filing or exactly one past the end. A reused run still has its old fields, which is
    // why they are all rewritten when added is set.
    if (index == runs_.size()) runs_.emplace_back();
    Run& run = runs_[index];
    const uint32_t bones = twin.bones;
    if (added) {
        run.group = group;
        run.mesh = mesh;
        run.bones = bones;
        run.mixedBones = false;
    }
    run.mixedBones = run.mixedBones || bones != run.bones;
    // The record's address is stored, so it has to stay valid until the set is cleared.
    run.twins.push_back(&twin);
}

template <class Draw> void GFXORMSetGroup::ForEachMesh(Draw draw) {
    // Run numbers are sorted and not the runs, because runIndex_ refers to runs by position.
    order_.resize(runIndex_.Count());
    for (uint32_t i = 0; i < order_.size(); ++i)
        order_[i] = i;
    std::sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
        const Run &x = runs_[a], &y = runs_[b];
        // Sorting by group first puts runs with the same texture or fog section next to each
        // other. std::less gives unrelated pointers a total order, which the plain operator does
        // not promise.
        return x.group != y.group ? x.group < y.group : std::less<GMesh*>()(x.mesh, y.mesh);
    });
    for (const uint32_t index : order_) {
        Run& run = runs_[index];
        // A batch is drawn whenever the bone count changes, so filing order 20, 30, 20, 30 would
        // cost four draws and sorted order two. The stable sort keeps filing order among equals,
        // and clearing the flag spares the sort when the same filing is drawn again.
        if (run.mixedBones) {
            std::stable_sort(run.twins.begin(), run.twins.end(), [](const auto* a, const auto* b) {
                return a->bones < b->bones;
            });
            run.mixedBones = false;
        }
        draw(run.group, run.twins);
    }
}

// The runs point into records_, so both are cleared together. The new filing number makes every
// earlier mark stale, and twins can be filed again.
void GFXORMFogSet::Clear() {
    for (GFXORMSetGroup& group : groups_)
        group.Clear();
    records_.Clear();
    filing_ = GFXORMNewFiling();
}

void GFXORMFogSet::Add(GFXORMFogGroup group, const GFXModeledObject& twin) {
    const GFXFogSectionView* fog = twin.fogSection;
    // A fog section of no size maps nowhere on its texture.
    if (!fog || fog->width == 0 || fog->height == 0 || !twin.Mesh()) return;
    // The mark is set only after the other checks, so a twin turned away by them is not recorded
    // as filed.
    if (!FirstInFiling(twin, GFXORMSetMark::Fog, filing_)) return;
    // Grouping by section index lets one texture bind, taken from the first twin, serve the whole
    // run.
    groups_[static_cast<size_t>(group)].Add(fog->index, twin.Mesh(), records_.Of(twin));
}

void GFXORMFogSet::DrawFogOfWar(const GFXORM& module, const GFXScene& scene, bool alphaForm, float stepFraction) {
    if (Empty()) return;
    RasterSetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    // Only pixels whose depth equals the stored value pass, so the fog lands on surfaces already
    // drawn. The position computed here must therefore give the same depth as the earlier draw,
    // and any change to the sinking or posing has to be made in both.
    RasterSetRenderState(D3DRS_ZFUNC, D3DCMP_EQUAL);
    RasterSetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    RasterSetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    RasterDisableAlphaTest();
    if (alphaForm) {
        RasterDisableAlphaBlend();
        RasterSetPixelShader(Raster().builtIns.pixelShaders[PixelRedToAll]);
    } else {
        RasterEnableAlphaBlend(D3DBLENDOP_ADD, D3DBLEND_SRCCOLOR, D3DBLEND_ZERO);
        RasterSetPixelShader(Raster().builtIns.pixelShaders[PixelTextureOnly]);
    }
    RasterSetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    RasterSetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    RasterSetSamplerAddress(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
    const GFXORMSceneValues values(scene, stepFraction);
    InstanceIndexStream(true);
    for (const bool animated : {true, false}) {
        GFXORMSetGroup& group = groups_[animated ? 1 : 0];
        if (group.Empty()) continue;
        RasterSetVertexShader(module.fowPair[animated ? 1 : 0]);
        // A control is fixed as animated or static when built, so each group gets its own. It
        // refers to values, which outlives it.
        FogControl control(values, animated);
        group.ForEachMesh([&](uintptr_t, const std::vector<const GFXORMTwinRecord*>& twins) { control.Feed(twins); });
    }
    InstanceIndexStream(false);
}

void GFXORMShadowSet::Clear() {
    for (GFXORMSetGroup& group : groups_)
        group.Clear();
    records_.Clear();
    filing_ = GFXORMNewFiling();
}

bool GFXORMShadowSet::Empty() const {
    return std::all_of(groups_.begin(), groups_.end(), [](const GFXORMSetGroup& g) { return g.Empty(); });
}

void GFXORMShadowSet::Add(const GFXModeledObject& twin) {
    GMesh* mesh = twin.Mesh();
    // The mesh is tested before FirstInFiling, which would otherwise mark a twin that is not
    // filed.
    if (!mesh || !FirstInFiling(twin, GFXORMSetMark::Shadow, filing_)) return;
    GTexture* diffuse = twin.texture.Get();
    const bool alphaTested = diffuse && diffuse->HasAlpha();
    // An animated twin with an alpha texture gives 2 + 1 = 3, a solid static one 0. These numbers
    // must agree with GFXORMShadowGroup, which DrawShadow uses to index the same array.
    const uint32_t group = (alphaTested ? 2 : 0) + (twin.IsAnimated() ? 1 : 0);
    // Solid twins share key 0, so only the mesh separates their runs. Alpha-tested ones are also
    // split by texture, because BindFor binds one per batch.
    groups_[group].Add(alphaTested ? reinterpret_cast<uintptr_t>(diffuse) : 0, mesh, records_.Of(twin));
}

void GFXORMShadowSet::DrawShadow(const GFXORM& module, const GFXScene& scene, float stepFraction) {
    if (Empty()) return;
    RasterEnableZBuffer();
    RasterSetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    RasterDisableAlphaBlend();
    const GFXShadowProjector& projector = scene.shadowProjector;
    const uint32_t size = projector.shadowMap ? projector.shadowMap->GetWidth() : 0;
    // The axis is negated, and the fourth lane holds three divided by the map's width, about
    // 0.0029 for 1024. Without a map it is 0, which avoids dividing by zero.
    const GFXConstantRegister axis{-projector.lightAxis[0], -projector.lightAxis[1], -projector.lightAxis[2],
                                   size ? 3.0f / static_cast<float>(size) : 0.0f};
    // Set once for all four groups; the batches upload from register 1 and leave it intact.
    RasterSetVertexShaderConstantF(0, axis.data(), 1);
    InstanceIndexStream(true);
    const GFXORMSceneValues values(scene, stepFraction);
    // Solid animated, solid static, then the alpha-tested pair, each with its texture bound per run.
    for (const GFXORMShadowGroup which : {GFXORMShadowGroup::SolidAnimated, GFXORMShadowGroup::SolidStatic,
                                          GFXORMShadowGroup::AlphaAnimated, GFXORMShadowGroup::AlphaStatic}) {
        GFXORMSetGroup& group = groups_[static_cast<size_t>(which)];
        if (group.Empty()) continue;
        const bool animated = which == GFXORMShadowGroup::SolidAnimated || which == GFXORMShadowGroup::AlphaAnimated;
        const bool alphaTested = which == GFXORMShadowGroup::AlphaStatic || which == GFXORMShadowGroup::AlphaAnimated;
        // The alpha test is set one way or the other for each group, so none depends on what the
        // group before it, or an earlier pass, left behind.
        if (alphaTested) {
            RasterSetSamplerAddress(0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
            RasterEnableAlphaTest(127);
        } else {
            RasterDisableAlphaTest();
        }
        RasterSetPixelShader(Raster().builtIns.pixelShaders[alphaTested ? PixelTexToDepthPlusAlpha : PixelTexToDepth]);
        RasterSetVertexShader(module.shdPair[animated ? 1 : 0]);
        // A bias of 0 leaves the projector's depth row as it is.
        ShadowControl control(values, scene, 0.0f, animated, alphaTested);
        group.ForEachMesh([&](uintptr_t, const std::vector<const GFXORMTwinRecord*>& twins) { control.Feed(twins); });
    }
    InstanceIndexStream(false);
}
