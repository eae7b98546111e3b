// MeshBounds: the box, centre, radii and enclosing shape of a mesh, and the choice of that shape.
#pragma once

#include "raster/matrix3x4.h"

#include <cstdint>

enum MeshShapeKind : uint32_t {
    MeshShapeBox = 0,
    MeshShapeSphere = 1,
    MeshShapeCylinder = 2,
    MeshShapeCapsule = 3
};

// Stored as these 48 bytes in the bounds cache file.
struct MeshBounds {
    Vector3 boxMinimum;
    Vector3 boxMaximum;
    Vector3 centre;
    // Largest distance of a vertex from the centre.
    float sphereRadius = 0;
    // Largest distance of a vertex from the centre's vertical line (x and y only).
    float cylinderRadius = 0;
    uint32_t shapeKind = MeshShapeBox;

    // The shape of smallest volume; ties go to sphere, box, cylinder, capsule in that order. A capsule
    // that is not allowed never wins.
    static void ChooseShape(MeshBounds& bounds, bool capsuleAllowed);
};
static_assert(sizeof(MeshBounds) == 48);

// Whether an upright capsule of the bounds' height and cylinder radius encloses every position given:
// positions between the end centres are inside the cylinder already; those beyond must lie within
// 1.05 x the radius of an end centre.
class MeshCapsuleFit {
public:
    explicit MeshCapsuleFit(const MeshBounds& bounds);
    void Add(const Vector3& position);
    bool Allowed() const { return allowed_; }

private:
    Vector3 bottom_;
    Vector3 top_;
    float limitSquared_;
    bool allowed_;
};

// Grows the box of positions and the two radii around a fixed centre.
void MeshBoundsGrowBox(MeshBounds& bounds, const Vector3& position);
void MeshBoundsGrowRadii(MeshBounds& bounds, const Vector3& position);
// The empty box (which any position replaces), both radii 0.
void MeshBoundsStartBox(MeshBounds& bounds);
