// Kind tests and kind casts of map objects and templates: each kind answers for itself and the kinds
// it nests in, and a cast to a kind class gives the object only when its kind answers.
#include "objects_test_support.h"

#include <string>
#include <vector>

namespace objects_test {
namespace {

using ObjectKinds = ObjectsTest;
using enum GObjectKind;

const GObjectKind allKinds[] = {Plain,      Light, Marker,   ParticleEffect, Projectile, DeadObject,
                                UnitObject, BI,    Building, Creature,       Battalion};

// The kinds each kind answers true to, from the kinds' own descriptions.
struct KindRow {
    GObjectKind kind;
    const char* name;
    std::vector<GObjectKind> answersTrue;
};
const KindRow kindRows[] = {
    {Plain, "plain", {Plain}},
    {Light, "light", {Light}},
    {Marker, "marker", {Marker}},
    {ParticleEffect, "particle effect", {ParticleEffect}},
    {Projectile, "projectile", {Projectile}},
    {DeadObject, "dead object", {DeadObject}},
    {UnitObject, "unit object", {UnitObject}},
    {BI, "BI", {BI, UnitObject}},
    {Building, "building", {Building, BI, UnitObject}},
    {Creature, "creature", {Creature, BI, UnitObject}},
    {Battalion, "battalion template", {Battalion, Creature, BI, UnitObject}},
};

const char* Name(GObjectKind kind) {
    for (const KindRow& row : kindRows)
        if (row.kind == kind) return row.name;
    return "?";
}

bool Answers(const KindRow& row, GObjectKind asked) {
    for (GObjectKind kind : row.answersTrue)
        if (kind == asked) return true;
    return false;
}

// The address a kind cast gave, for comparing with the object's own.
template <class T> const void* Address(T* pointer) {
    return pointer;
}

// One checked cast, made on the value and on its const base.
struct CastCase {
    const void* cast;
    const void* constCast;
    GObjectKind kind;
};

// The value reports its own kind and answers for the kinds it nests in; a cast gives the value's own
// address when the kind answers, else null, const or not.
template <class Base>
void ExpectKinds(const KindRow& row, const Base& base, std::initializer_list<CastCase> casts) {
    EXPECT_EQ(base.Kind(), row.kind) << row.name;
    for (GObjectKind asked : allKinds)
        EXPECT_EQ(base.Is(asked), Answers(row, asked)) << row.name << " asked " << Name(asked);
    for (const CastCase& cast : casts) {
        const void* want = Answers(row, cast.kind) ? static_cast<const void*>(&base) : nullptr;
        EXPECT_EQ(cast.cast, want) << row.name << " as " << Name(cast.kind);
        EXPECT_EQ(cast.constCast, want) << row.name << " as const " << Name(cast.kind);
    }
}

TEST_F(ObjectKinds, ObjectsAnswerForTheirOwnKindAndTheKindsItNestsIn) {
    for (const KindRow& row : kindRows) {
        if (row.kind == Battalion) continue; // a template kind only
        TestObject object(*map, *templ, 0, {100, 100, 0}, 0, {1, 0, 0}, {0, 0, 1}, row.kind);
        const GMapObjectBase& base = object;
        ExpectKinds(
            row, base,
            {
                {Address(object.As<GLightObject>()), Address(base.As<GLightObject>()), Light},
                {Address(object.As<GMarkerObject>()), Address(base.As<GMarkerObject>()), Marker},
                {Address(object.As<GParticleObject>()), Address(base.As<GParticleObject>()), ParticleEffect},
                {Address(object.As<GProjectileObject>()), Address(base.As<GProjectileObject>()), Projectile},
                {Address(object.As<GDeadObject>()), Address(base.As<GDeadObject>()), DeadObject},
                {Address(object.As<GUnitObject>()), Address(base.As<GUnitObject>()), UnitObject},
                {Address(object.As<GUnitBI>()), Address(base.As<GUnitBI>()), BI},
                {Address(object.As<GUnitBuilding>()), Address(base.As<GUnitBuilding>()), Building},
                {Address(object.As<GUnitCreature>()), Address(base.As<GUnitCreature>()), Creature},
            });
    }
}

TEST_F(ObjectKinds, TemplatesAnswerForTheirOwnKindAndTheKindsItNestsIn) {
    for (const KindRow& row : kindRows) {
        TestTemplate objectTemplate("Kind", row.kind);
        const GMapObjectBaseTemplate& base = objectTemplate;
        ExpectKinds(
            row, base,
            {
                {Address(objectTemplate.As<GUnitObjectTemplate>()), Address(base.As<GUnitObjectTemplate>()),
                 UnitObject},
                {Address(objectTemplate.As<GUnitBITemplate>()), Address(base.As<GUnitBITemplate>()), BI},
                {Address(objectTemplate.As<GUnitCreatureTemplate>()),
                 Address(base.As<GUnitCreatureTemplate>()), Creature},
                {Address(objectTemplate.As<GBattalionTemplate>()), Address(base.As<GBattalionTemplate>()),
                 Battalion},
            });
    }
}

} // namespace
} // namespace objects_test
