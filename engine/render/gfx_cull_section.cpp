// One section's part of the frame's culling: its twins' interpolation and what each view files of it.
#include "map/gfx_terrain_sections.h"
#include "raster/mesh_bounds.h"
#include "render/gfx_cull.h"
#include "render/gfx_cull_volume.h"
#include "render/gfx_map_object_movement.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_orm_frame.h"
#include "render/gfx_particle_effect.h"
#include "render/gfx_point_lights.h"
#include "render/gfx_reflection_volume.h"
#include "render/gfx_scene.h"
#include "render/gfx_sphere_icon.h"
#include "render/gfx_terrain_frame.h"
#include "render/gfx_text_object.h"
#include "render/gfx_twin_bounds_cache.h"

#include <array>
#include <cmath>
#include <span>

namespace {

using Vec3 = GCamera::vec3;

// The main, reflection and shadow walks and InterpolateTwins loop over this array, so a modeled
// kind left out of it would be neither interpolated nor filed by them. Each entry's twins must
// derive from GFXModeledObject, which is the type the loops cast to.
constexpr std::array<GFXTwinKind, 4> ModeledKinds{GFXTwinKind::StaticModeled, GFXTwinKind::MaskedModeled,
                                                  GFXTwinKind::AnimatedModeled,
                                                  GFXTwinKind::AnimatedMaskedModeled};

Vec3 V(const GFXVec3& v) {
    return {v[0], v[1], v[2]};
}

// A box with its bounding sphere; boxes whose sphere was never worked out get one here.
struct Bounded {
    // The sphere belongs to the box beside it. The visibility tests are handed both, so the two
    // must describe the same volume.
    GFXVec3 min, max, centre;
    float radius;
};

// A radius of zero or less means the sphere is not known yet, and then the centre passed in is
// replaced too. Callers that have no sphere pass {} and 0.0f to force this.
Bounded BoundedOf(const GFXBox& box, const GFXVec3& centre, float radius) {
    Bounded b{box.min, box.max, centre, radius};
    if (radius <= 0.0f) BoxCentreAndRadius(box, b.centre, b.radius);
    return b;
}

// The terrain section of a scene section, when the scene has terrain of its size.
const GFXTerrainSection* TerrainOf(const GFXScene& scene, const GFXSceneSection& section) {
    const GFXTerrainSectionGrid* grid = scene.terrainSections;
    // The grid is indexed with the scene section's own x and y, so both dimensions have to agree
    // before At is called. On a mismatch the callers carry on as if there were no terrain: no
    // block layers, no water, and a block box taken from the section's own elevations.
    if (!grid || grid->Across() != scene.sectionsAcross || grid->Down() != scene.sectionsDown) return nullptr;
    return &grid->At(section.x, section.y);
}

Bounded BlockBox(const GFXSceneSection& section) {
    const GFXBox box = GFXBlockBox(section);
    return BoundedOf(box, {}, 0.0f);
}


bool CameraSees(const GCamera& camera, const Bounded& b) {
    return camera.IsBoxVisibleWithSphere(V(b.min), V(b.max), V(b.centre), b.radius);
}

// The culling volumes as the twins' tests take them.
class ReflectionCull : public GFXCullVolume {
public:
    // The adapter keeps a reference, so it must not outlive the volume. It leaves HoldsPoint at
    // the base class's answer of false, so no hull test may be skipped on its word.
    explicit ReflectionCull(const GFXReflectionVolume& volume) : volume_(volume) {}
    bool IsSphereVisible(const GFXVec3& centre, float radius) const override {
        return volume_.IsSphereVisible(centre, radius);
    }
    bool IsHullVisible8(const GFXVec3 points[8]) const override {
        // An array parameter decays to a pointer and loses its length. The cast restores the
        // reference to eight points that the volume takes, so the caller must really pass eight.
        return volume_.IsHullVisible8(*reinterpret_cast<const GFXVec3(*)[8]>(points));
    }
    bool IsHullVisible4(const GFXVec3 points[4]) const override {
        return volume_.IsHullVisible4(*reinterpret_cast<const GFXVec3(*)[4]>(points));
    }

private:
    const GFXReflectionVolume& volume_;
};

// The part of a section's box the shadow volume may hold whole: the box without an eighth of its size
// at each side, since the volume is fitted to the height range of what it sees and the full box
// touches its top and bottom. Twins centred outside that part are tested one by one.
GFXShadowHeldBox HeldPart(const GFXShadowProjector& projector, const GFXBox& box) {
    // For an axis running from 0 to 64 the margin is 8 and the held part runs from 8 to 56, three
    // quarters of the size.
    GFXShadowHeldBox held;
    for (int j = 0; j < 3; ++j) {
        // The negated comparison catches an inverted axis and a NaN alike. The early return leaves
        // reach at its default, since no held box could be formed.
        if (!(box.min[j] <= box.max[j])) return held;
        const float margin = (box.max[j] - box.min[j]) / 8.0f;
        held.box.min[j] = box.min[j] + margin;
        held.box.max[j] = box.max[j] - margin;
    }
    // The reach is asked for the shrunken box, so this must follow the loop that fills in its
    // three axes.
    held.reach = projector.HeldReach(held.box);
    return held;
}

bool IsAnimatedKind(GFXTwinKind kind) {
    return kind == GFXTwinKind::AnimatedModeled || kind == GFXTwinKind::AnimatedMaskedModeled;
}

// The three views share this test. It must come after the twin's interpolation for the frame,
// because that step is handed the opacity and may change it.
bool Gatherable(const GFXModeledObject& twin) {
    // A NaN opacity is gathered and drawn as transparent.
    return !(twin.flags & GFXTwinFlags::Detached) && !(twin.opacity <= 0.0f);
}

// The kind must be that of the list the twin came from, since the downcasts are unchecked. The
// default branch stands for AnimatedMaskedModeled and would take any kind not named above it.
void FileInto(GFXORMBatchSet& set, GFXModeledObject& twin, GFXTwinKind kind) {
    switch (kind) {
    case GFXTwinKind::StaticModeled:
        set.AddStatic(twin);
        break;
    case GFXTwinKind::MaskedModeled:
        set.AddMasked(static_cast<GFXModeledObject_Mask&>(twin));
        break;
    case GFXTwinKind::AnimatedModeled:
        set.AddAnimated(static_cast<GFXModeledObject_Ani&>(twin));
        break;
    default:
        set.AddAnimatedMasked(static_cast<GFXModeledObject_Ani_Mask&>(twin));
        break;
    }
}

// The next twin is asked for while this one is visited: a list's twins lie apart in the scene's pool.
template <class Twin, class Visit> void ForEachTwin(const GFXTwinList& list, Visit visit) {
    for (GFXMapObjectBase* base = list.head; base; ) {
        // The link is read before the visit, so the walk does not depend on the visited twin's own
        // link afterwards. Twin must be the real type of the list's members, because the cast
        // below is unchecked.
        GFXMapObjectBase* next = base->Next();
        // One prefetch goes out per 64 bytes of the twin: a 200-byte type would be asked for at
        // offsets 0, 64, 128 and 192. The last twin has no successor to ask for.
        if (next)
            for (size_t offset = 0; offset < sizeof(Twin); offset += 64)
                __builtin_prefetch(reinterpret_cast<const char*>(next) + offset);
        visit(static_cast<Twin&>(*base));
        base = next;
    }
}

// The list's own box in the main view, skipped when the section lies wholly inside.
bool ListInMainView(const GCamera& camera, const GFXTwinList& list, bool fullyInside) {
    if (!list.head) return false;
    // A box whose min x exceeds its max x holds no extent to test. The list then counts as in view
    // and its twins are left to their own tests, rather than being dropped together.
    if (fullyInside || list.box.min[0] > list.box.max[0]) return true;
    return CameraSees(camera, BoundedOf(list.box, list.centre, list.radius));
}

bool ListInReflection(const GFXReflectionVolume& volume, const GFXTwinList& list) {
    if (!list.head) return false;
    // As in the main view, an inverted box lets the list through to the tests of its single twins.
    // There is no shortcut here for sections lying wholly inside.
    if (list.box.min[0] > list.box.max[0]) return true;
    const Bounded b = BoundedOf(list.box, list.centre, list.radius);
    return volume.IsBoxVisible(b.min, b.max, b.centre, b.radius);
}

void InterpolateModeled(GFXModeledObject& twin, float t) {
    // A detached twin, or one without a movement, keeps the matrix and opacity it already has.
    if (!(twin.flags & GFXTwinFlags::Detached) && twin.movement)
        twin.movement->Interpolate(t, twin.scale, twin.matrix, twin.opacity);
}

// The mask has eight bits, so the kind's value must be below 8: value 3 gives 8, while value 8
// would be cut to 0. A zero bit could never mark its list as done, and the list would be
// interpolated twice.
uint8_t ListBit(GFXTwinKind kind) {
    return static_cast<uint8_t>(1u << static_cast<uint32_t>(kind));
}

// The list's twins are interpolated by this walk itself while the section's interpolation is pending:
// one pass over twins that lie apart in memory instead of two.
bool GatherMainModeled(GFXCullContext& c, GFXSceneSection& section, GFXTwinKind kind, bool fullyInside) {
    const GFXTwinList& list = section.List(kind);
    if (!ListInMainView(c.scene.camera, list, fullyInside)) return false;
    // The decision is made once, before the walk. Setting the list's bit tells InterpolateTwins to
    // pass over it later; a list rejected by the box test above keeps its bit clear and is caught
    // up there.
    const bool interpolate = section.interpolatePending && !(section.interpolatedLists & ListBit(kind));
    if (interpolate) section.interpolatedLists |= ListBit(kind);
    const float t = c.stepFraction;
    GFXScene& scene = c.scene;
    GFXORMFrame& orm = c.orm;
    const bool fog = scene.fogOfWarOn != 0;
    const bool selection = !scene.selectedObjects.empty(), highlights = !scene.highlights.empty();
    const std::array<float, 4> selected{c.settings.selectionColour[0], c.settings.selectionColour[1],
                                        c.settings.selectionColour[2], 1.0f};
    const GFXORMFogGroup fogGroup = kind == GFXTwinKind::StaticModeled || kind == GFXTwinKind::MaskedModeled
                                        ? GFXORMFogGroup::Static
                                        : GFXORMFogGroup::Animated;
    const bool animated = IsAnimatedKind(kind);
    bool filed = false;
    ForEachTwin<GFXModeledObject>(list, [&](GFXModeledObject& twin) {
        // Interpolation comes before the tests, because visibility, lights and filing below all
        // have to see the twin's matrix and opacity for this frame.
        if (interpolate) InterpolateModeled(twin, t);
        if (!Gatherable(twin)) return;
        const MeshBounds* bounds = c.twinBounds.Of(twin, animated);
        bool above = false, below = false;
        if (!bounds || !twin.IsVisible(*bounds, scene.camera, fullyInside, scene, above, below)) return;
        filed = true;
        // Lights are gathered after the visibility test, so twins out of view cost nothing here.
        // Elements 3, 7 and 11 of the matrix are the twin's position. With point lights off the
        // set is emptied, so that lights from an earlier frame do not linger.
        if (c.pointLights)
            GatherTwinLights(scene, {twin.matrix[3], twin.matrix[7], twin.matrix[11]}, bounds->sphereRadius,
                             twin.lightSet);
        else
            twin.lightSet.Assign({});
        // A twin that crosses the waterline is reported both above and below and goes into both
        // sets. The fog set takes it only for its part above the water.
        if (above) {
            FileInto(orm.mainSet, twin, kind);
            if (fog) orm.fogSet.Add(fogGroup, twin);
        }
        if (below) FileInto(orm.belowSet, twin, kind);
        // The highlight is set on the same sets the twin was just filed into, so this has to stay
        // behind the FileInto calls.
        if (selection && scene.selectedObjects.count(twin.objectId)) {
            if (above) orm.mainSet.SetHighlight(twin, selected);
            if (below) orm.belowSet.SetHighlight(twin, selected);
        }
        // Entries stay in the map until their timer has run down to -1.0 but are shown only while
        // it is not negative: 0.2 is drawn, -0.5 is not. This call follows the one for the
        // selection and concerns the main set alone.
        if (highlights && above) {
            const auto found = scene.highlights.find(twin.objectId);
            if (found != scene.highlights.end() && found->second.timer >= 0.0f)
                orm.mainSet.SetHighlight(twin, found->second.colour);
        }
        if (c.settings.walkMeshes && (twin.flags & GFXTwinFlags::HasWalkMesh))
            AddWalkMeshOverlay(c.terrain.PassLists().walkMeshes, twin);
    });
    return filed;
}

// The simple kinds of the main view: filed into the main set when they reach above their water.
template <class Twin, class File>
bool GatherMainSimple(GFXCullContext& c, const GFXTwinList& list, bool fullyInside, File file) {
    if (!ListInMainView(c.scene.camera, list, fullyInside)) return false;
    bool filed = false;
    ForEachTwin<Twin>(list, [&](Twin& twin) {
        bool above = false, below = false;
        // IsVisible has to run first, since it fills in above. A twin seen only below the water is
        // not filed.
        if (!twin.IsVisible(c.scene.camera, fullyInside, c.scene, above, below) || !above) return;
        file(twin);
        filed = true;
    });
    return filed;
}

// A label is a point: in the frustum (unless the section is wholly inside), not detached, above the
// water of its tile.
bool GatherMainTextLabels(GFXCullContext& c, const GFXTwinList& list, bool fullyInside) {
    if (!ListInMainView(c.scene.camera, list, fullyInside)) return false;
    bool filed = false;
    ForEachTwin<GFXTextObject>(list, [&](GFXTextObject& label) {
        if (label.flags & GFXTwinFlags::Detached) return;
        const GFXVec3& p = label.position;
        if (!fullyInside && !c.scene.camera.IsPointVisible(V(p))) return;
        // A label exactly at the water height is kept: with water at 12, a label at 12.0 is filed
        // and one at 11.9 is not. Written as a negated comparison, the test also drops a NaN
        // height.
        if (!(p[2] >= static_cast<float>(c.scene.GetWaterHeight(p[0], p[1])))) return;
        c.orm.mainSet.AddTextLabel(label);
        filed = true;
    });
    return filed;
}

// The terrain block in the main view: its layers, lights and lists; true when a layer or water was filed.
bool GatherMainTerrain(GFXCullContext& c, GFXSceneSection& section, const GFXTerrainSection& terrain,
                       bool fullyInside) {
    const GCamera& camera = c.scene.camera;
    const Bounded block = BlockBox(section);
    // The block needs its own test although the section has passed: the section's box is grown by
    // its twins, so a tall twin can bring a section into view while its ground is outside.
    if (!CameraSees(camera, block)) return false;
    std::array<int32_t, 16> layers;
    uint32_t layerCount = 0;
    for (int32_t i = 0; i < 16; ++i) {
        const GFXTerrainChunk& chunk = terrain.layers[static_cast<size_t>(i)];
        // A chunk without flags is passed over. The layer's index is stored rather than the chunk,
        // and the 16 slots suffice even when every layer is in view.
        if (chunk.Flags() != 0 &&
            (fullyInside || camera.IsBoxVisible({chunk.minX, chunk.minY, chunk.minZ}, {chunk.maxX, chunk.maxY, chunk.maxZ})))
            layers[layerCount++] = i;
    }
    bool filed = layerCount > 0;
    std::array<GFXLightRecord, GFXLightSetMaxRecords> lights;
    const uint32_t lightCount = c.pointLights ? GatherSectionLights(c.scene, section.x, section.y, lights) : 0;
    // Both spans look into arrays on this call's stack, so they are valid only until it returns.
    // The two terrain lists are given the same layers and lights.
    const std::span<const int32_t> inView(layers.data(), layerCount);
    const std::span<const GFXLightRecord> lit(lights.data(), lightCount);
    const GFXTerrainChunk& water = terrain.water;
    // The tested box reaches from the block's lowest height up to the top of the water, so the
    // submerged ground counts as well as the surface.
    const bool waterInView =
        water.Flags() != 0 &&
        (fullyInside || camera.IsBoxVisible({water.minX, water.minY, block.min[2]}, {water.maxX, water.maxY, water.maxZ}));
    GFXTerrainList& aboveList = c.terrain.List(TerrainAboveWater);
    if (waterInView) {
        // With water in view the block is filed below the water, and also above it unless the
        // water covers it fully. A partly flooded block therefore stands in both lists, a fully
        // covered one just in the lower.
        c.terrain.List(TerrainBelowWater).AddBlock(section.index, inView, lit, terrain.waterLevel);
        if (!water.fullCover) aboveList.AddBlock(section.index, inView, lit, terrain.waterLevel);
        c.terrain.PassLists().AddWaterBlock(section.index, section.fogSection);
        filed = true;
    } else {
        // The block is added even when none of its layers is in view; the result then stays false,
        // because it follows the layers and the water and not this call.
        aboveList.AddBlock(section.index, inView, lit, terrain.waterLevel);
    }
    if (c.scene.fogOfWarOn) c.terrain.PassLists().AddFogBlock(section.index, section.fogSection);
    return filed;
}

void InterpolateParticleList(const GFXTwinList& list, float t) {
    // Effects take no opacity from their movement here: this local merely receives the value and
    // is then dropped.
    float opacity = 1.0f;
    ForEachTwin<GFXParticleEffect>(list, [&](GFXParticleEffect& effect) {
        if (!(effect.flags & GFXTwinFlags::Detached) && effect.movement)
            effect.movement->Interpolate(t, {1.0f, 1.0f, 1.0f}, effect.matrix, opacity);
    });
}

void InterpolateTextLabelList(const GFXTwinList& list, float t) {
    float opacity = 1.0f;
    ForEachTwin<GFXTextObject>(list, [&](GFXTextObject& label) {
        if ((label.flags & GFXTwinFlags::Detached) || !label.movement) return;
        // A label stores a position and no matrix, so one is built around the position for the
        // movement and just the translation is read back. Any rotation put into it is lost.
        GFXMatrix34 m = GFXIdentity34;
        m[3] = label.position[0];
        m[7] = label.position[1];
        m[11] = label.position[2];
        label.movement->Interpolate(t, {1.0f, 1.0f, 1.0f}, m, opacity);
        label.position = {m[3], m[7], m[11]};
    });
}

} // namespace

GFXBox GFXBlockBox(const GFXSceneSection& section) {
    GFXBox box;
    // These elevations are the fallback. A terrain section whose lowest exceeds its highest has no
    // range yet and does not replace them. The section's scene pointer must be set, as it is
    // followed without a check.
    float low = static_cast<float>(section.minElevation), high = static_cast<float>(section.maxElevation);
    // The terrain's own height range, once its block is built.
    if (const GFXTerrainSection* terrain = TerrainOf(*section.scene, section); terrain && terrain->lowest <= terrain->highest) {
        low = static_cast<float>(terrain->lowest);
        high = static_cast<float>(terrain->highest);
    }
    // Neighbouring blocks share an edge: the section at x = 2 runs from 2 to 3 times
    // GFXSectionSize.
    box.min = {GFXSectionSize * static_cast<float>(section.x), GFXSectionSize * static_cast<float>(section.y), low};
    box.max = {GFXSectionSize * static_cast<float>(section.x + 1), GFXSectionSize * static_cast<float>(section.y + 1), high};
    return box;
}

GFXBox GFXSectionCullBox(const GFXSceneSection& section) {
    GFXBox box = GFXBlockBox(section);
    // An inverted twin box means there is nothing to include, and growing by it could spoil the
    // result.
    if (section.box.min[0] <= section.box.max[0]) box.Grow(section.box);
    return box;
}

// Each of the three views calls this, and the first call does the work; later ones return at once
// until the pending flag is set again. If the main walk took the animated list but rejected the
// static one, the static list is still interpolated here. That keeps twins hidden from the camera
// up to date for the reflection and the shadow. Sphere icons are not interpolated.
void GFXSceneSection::InterpolateTwins(float stepFraction) {
    if (!interpolatePending) return;
    interpolatePending = 0;
    const uint8_t done = interpolatedLists;
    interpolatedLists = 0;
    for (const GFXTwinKind kind : ModeledKinds)
        if (!(done & ListBit(kind)))
            ForEachTwin<GFXModeledObject>(List(kind),
                                          [&](GFXModeledObject& twin) { InterpolateModeled(twin, stepFraction); });
    InterpolateParticleList(List(GFXTwinKind::ParticleEffect), stepFraction);
    InterpolateTextLabelList(List(GFXTwinKind::TextLabel), stepFraction);
}

bool GFXSceneSection::GatherMainView(GFXCullContext& context) {
    const GCamera& camera = context.scene.camera;
    const Bounded own = BoundedOf(GFXSectionCullBox(*this), {}, 0.0f);
    // The bounds are stored before the camera test because the reflection and shadow walks read
    // them for sections the camera does not see. This method must therefore have run for a section
    // before either of those does, with an array long enough for its index.
    context.sectionBounds[index] = {{own.min, own.max}, own.centre, own.radius};
    const int classified = camera.ClassifyBox(V(own.min), V(own.max), V(own.centre), own.radius);
    // A class of 0 means outside and 2 wholly inside, which lets the walks below skip many frustum
    // tests. Other values mean the box is cut by the frustum, so lists, layers and twins are
    // tested themselves.
    if (classified == 0) return false;
    const bool fullyInside = classified == 2;
    bool filed = false;
    if (const GFXTerrainSection* terrain = TerrainOf(context.scene, *this))
        filed = GatherMainTerrain(context, *this, *terrain, fullyInside);
    for (const GFXTwinKind kind : ModeledKinds)
        filed = GatherMainModeled(context, *this, kind, fullyInside) || filed;
    // The lists the walks above skipped, and the other kinds before they are tested.
    InterpolateTwins(context.stepFraction);
    GFXORMBatchSet& main = context.orm.mainSet;
    // The gathering call stands on the left of the || here and in its neighbours, so it runs even
    // when something was already filed. With the operands swapped, the short circuit would skip
    // whole lists.
    filed = GatherMainSimple<GFXParticleEffect>(context, List(GFXTwinKind::ParticleEffect), fullyInside,
                                                [&](GFXParticleEffect& twin) { main.AddParticles(twin); }) ||
            filed;
    filed = GatherMainSimple<GFXSphereIcon>(context, List(GFXTwinKind::SphereIcon), fullyInside,
                                            [&](GFXSphereIcon& twin) { main.AddSphereIcon(twin); }) ||
            filed;
    filed = GatherMainTextLabels(context, List(GFXTwinKind::TextLabel), fullyInside) || filed;
    return filed;
}

// There is no visibility test here, so the choice of sections lies with the caller. The pieces go
// into the volume that GatherReflectionView tests against, and so must be added before that walk.
void GFXSceneSection::NoteWater(GFXCullContext& context) {
    const GFXTerrainSection* terrain = TerrainOf(context.scene, *this);
    if (!terrain || terrain->water.Flags() == 0) return;
    // The flag is raised even with local reflections off; the setting governs just the water
    // piece.
    context.scene.waterVisible = 1;
    const GFXTerrainChunk& water = terrain->water;
    if (context.settings.localReflections)
        context.reflection.AddWaterPiece(water.minX, water.minY, water.maxX, water.maxY, terrain->waterLevel);
}

void GFXSceneSection::GatherReflectionView(GFXCullContext& context) {
    const GFXReflectionVolume& volume = context.reflection;
    const GFXSectionCullBounds& own = context.sectionBounds[index];
    // A section outside the volume returns before interpolation, leaving its pending work to a
    // later view if one sees it.
    if (!volume.IsBoxVisible(own.box.min, own.box.max, own.centre, own.radius)) return;
    InterpolateTwins(context.stepFraction);
    if (const GFXTerrainSection* terrain = TerrainOf(context.scene, *this)) {
        const Bounded block = BlockBox(*this);
        // This test guards the terrain alone. Twins are still gathered when the block itself is
        // outside the volume.
        if (volume.IsBoxVisible(block.min, block.max, block.centre, block.radius)) {
            std::array<int32_t, 16> layers;
            uint32_t layerCount = 0;
            for (int32_t i = 0; i < 16; ++i) {
                const GFXTerrainChunk& chunk = terrain->layers[static_cast<size_t>(i)];
                // A layer whose top does not rise above the water has nothing to mirror: with the
                // level at 10, a top of 10 is dropped and one of 11 goes on to the box test.
                if (chunk.Flags() != 0 && chunk.maxZ > terrain->waterLevel &&
                    volume.IsBoxVisibleCoarse({chunk.minX, chunk.minY, chunk.minZ}, {chunk.maxX, chunk.maxY, chunk.maxZ}))
                    layers[layerCount++] = i;
            }
            std::array<GFXLightRecord, GFXLightSetMaxRecords> lights;
            const uint32_t lightCount =
                context.pointLights ? GatherSectionLights(context.scene, x, y, lights) : 0;
            context.terrain.List(TerrainReflection)
                .AddBlock(index, std::span<const int32_t>(layers.data(), layerCount),
                          std::span<const GFXLightRecord>(lights.data(), lightCount), terrain->waterLevel);
        }
    }
    const ReflectionCull cull(volume);
    GFXORMBatchSet& set = context.orm.reflectionSet;
    for (const GFXTwinKind kind : ModeledKinds) {
        const GFXTwinList& list = List(kind);
        if (!ListInReflection(volume, list)) continue;
        const bool animated = IsAnimatedKind(kind);
        ForEachTwin<GFXModeledObject>(list, [&](GFXModeledObject& twin) {
            if (!Gatherable(twin)) return;
            const MeshBounds* bounds = context.twinBounds.Of(twin, animated);
            // Visibility is judged from the volume's own eye, not from the main camera's position.
            // Unlike the main walk, this one leaves the twin's light set as it is.
            if (bounds && twin.IsVisibleInReflection(*bounds, volume.Eye(), cull)) FileInto(set, twin, kind);
        });
    }
    const GFXTwinList& particles = List(GFXTwinKind::ParticleEffect);
    if (ListInReflection(volume, particles))
        ForEachTwin<GFXParticleEffect>(particles, [&](GFXParticleEffect& effect) {
            if (effect.IsVisibleInReflection(volume.Eye(), cull)) set.AddParticles(effect);
        });
}

bool GFXSceneSection::GatherShadowView(GFXCullContext& context) {
    const GFXShadowProjector& projector = context.scene.shadowProjector;
    const GFXSectionCullBounds& own = context.sectionBounds[index];
    // The result tells whether the projector sees the section, not whether a twin was filed, which
    // differs from GatherMainView.
    if (!projector.IsBoxVisible(own.box.min, own.box.max, own.centre, own.radius)) return false;
    InterpolateTwins(context.stepFraction);
    context.terrain.PassLists().AddShadowBlock(index);
    // This is the main camera's position, not the sun's; the twins' shadow test takes it beside
    // the projector.
    const GFXVec3 eye{context.scene.camera.position.x, context.scene.camera.position.y,
                      context.scene.camera.position.z};
    // Worked out once per section and shared by its twins, so that the reach is not derived again
    // for each.
    const GFXShadowHeldBox held = HeldPart(projector, own.box);
    for (const GFXTwinKind kind : ModeledKinds) {
        const bool animated = IsAnimatedKind(kind);
        ForEachTwin<GFXModeledObject>(List(kind), [&](GFXModeledObject& twin) {
            // NoShadow is tested in this walk alone; such a twin can still be filed for the main
            // view and the reflection.
            if (!Gatherable(twin) || (twin.flags & GFXTwinFlags::NoShadow)) return;
            const MeshBounds* bounds = context.twinBounds.Of(twin, animated);
            if (bounds && twin.IsVisibleInShadow(*bounds, eye, projector, held)) context.orm.shadowSet.Add(twin);
        });
    }
    return true;
}
