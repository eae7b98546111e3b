// Shape choice, capsule fit and the growing of mesh bounds.
#include "raster/mesh_bounds.h"

#include <algorithm>
#include <cmath>

namespace {
// Measures a mesh position by position and picks the enclosing shape of least volume.
// MeshBoundsStartBox comes first, then MeshBoundsGrowBox for the positions. The caller must then
// set the centre, which nothing here does, before MeshBoundsGrowRadii measures from it.
// MeshCapsuleFit needs the finished box and cylinder radius, and its answer goes into ChooseShape.
constexpr float EmptyBoxLimit = 1000000.0f;
constexpr float Pi = 3.1415927f;
constexpr float SphereVolumeFactor = 4.18879f;
constexpr float CapsuleFitSlack = 1.05f;
} // namespace

void MeshBounds::ChooseShape(MeshBounds& bounds, bool capsuleAllowed) {
    const float dx = bounds.boxMaximum.x - bounds.boxMinimum.x;
    const float dy = bounds.boxMaximum.y - bounds.boxMinimum.y;
    const float dz = bounds.boxMaximum.z - bounds.boxMinimum.z;
    const float r = bounds.sphereRadius;
    const float c = bounds.cylinderRadius;
    const float box = dx * dy * dz;
    const float sphere = SphereVolumeFactor * r * r * r;
    const float cylinder = Pi * c * c * dz;
    // Cylinder part plus two half spheres: Pi c c (dz - 2c) + 4/3 Pi c c c. Radius 1 and height 4
    // give about 10.47 against the cylinder's 12.57. A forbidden capsule gets more than the
    // largest volume; should rounding swallow the 1, it still loses by being tested last.
    const float capsule = capsuleAllowed ? Pi * c * c * (dz - 0.6666666f * c)
                                         : std::max(std::max(box, sphere), cylinder) + 1.0f;
    if (sphere <= box && sphere <= cylinder && sphere <= capsule)
        bounds.shapeKind = MeshShapeSphere;
    else if (box <= sphere && box <= cylinder && box <= capsule)
        bounds.shapeKind = MeshShapeBox;
    else if (cylinder <= sphere && cylinder <= box && cylinder <= capsule)
        bounds.shapeKind = MeshShapeCylinder;
    else if (capsule <= sphere && capsule <= box && capsule <= cylinder)
        bounds.shapeKind = MeshShapeCapsule;
}

MeshCapsuleFit::MeshCapsuleFit(const MeshBounds& bounds) {
    const float r = bounds.cylinderRadius;
    const float height = bounds.boxMaximum.z - bounds.boxMinimum.z;
    bottom_ = {bounds.centre.x, bounds.centre.y, bounds.boxMinimum.z + r};
    top_ = {bounds.centre.x, bounds.centre.y, bounds.boxMaximum.z - r};
    limitSquared_ = (CapsuleFitSlack * r) * (CapsuleFitSlack * r);
    // A capsule no taller than its diameter has no straight part. Radius 1 over z 0 to 4 puts the
    // end centres at z 1 and 3.
    allowed_ = 2 * r < height;
}

void MeshCapsuleFit::Add(const Vector3& p) {
    if (!allowed_ || (p.z >= bottom_.z && p.z <= top_.z)) return;
    const Vector3 toBottom = p - bottom_;
    const Vector3 toTop = p - top_;
    if (dot(toBottom, toBottom) > limitSquared_ && dot(toTop, toTop) > limitSquared_) allowed_ = false;
}

void MeshBoundsStartBox(MeshBounds& bounds) {
    // Inside out, so the first position within these limits becomes both corners.
    bounds.boxMinimum = {EmptyBoxLimit, EmptyBoxLimit, EmptyBoxLimit};
    bounds.boxMaximum = {-EmptyBoxLimit, -EmptyBoxLimit, -EmptyBoxLimit};
    bounds.sphereRadius = 0;
    bounds.cylinderRadius = 0;
}

void MeshBoundsGrowBox(MeshBounds& bounds, const Vector3& p) {
    bounds.boxMinimum = {std::min(bounds.boxMinimum.x, p.x), std::min(bounds.boxMinimum.y, p.y),
                         std::min(bounds.boxMinimum.z, p.z)};
    bounds.boxMaximum = {std::max(bounds.boxMaximum.x, p.x), std::max(bounds.boxMaximum.y, p.y),
                         std::max(bounds.boxMaximum.z, p.z)};
}

void MeshBoundsGrowRadii(MeshBounds& bounds, const Vector3& p) {
    const Vector3 d = p - bounds.centre;
    bounds.cylinderRadius = std::max(bounds.cylinderRadius, std::sqrt(d.x * d.x + d.y * d.y));
    bounds.sphereRadius = std::max(bounds.sphereRadius, std::sqrt(dot(d, d)));
}
