// The creature: what it copies from its template, its action records' target counts, removal,
// the queries on its action, and its saved-game and dump lines.
#include "creature_test_support.h"
#include "creatures/g_unit_creature.h"
#include "map/g_creature_dest.h"

#include <cstdint>
#include <set>
#include <sstream>

namespace creature_test {
namespace {

// Makes real GUnitCreature objects from a plain template. The fighters of the base fixture are no
// substitute, because their template makes RecordingUnit objects.
class CreatureObjectTest : public CreatureTest {
protected:
    // Goes through the map, so the creature is created and registered the way the map does it. It
    // faces +x, which the move direction test relies on. As gives null for another kind and the
    // result is dereferenced unchecked, so the template must be one that makes creatures.
    GUnitCreature& MakeCreature(float x, float y, int32_t owner = 1) {
        GMapObjectBase* object =
            map->NewObject(state, &soldiers, 0, {x, y, 0}, 0, {1, 0, 0}, {0, 0, 1}, owner);
        return *object->As<GUnitCreature>();
    }
    std::string SaveLines(GUnitCreature& creature) {
        std::ostringstream out;
        creature.SaveCreatureScript(out, false);
        return out.str();
    }
    // The lines after those of the BI part.
    std::string CreatureLines(GUnitCreature& creature) {
        // SaveCreatureScript writes the BI lines first, so cutting off as many characters as
        // SaveBIScript writes alone leaves the creature's own lines. Both calls must get the same
        // flag, or the lengths no longer match.
        std::ostringstream bi;
        creature.SaveBIScript(bi, false);
        return SaveLines(creature).substr(bi.str().size());
    }

    // Values are copied when a creature is made, so a test sets them here before it calls
    // MakeCreature.
    GUnitCreatureTemplate soldiers{"Soldiers"};
};

TEST_F(CreatureObjectTest, TemplateMakesACreatureThatCopiesItsValues) {
    // The values differ from one another wherever they share a type, so two fields copied
    // crosswise would show.
    soldiers.WalkSpeed = 12.0f;
    soldiers.RunSpeed = 30.0f;
    soldiers.RangeHeightBonus = 0.5f;
    soldiers.FatigueCap = 40.0f;
    soldiers.Agility = 3;
    soldiers.Initiative = 7;
    soldiers.Parry = 2;
    soldiers.CounterParry = 5;
    soldiers.Stance = GCombatStance::Defensive;
    soldiers.DefaultWeapon = 1;
    soldiers.Weapons.resize(2);
    soldiers.Weapons[1].weapon.Range = 90.0f;
    soldiers.Taskable = true;
    soldiers.CollisionRadius = 6.0f;
    GUnitCreature& c = MakeCreature(900, 1000);
    EXPECT_TRUE(c.Is(GObjectKind::Creature));
    EXPECT_EQ(c.WalkSpeed, 12.0f);
    EXPECT_EQ(c.RunSpeed, 30.0f);
    EXPECT_EQ(c.RangeHeightBonus, 0.5f);
    // A new creature starts with its fatigue at the cap, 40 here.
    EXPECT_EQ(c.Fatigue, 40.0f);
    EXPECT_EQ(c.FatigueCap, 40.0f);
    EXPECT_EQ(c.Agility, 3);
    EXPECT_EQ(c.Initiative, 7);
    EXPECT_EQ(c.Parry, 2);
    EXPECT_EQ(c.CounterParry, 5);
    EXPECT_EQ(c.Stance, GCombatStance::Defensive);
    EXPECT_EQ(c.Level, 1);
    EXPECT_EQ(c.Skill, 0);
    EXPECT_EQ(c.Action.Type(), GCreatureActionType::Idle);
    // A walk level of -1 is what an idle record holds in place of a real level; Reset puts it
    // back.
    EXPECT_EQ(c.Action.location.walkLevel, -1);
    ASSERT_NE(c.CurrentWeapon(), nullptr);
    // DefaultWeapon counts from zero: index 1 picks the second weapon, the one with a range of 90.
    EXPECT_EQ(c.CurrentWeapon()->Range, 90.0f);
    // Taskable is a plain bool on the template but a bit in the creature's Flags.
    EXPECT_NE(c.Flags & GCreatureFlags::Taskable, 0u);
    EXPECT_EQ(c.Flags & GMapObjectFlags::PathLock, 0u);
    EXPECT_EQ(c.PositionEnd, (std::array<float, 2>{900, 1000}));
    // The destination begins at the creature's own place with the template's collision radius, and
    // it already has a cell.
    EXPECT_EQ(c.Destination().x, 900.0f);
    EXPECT_EQ(c.Destination().radius, 6.0f);
    EXPECT_NE(c.Destination().cell, nullptr);
    // Each creature has its own weapons.
    c.Weapons[1].Range = 5.0f;
    EXPECT_EQ(soldiers.Weapons[1].weapon.Range, 90.0f);
}

TEST_F(CreatureObjectTest, WeaponIndexOutsideTheListMeansNoWeapon) {
    GUnitCreature& c = MakeCreature(900, 1000);
    // An untouched template gives one weapon, so 0 is the only valid index: -1 lies below the
    // list, 1 is the first past its end and 1000 is far outside. Callers have to expect null.
    for (int32_t index : {-1, 1, 1000}) {
        c.CurWeapon = index;
        EXPECT_EQ(c.CurrentWeapon(), nullptr) << index;
    }
}

TEST_F(CreatureObjectTest, ActionRecordsKeepTheTargetedCountExact) {
    GUnitCreature& c = MakeCreature(900, 1000);
    RecordingUnit& a = Make(targets, 1000, 1000);
    RecordingUnit& b = Make(targets, 1100, 1000);
    // Setting a target raises the count on the target itself and notes in the record where the
    // target stands.
    c.Action.SetTarget(*map, &a);
    EXPECT_EQ(a.TargetedCount, 1);
    EXPECT_EQ(c.Action.targetX, 1000.0f);
    // Copying counts the target once more, for the second record.
    c.PrevAction.CopyFrom(*map, c.Action);
    EXPECT_EQ(a.TargetedCount, 2);
    // Only Action lets go of the first unit. PrevAction still holds it, so its count goes from 2
    // to 1 and not to 0.
    c.Action.SetTarget(*map, &b);
    EXPECT_EQ(a.TargetedCount, 1);
    EXPECT_EQ(b.TargetedCount, 1);
    // Copying over a record with a target releases the old one; copying a record onto itself
    // changes nothing.
    c.PrevAction.CopyFrom(*map, c.Action);
    c.PrevAction.CopyFrom(*map, c.PrevAction);
    // PrevAction held the last count on the first unit; the second is now held by both records.
    EXPECT_EQ(a.TargetedCount, 0);
    EXPECT_EQ(b.TargetedCount, 2);
    // SetAction replaces the whole record, target included, so the second unit's count drops from
    // 2 to 1.
    c.SetAction(GCreatureActionType::Walk, {5, 6, 0});
    EXPECT_EQ(b.TargetedCount, 1);
    EXPECT_EQ(c.Action.targetId, 0u);
    EXPECT_EQ(c.Action.location.x, 5.0f);
    // Reset gives up the one count that is left and puts the idle walk level back.
    c.PrevAction.Reset(*map, GCreatureActionType::Idle);
    EXPECT_EQ(b.TargetedCount, 0);
    EXPECT_EQ(c.PrevAction.location.walkLevel, -1);
}

TEST_F(CreatureObjectTest, ATargetThatIsGoneIsDroppedQuietly) {
    GUnitCreature& c = MakeCreature(900, 1000);
    RecordingUnit& a = Make(targets, 1000, 1000);
    c.Action.SetTarget(*map, &a);
    // The ID is read before the deletion, since the unit must not be touched after it.
    const uint32_t id = a.ID;
    map->DeleteObject(&a);
    ASSERT_EQ(index.Find(id), nullptr);
    // A record names its target by ID, and this ID finds nothing any more. The copy has to end
    // without a target instead of carrying the dead ID on.
    c.PrevAction.CopyFrom(*map, c.Action);
    EXPECT_EQ(c.PrevAction.targetId, 0u);
    // Letting go of the target must work with no unit left whose count could be lowered.
    c.ResetAction(GCreatureActionType::Idle);
    EXPECT_EQ(c.Action.targetId, 0u);
}

TEST_F(CreatureObjectTest, RemovalReleasesTargetsAndTheDestination) {
    GUnitCreature& c = MakeCreature(900, 1000);
    RecordingUnit& a = Make(targets, 1000, 1000);
    c.Action.SetTarget(*map, &a);
    // SetActionType changes the kind and keeps the target, so the copy below brings the count to
    // 2.
    c.SetActionType(GCreatureActionType::Attacking);
    c.PrevAction.CopyFrom(*map, c.Action);
    ASSERT_EQ(a.TargetedCount, 2);
    // Both records have to let go here. A count left behind would stay on the target with no
    // creature to lower it again.
    c.OnRemoved();
    EXPECT_EQ(a.TargetedCount, 0);
    EXPECT_EQ(c.Action.Type(), GCreatureActionType::Idle);
    // A null cell means that the destination is no longer entered on the map.
    EXPECT_EQ(c.Destination().cell, nullptr);
}

TEST_F(CreatureObjectTest, AttackingAndMovingFollowTheActionKind) {
    struct Case {
        uint32_t type;
        bool attacking;
        bool moving;
    };
    // Walking to an attack and charging count as moving, not as attacking, although they have a
    // target. AttackReady counts as attacking while the creature stands, and Stuck is neither.
    const Case cases[] = {
        {GCreatureActionType::Idle, false, false},        {GCreatureActionType::Walk, false, true},
        {GCreatureActionType::WalkToAttack, false, true}, {GCreatureActionType::Charge, false, true},
        {GCreatureActionType::RunKeepPause, false, true}, {GCreatureActionType::Attacking, true, false},
        {GCreatureActionType::AttackReady, true, false},  {GCreatureActionType::Stuck, false, false}};
    GUnitCreature& c = MakeCreature(900, 1000);
    RecordingUnit& a = Make(targets, 1000, 1000);
    RecordingUnit& other = Make(targets, 1100, 1000);
    // The target is set once and survives each SetActionType, so in the loop only the kind varies.
    c.Action.SetTarget(*map, &a);
    for (const Case& k : cases) {
        c.SetActionType(k.type);
        EXPECT_EQ(c.IsAttackingUnit(a), k.attacking) << k.type;
        // The kind alone is not enough: the unit asked about must also be the record's target.
        EXPECT_FALSE(c.IsAttackingUnit(other)) << k.type;
        EXPECT_EQ(c.IsMoving(), k.moving) << k.type;
        const GVector3 direction = c.GetMoveDirection();
        // The creature faces +x and its target lies that way too, so a moving kind gives an x of
        // 1. The others give 0.
        EXPECT_EQ(direction[0], k.moving ? 1.0f : 0.0f) << k.type;
    }
}

TEST_F(CreatureObjectTest, SetLocationMovesPositionEnd) {
    GUnitCreature& c = MakeCreature(900, 1000);
    // The end of the step is first put far from the creature, so the check fails if SetLocation
    // leaves it alone.
    c.SetPositionEnd(1, 2);
    c.SetLocation(950, 1010, 0);
    EXPECT_EQ(c.PositionEnd, (std::array<float, 2>{950, 1010}));
}

TEST_F(CreatureObjectTest, TheFirstCreatureOfATemplateResolvesItsProjectiles) {
    auto arrow = std::make_shared<RecordingTemplate<GUnitBITemplate>>("Arrow");
    ASSERT_TRUE(registry.AddTemplate(arrow));
    soldiers.Weapons.resize(1);
    soldiers.Weapons[0].ProjectileName = "Arrow";
    GUnitCreature& c = MakeCreature(900, 1000);
    // The count already includes this creature when it resolves its template's projectiles;
    // ResolveWeaponProjectiles acts only at a count of 1.
    EXPECT_EQ(soldiers.InstanceCount, 1);
    EXPECT_EQ(soldiers.Weapons[0].weapon.ProjectileTemplate, arrow.get());
    ASSERT_EQ(c.Weapons.size(), 1u);
    // The template's weapons have to be resolved before the creature copies them. A copy taken
    // earlier would hold a null projectile for good, since the creature's weapons are its own.
    EXPECT_EQ(c.Weapons[0].ProjectileTemplate, arrow.get());
}

TEST_F(CreatureObjectTest, ClickOnLocationRaisesTheHandlerOrWalks) {
    GUnitCreature& walker = MakeCreature(900, 1000);
    // The walker was made before this change to the template, so its own flag is cleared as well.
    soldiers.HasCollision = false;
    walker.Flags &= ~GMapObjectFlags::HasCollision;
    walker.WalkSpeed = 10.0f;
    walker.ClickOnLocation(state, {1200, 1300, 0}, false, 9);
    // Without a handler on the template the click itself starts the walk and stores the
    // formation's ID.
    EXPECT_EQ(walker.Action.Type(), GCreatureActionType::Walk);
    EXPECT_EQ(walker.FormationID, 9u);
    EXPECT_EQ(walker.AutoTargetPause, 0xffffffu);

    Declare({"clicked", "Clicked", "Ok"});
    // The handler folds its arguments into one number: 10 + 20 + 1 and 1000 for running give 1031,
    // so a lost or wrong argument changes the sum.
    ASSERT_TRUE(Run("Clicked = function(u, x, y, level, run, formation) "
                    "clicked = x + y + level + (run and 1000 or 0) end"));
    soldiers.ClickOnLocation = GlobalRef("Clicked");
    GUnitCreature& scripted = MakeCreature(900, 1000);
    scripted.ClickOnLocation(state, {10, 20, 1}, true, 0);
    EXPECT_TRUE(Holds("", "clicked == 1031"));
    // A handler takes the place of the built-in walk, so the creature stays idle unless the script
    // orders something.
    EXPECT_EQ(scripted.Action.Type(), GCreatureActionType::Idle);
}

TEST_F(CreatureObjectTest, FogHidesTheCreatureOnlyWhenFogIsOnAndItsGroundFogged) {
    GUnitCreature& c = MakeCreature(900, 1000);
    // Each row holds fog on, ground fogged and the expected answer; only both together hide the
    // creature.
    const std::array<std::array<bool, 3>, 4> cases{{
        {false, true, false},
        {true, false, false},
        {true, true, true},
        {false, false, false},
    }};
    for (const auto& [fog, fogged, hidden] : cases) {
        world.fog = fog;
        world.fogged = fogged;
        EXPECT_EQ(c.IsHiddenByFog(), hidden) << fog << fogged;
    }
}

TEST_F(CreatureObjectTest, MoveTargetIsWhereTheStepEnds) {
    GUnitCreature& c = MakeCreature(900, 1000);
    // The end of the step differs from the creature's position (900, 1000), so the answer shows
    // which of the two is returned.
    c.SetPositionEnd(905, 1003);
    std::array<float, 2> out{};
    c.GetMoveTarget(out);
    EXPECT_EQ(out, (std::array<float, 2>{905, 1003}));
}

TEST_F(CreatureObjectTest, UnchangedCreatureWritesOnlyItsSkill) {
    GUnitCreature& c = MakeCreature(900, 1000);
    // A value is written when it differs from the one the writer leaves out. For Skill that is 1,
    // while a new creature has 0, so the line appears at once. Tests that want only other lines
    // set Skill to 1 first.
    EXPECT_EQ(CreatureLines(c), "O.Skill=0\n");
    c.Skill = 1;
    EXPECT_EQ(CreatureLines(c), "");
}

TEST_F(CreatureObjectTest, ChangedValuesWriteTheirLinesInOrder) {
    soldiers.Weapons.resize(2);
    GUnitCreature& c = MakeCreature(900, 1000);
    RecordingUnit& a = Make(targets, 1000, 1000);
    c.Skill = 1;
    c.SetPositionEnd(901.5f, 1000);
    // A path element is written with its fourth value first, then x, y and level. The fifth
    // follows as bytes, lowest first, with the sixth behind them: 0x01020304 and 3 become
    // {4,3,2,1,3}. The first element, with zeros there, gets nil instead.
    c.Path = {{10, 20, 0, 0, 0, 0}, {30, 40, 1, 2, 0x01020304u, 3}};
    c.WalkSpeed = 20;
    // The formation ID is split into bytes, lowest first, so 0x100 is written as 0,1,0,0.
    c.FormationID = 0x100u;
    c.FatigueCap = 50;
    c.Fatigue = 50;
    c.Will = 4;
    c.CounterParry = 1;
    c.Level = 2;
    c.Stance = GCombatStance::Passive;
    // Indices count from zero here and from one in the script, so weapon 1 is saved as CurWeapon=2
    // and its changes go to Weapon[2]. The first weapon is unchanged and writes nothing.
    c.CurWeapon = 1;
    c.Weapons[1].Type = 3;
    c.Weapons[1].Damage[Fire] = 9;
    c.PrevAction.Set(*map, GCreatureActionType::Walk, {7, 8, 0});
    c.PrevAction.SetTarget(*map, &a);
    c.Flags |= GMapObjectFlags::PathLock;
    std::ostringstream action;
    // The unit gets its ID at run time, so this line is put together here: the kind, the place,
    // then the ID's four bytes, lowest first. The upper two are written as 0, which holds for IDs
    // below 65536.
    action << "O:SetPrevAction(2,7,8,0," << (a.ID & 0xff) << "," << (a.ID >> 8 & 0xff) << ",0,0)\n";
    // The whole text is compared, so the order of the lines counts as well as their content. A new
    // saved field needs its line at the right place here.
    EXPECT_EQ(CreatureLines(c), "O:SetPE(901.5,1000)\n"
                                "O:SetPath(2,{0,10,20,0,nil,2,30,40,1,{4,3,2,1,3}})\n"
                                "O.WalkSpeed=20\n"
                                "O:SetForID(0,1,0,0)\n"
                                "O.FatigueCap=50\n"
                                "O.Fatigue=50\n"
                                "O.Will=4\n"
                                "O.CounterParry=1\n"
                                "O.Level=2\n"
                                "O.Stance=2\n"
                                "O.CurWeapon=2\n"
                                "O.Weapon[2].Type=3\n"
                                "O.Weapon[2]:SetDAM(3,9)\n" +
                                    action.str() + "O.PathLock=true\n");
}

TEST_F(CreatureObjectTest, DestinationAwayFromTheCreatureIsSaved) {
    GUnitCreature& c = MakeCreature(900, 1000);
    c.Skill = 1;
    // The creature stands at (900, 1000). A destination at its own place writes no line, as the
    // tests above show, so it has to be moved away to be saved.
    c.Destination().SetLocation(*map, {950, 1020, 0}, c);
    EXPECT_EQ(CreatureLines(c), "O:SetDest(950,1020,0)\n");
}

TEST_F(CreatureObjectTest, DumpEndsWithTheCreatureLines) {
    GUnitCreature& c = MakeCreature(900, 1000);
    std::ostringstream out;
    c.DebugDump(out);
    const std::string text = out.str();
    // Dump lines end in a carriage return and a line feed, unlike the saved lines, which end in a
    // line feed alone.
    EXPECT_NE(text.find("\tPositionEnd={900,1000}\r\n\tAction.Type=1\r\n\tAction.Location={0,0,-1}\r\n"),
              std::string::npos);
    // A creature without a battalion is dumped with a battalion ID of 0.
    EXPECT_NE(text.find("\tWeapon.size()=1\r\n\tBattalion->ID=0\r\n"), std::string::npos);
    // The path's count is left out while the path is empty, so its absence means no path.
    EXPECT_EQ(text.find("Path->Count"), std::string::npos);
    c.Path.resize(3);
    std::ostringstream withPath;
    c.DebugDump(withPath);
    EXPECT_NE(withPath.str().find("\tPath->Count=3\r\n"), std::string::npos);
}

// Where a member lies in its object, in bytes from the object's start.
template <class T> size_t OffsetIn(const GMapObjectBase& object, const T& member) {
    // Measured on a live object, because offsetof is not guaranteed for classes with virtual
    // functions. The start is the address of the GMapObjectBase part, and the member must belong
    // to the same object, or the difference means nothing.
    return static_cast<size_t>(reinterpret_cast<const char*>(&member) -
                               reinterpret_cast<const char*>(&object));
}

// The name serves only to tell in a failure message which field moved.
struct FieldPlace {
    const char* name;
    size_t offset;
    size_t size;
};

// The searches test hundreds of creatures a step, each read once: every line of a creature they touch
// is a miss, so what they read lies on as few lines as the layout allows.
TEST_F(CreatureObjectTest, WhatTheSearchesReadOfACreatureLiesOnTwoCacheLines) {
    GUnitCreature& c = MakeCreature(900, 1000);
    // Offsets tell cache lines apart only if the object begins on a 64-byte boundary; then offset
    // / 64 is the number of the line. The test stops here if the allocation does not give that.
    ASSERT_EQ(reinterpret_cast<uintptr_t>(&c) % 64, 0u);
    // The target search, the ring question and the neighbour index read these of every candidate (the
    // kind, which is private, is declared between HitPoints and Map).
    const FieldPlace first[] = {
        {"Flags", OffsetIn(c, c.Flags), sizeof c.Flags},
        {"MapLevel", OffsetIn(c, c.MapLevel), sizeof c.MapLevel},
        {"Template", OffsetIn(c, c.Template), sizeof c.Template},
        {"x", OffsetIn(c, c.x), sizeof c.x},
        {"y", OffsetIn(c, c.y), sizeof c.y},
        {"Scale", OffsetIn(c, c.Scale), sizeof c.Scale},
        {"Owner", OffsetIn(c, c.Owner), sizeof c.Owner},
        {"HitPoints", OffsetIn(c, c.HitPoints), sizeof c.HitPoints},
        {"Map", OffsetIn(c, c.Map), sizeof c.Map},
    };
    // An end of at most 64 puts the field's last byte at 63 or below, inside the first line.
    for (const FieldPlace& field : first)
        EXPECT_LE(field.offset + field.size, 64u) << field.name;
    // The neighbour searches and the crowd test read these of every creature near.
    const FieldPlace near[] = {
        {"PositionEnd", OffsetIn(c, c.PositionEnd), sizeof c.PositionEnd},
        {"Action", OffsetIn(c, c.Action), sizeof c.Action},
        {"WalkSpeed", OffsetIn(c, c.WalkSpeed), sizeof c.WalkSpeed},
        {"RunSpeed", OffsetIn(c, c.RunSpeed), sizeof c.RunSpeed},
    };
    // These fields may lie on any line as long as they share it, so the first of them sets which
    // one is expected.
    const size_t line = near[0].offset / 64;
    for (const FieldPlace& field : near) {
        EXPECT_EQ(field.offset / 64, line) << field.name;
        EXPECT_EQ((field.offset + field.size - 1) / 64, line) << field.name;
    }
}

// The creature's own step reads or writes these of every creature once a step (an idle, walking or
// fighting creature that is not drawn): besides the two lines above, they lie on seven more.
TEST_F(CreatureObjectTest, WhatACreaturesOwnStepTouchesLiesOnNineCacheLines) {
    GUnitCreature& c = MakeCreature(900, 1000);
    // This list is kept by hand. A field that the step begins to use must be added, or the test
    // goes on counting without it. Fields of the two groups above are repeated because the limit
    // is for all lines together.
    const FieldPlace touched[] = {
        {"Flags", OffsetIn(c, c.Flags), sizeof c.Flags},
        {"HitPoints", OffsetIn(c, c.HitPoints), sizeof c.HitPoints},
        {"Map", OffsetIn(c, c.Map), sizeof c.Map},
        {"ID", OffsetIn(c, c.ID), sizeof c.ID},
        {"Elevation", OffsetIn(c, c.Elevation), sizeof c.Elevation},
        {"CurrentCell", OffsetIn(c, c.CurrentCell), sizeof c.CurrentCell},
        {"Hover", OffsetIn(c, c.Hover), sizeof c.Hover},
        {"Forward", OffsetIn(c, c.Forward), sizeof c.Forward},
        {"StandingOnID", OffsetIn(c, c.StandingOnID), sizeof c.StandingOnID},
        {"CurMesh", OffsetIn(c, c.CurMesh), sizeof c.CurMesh},
        {"CurAnimation", OffsetIn(c, c.CurAnimation), sizeof c.CurAnimation},
        {"AnimationPosition", OffsetIn(c, c.AnimationPosition), sizeof c.AnimationPosition},
        {"AnimationEnd", OffsetIn(c, c.AnimationEnd), sizeof c.AnimationEnd},
        {"ChildList", OffsetIn(c, c.ChildList), sizeof c.ChildList},
        {"Forward2d", OffsetIn(c, c.Forward2d), sizeof c.Forward2d},
        {"HitPointCap", OffsetIn(c, c.HitPointCap), sizeof c.HitPointCap},
        {"ResourceAmount", OffsetIn(c, c.ResourceAmount), sizeof c.ResourceAmount},
        {"ShownThisStep", OffsetIn(c, c.ShownThisStep), sizeof c.ShownThisStep},
        {"ViewCircle", OffsetIn(c, c.ViewCircle), sizeof c.ViewCircle},
        {"PositionEnd", OffsetIn(c, c.PositionEnd), sizeof c.PositionEnd},
        {"Action", OffsetIn(c, c.Action), sizeof c.Action},
        {"SearchedThisStep", OffsetIn(c, c.SearchedThisStep), sizeof c.SearchedThisStep},
        {"Level", OffsetIn(c, c.Level), sizeof c.Level},
        {"Experience", OffsetIn(c, c.Experience), sizeof c.Experience},
        {"AutoTargetPause", OffsetIn(c, c.AutoTargetPause), sizeof c.AutoTargetPause},
        {"Weapons", OffsetIn(c, c.Weapons), sizeof c.Weapons},
        {"Path", OffsetIn(c, c.Path), sizeof c.Path},
        {"CurWeapon", OffsetIn(c, c.CurWeapon), sizeof c.CurWeapon},
        {"Stance", OffsetIn(c, c.Stance), sizeof c.Stance},
        {"Fatigue", OffsetIn(c, c.Fatigue), sizeof c.Fatigue},
        {"FatigueCap", OffsetIn(c, c.FatigueCap), sizeof c.FatigueCap},
        {"RangeHeightBonus", OffsetIn(c, c.RangeHeightBonus), sizeof c.RangeHeightBonus},
        {"RenderSteps[0].shown", OffsetIn(c, c.RenderSteps[0].shown), sizeof c.RenderSteps[0].shown},
        {"RenderSteps[1].shown", OffsetIn(c, c.RenderSteps[1].shown), sizeof c.RenderSteps[1].shown},
    };
    // A set, so that fields sharing a line count it once; the order of the list does not matter.
    std::set<size_t> lines;
    std::ostringstream where;
    for (const FieldPlace& field : touched) {
        lines.insert(field.offset / 64);
        // A field across a boundary adds both its lines. Only the first and last byte are looked
        // at, so a field that covered a whole line in between would be counted too low.
        lines.insert((field.offset + field.size - 1) / 64);
        where << field.name << "@" << field.offset << " ";
    }
    // On failure the message gives each field's offset, which shows the ones that lie apart from
    // the rest.
    EXPECT_LE(lines.size(), 9u) << where.str();
}

} // namespace
} // namespace creature_test
