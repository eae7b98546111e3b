// Modeled twins: resource setters, bounds growth, the ray test and the object reference text.
#include "render/gfx_modeled_object.h"

#include "raster/g_animation.h"
#include "raster/g_mesh.h"
#include "render/gfx_map_object_movement.h"
#include "render/gfx_scene.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <ostream>

namespace {

// Gives mesh-drawn twins their resources, the bounds they add to their list, the ray test and
// their reference text. The setters put a built-in default in place of a missing resource or a
// mesh of the wrong kind. Radius, bounds growth and hit test are written once in the base class
// and reach the mesh through the virtual Bounds and IntersectMesh, which the animated kinds
// override to bring in their animation. A ray goes through the bounding sphere test before the
// mesh is tried.
GFXVec3 ToVec3(const Vector3& v) {
    return {v.x, v.y, v.z};
}

Vector3 ToVector3(const GFXVec3& v) {
    return {v[0], v[1], v[2]};
}

// The bytes are copied as they lie, so both types must keep twelve floats in the same row order.
Matrix3x4 ToMatrix3x4(const GFXMatrix34& matrix) {
    Matrix3x4 result;
    std::memcpy(result.m, matrix.data(), sizeof(result.m));
    return result;
}

// Taking the largest keeps a sphere around an unevenly stretched mesh: a scale of (1, 2, 1)
// doubles the radius.
float LargestComponent(const GFXVec3& v) {
    return std::max({v[0], v[1], v[2]});
}

// Truncation toward zero of a coordinate that may be anything: NaN is 0, far values the int limits.
int32_t TruncatedCoordinate(float value) {
    // NaN is the one value unequal to itself. It and the limits are sorted out first because
    // casting a float outside the int range is undefined; 2147483520 is the largest float below
    // 2^31.
    if (!(value == value)) return 0;
    if (value >= 2147483520.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

} // namespace

GFXModeledObject::GFXModeledObject(uint32_t objectId, const GMapObjectBaseTemplate* objectTemplate,
                                   float viewDistance)
    : GFXModeledObject(GFXTwinKind::StaticModeled, GFXDefaultStaticMesh(), objectId, objectTemplate,
                       viewDistance) {}

// The variants' constructors all end here, so a twin has the default mesh of its kind before any
// SetMesh.
GFXModeledObject::GFXModeledObject(GFXTwinKind kind, GMesh* initialMesh, uint32_t objectId,
                                   const GMapObjectBaseTemplate* objectTemplate, float viewDistance)
    : GFXMapObjectBase(kind, objectId, objectTemplate, viewDistance) {
    mesh_.Set(initialMesh);
}

// The twin's class is fixed when it is made, so an animated mesh is not taken here;
// RefreshModeledTwin replaces the twin when the mesh kind changes.
void GFXModeledObject::SetMesh(GMesh* newMesh) {
    mesh_.Set(newMesh && !newMesh->animated ? newMesh : GFXDefaultStaticMesh());
}

const MeshBounds* GFXModeledObject::Bounds() const {
    GMesh* mesh = mesh_.Get();
    return mesh ? &mesh->CalcBounds() : nullptr;
}

float GFXModeledObject::GetBoundingRadius() const {
    const MeshBounds* bounds = Bounds();
    return bounds ? LargestComponent(scale) * bounds->sphereRadius : 0.0f;
}

void GFXModeledObject::GrowBounds(GFXTwinList& list) const {
    const MeshBounds* bounds = Bounds();
    if (bounds) {
        const GFXVec3 min = ToVec3(bounds->boxMinimum), max = ToVec3(bounds->boxMaximum);
        // A moving twin leaves the growth to its movement, which gets the matrix and scale along
        // with the box.
        if (movement) {
            movement->ExtendBounds(list.box, matrix, scale, min, max);
        } else {
            // All eight corners are needed once the box is turned. A square from (-1, -1) to (1,
            // 1) turned by 45 degrees puts those two corners at x = 0, while the other two reach x
            // = -1.41 and 1.41.
            for (int k = 0; k < 8; ++k)
                list.box.Grow(TransformPoint(matrix, BoxCorner(min, max, k)));
        }
    }
    // Independent of the mesh: a twin without bounds still adds its ground square, and a radius of
    // 0 adds none.
    if (groundRadius > 0.0f) {
        const float x = matrix[3], y = matrix[7];
        list.rect.Grow(GFXRect{x - groundRadius, y - groundRadius, x + groundRadius, y + groundRadius});
    }
}

bool GFXModeledObject::RayNearBoundingSphere(const GFXPickRay& ray) const {
    const MeshBounds* bounds = Bounds();
    // This return also protects the callers, since IntersectMesh uses the mesh without a null
    // test.
    if (!bounds) return false;
    const GFXVec3 centre = TransformPoint(matrix, ToVec3(bounds->centre));
    const float radius = bounds->sphereRadius * LargestComponent(scale);
    // Distance of the centre from the ray's line, for a direction of any length.
    const GFXVec3 offset{centre[0] - ray.origin[0], centre[1] - ray.origin[1], centre[2] - ray.origin[2]};
    const float directionLength = Length(ray.direction);
    if (!(directionLength > 0.0f)) return false;
    // The cross product's length over the direction's length is the distance to the line. An
    // offset of (3, 4, 0) and a direction of (2, 0, 0) give 8 / 2 = 4. The line runs both ways, so
    // a sphere behind the origin passes too and is left to the mesh test.
    return Length(Cross(offset, ray.direction)) / directionLength <= radius;
}

bool GFXModeledObject::HitTest(const GFXPickRay& ray, float& inOutDepth) const {
    if (!RayNearBoundingSphere(ray)) return false;
    bool hit = false;
    IntersectMesh(ray, inOutDepth, hit);
    return hit;
}

void GFXModeledObject::IntersectMesh(const GFXPickRay& ray, float& inOutDepth, bool& hit) const {
    const float plane[4] = {ray.depthNormal[0], ray.depthNormal[1], ray.depthNormal[2], ray.depthDistance};
    mesh_.Get()->IntersectRay(ToMatrix3x4(matrix), ToVector3(ray.origin), ToVector3(ray.direction), plane,
                              inOutDepth, hit);
}

void GFXModeledObject::Describe(std::ostream& out) const {
    // Sections are 512 units wide: 1300.7 is cut to 1300 and gives section 2. Both steps round
    // toward zero, so -100 gives 0.
    out << '"' << Scene().mapIndex << ',' << TruncatedCoordinate(matrix[3]) / 512 << ','
        << TruncatedCoordinate(matrix[7]) / 512 << ',' << playerIndex << ',' << objectId << '"';
}

void GFXModeledObject_MaskSub::StoreMask(GTexture* texture) {
    mask.Set(texture ? texture : GFXWhiteTexture());
}

GFXModeledObject_Mask::GFXModeledObject_Mask(uint32_t objectId, const GMapObjectBaseTemplate* objectTemplate,
                                             float viewDistance)
    : GFXModeledObject(GFXTwinKind::MaskedModeled, GFXDefaultStaticMesh(), objectId, objectTemplate,
                       viewDistance) {}

GFXModeledObject_Ani::GFXModeledObject_Ani(uint32_t objectId, const GMapObjectBaseTemplate* objectTemplate,
                                           float viewDistance)
    : GFXModeledObject_Ani(GFXTwinKind::AnimatedModeled, objectId, objectTemplate, viewDistance) {}

// An animated twin starts with the animated default mesh: a static mesh never sits in an animated twin.
GFXModeledObject_Ani::GFXModeledObject_Ani(GFXTwinKind kind, uint32_t objectId,
                                           const GMapObjectBaseTemplate* objectTemplate, float viewDistance)
    : GFXModeledObject(kind, GFXDefaultAnimatedMesh(), objectId, objectTemplate, viewDistance) {
    // The base constructor sets only the mesh; the animation is filled here so that bounds and ray
    // test have one from the start.
    animation_.Set(GFXDefaultAnimation());
}

void GFXModeledObject_Ani::SetMesh(GMesh* newMesh) {
    mesh_.Set(newMesh && newMesh->animated ? newMesh : GFXDefaultAnimatedMesh());
}

// The end is left as it was. An animation of another length needs SetAnimationEnd as well, or
// FrameAnimationTime clamps to the old end.
void GFXModeledObject_Ani::SetAnimation(GAnimation* newAnimation, float position) {
    animation_.Set(newAnimation ? newAnimation : GFXDefaultAnimation());
    animationPosition = position;
}

const MeshBounds* GFXModeledObject_Ani::Bounds() const {
    GMesh* mesh = mesh_.Get();
    if (!mesh) return nullptr;
    GAnimation* animation = animation_.Get();
    // The bounds are asked for the animation as a whole; the position is not passed, unlike in the
    // ray test.
    return animation ? &mesh->CalcAnimatedBounds(*animation) : &mesh->CalcBounds();
}

void GFXModeledObject_Ani::IntersectMesh(const GFXPickRay& ray, float& inOutDepth, bool& hit) const {
    GAnimation* animation = animation_.Get();
    if (!animation) {
        GFXModeledObject::IntersectMesh(ray, inOutDepth, hit);
        return;
    }
    const float plane[4] = {ray.depthNormal[0], ray.depthNormal[1], ray.depthNormal[2], ray.depthDistance};
    // Tests the pose at the stored step position, without the fraction that FrameAnimationTime
    // adds for drawing.
    mesh_.Get()->IntersectRayAnimated(*animation, animationPosition, ToMatrix3x4(matrix),
                                      ToVector3(ray.origin), ToVector3(ray.direction), plane, inOutDepth,
                                      hit);
}

// The kind passed down must agree with IsAnimated and HasMask: ModeledIn goes by the kind, the
// refresh rules by the two methods.
GFXModeledObject_Ani_Mask::GFXModeledObject_Ani_Mask(uint32_t objectId,
                                                     const GMapObjectBaseTemplate* objectTemplate,
                                                     float viewDistance)
    : GFXModeledObject_Ani(GFXTwinKind::AnimatedMaskedModeled, objectId, objectTemplate, viewDistance) {}
