// The seek's check of a target's kept ring verdict against the attack ring question it stands in for:
// on targets surrounded by other creatures' destinations (round and rectangular, scaled, on the other
// walk level, with the asker's own destination in the ring, asked from the target's own place, a ring
// with a gap, and rings opened or closed after they were judged), the check answers "taken" only
// where the question answers "taken", and never where the question would renew the verdict; it
// answers "taken" for the plain surrounded targets once their verdicts are kept.
#include "auto_target_fixture.h"
#include "creatures/g_kept_ring_check.h"
#include "map/g_creature_dest.h"
#include "map/g_ring_verdict.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace creature_test {
namespace {

using CreatureKeptRingTest = AutoTargetFixture;

enum class Change { None, Open, Close };
enum class Asker { Apart, InRing, OnTarget };

struct RingCase {
    const char* name;
    bool boxed;    // the target's footprint is a rectangle (no ring is asked about)
    float scale;   // the target's horizontal scale
    float ring;    // the distance of the surrounding creatures from the target
    int count;     // how many surround it
    int gap;       // how many of them stand far off (a ring with an opening)
    int32_t level; // the target's walk level; the ring stands on level 0
    Asker asker;   // where the asking creature stands
    Change change; // what happens to the ring before the last round
    bool settled;  // the check answers "taken" from the second round on (before any change)
};

TEST_F(CreatureKeptRingTest, AnswersTakenOnlyWhereTheQuestionDoesFromAnUnchangedVerdict) {
    // The asker's radius is 4: the ring around a target of footprint f lies at 4 + f + 0.1, covered
    // by 14 discs of radius 4 on a circle near it, or by 6, each of which it needs, and not by half
    // of the 14.
    const RingCase cases[] = {
        {"surrounded", false, 1.0f, 8.1f, 14, 0, 0, Asker::Apart, Change::None, true},
        {"scaled", false, 1.5f, 10.1f, 16, 0, 0, Asker::Apart, Change::None, true},
        {"rectangle", true, 1.0f, 8.1f, 14, 0, 0, Asker::Apart, Change::None, false},
        {"other level", false, 1.0f, 8.1f, 14, 0, 1, Asker::Apart, Change::None, false},
        {"own in ring", false, 1.0f, 8.1f, 6, 0, 0, Asker::InRing, Change::None, false},
        {"from the target", false, 1.0f, 8.1f, 14, 0, 0, Asker::OnTarget, Change::None, false},
        {"gap", false, 1.0f, 8.1f, 14, 7, 0, Asker::Apart, Change::None, false},
        {"opened", false, 1.0f, 8.1f, 14, 0, 0, Asker::Apart, Change::Open, true},
        {"closed", false, 1.0f, 8.1f, 14, 7, 0, Asker::Apart, Change::Close, false},
    };
    for (const RingCase& c : cases) {
        const std::string label = c.name;
        const float tx = 1000, ty = 1000;
        const auto onRing = [&](int k) {
            const float a = 6.2831853f * static_cast<float>(k) / static_cast<float>(c.count);
            return GMapLocation{tx + c.ring * std::cos(a), ty + c.ring * std::sin(a), 0};
        };
        const auto farOff = [&](int k) {
            return GMapLocation{tx + 200 + 12 * static_cast<float>(k), ty + 200, 0};
        };
        GUnitCreature& target = MakeCreature(c.boxed ? boxed : round, tx, ty, 2);
        target.SetScale(c.scale, c.scale, 1.0f);
        target.MapLevel = c.level;
        std::vector<GUnitCreature*> made{&target};
        std::vector<GUnitCreature*> ring;
        GUnitCreature* seeker = nullptr;
        for (int k = 0; k < c.count; ++k) {
            // The first `gap` stand far off, leaving the ring open.
            const GMapLocation at = k < c.gap ? farOff(k) : onRing(k);
            const bool own = c.asker == Asker::InRing && k == c.count / 2;
            GUnitCreature& creature = MakeCreature(round, at.x, at.y, own ? 1 : 2);
            made.push_back(&creature);
            ring.push_back(&creature);
            if (own) seeker = &creature;
        }
        if (!seeker) {
            seeker = &MakeCreature(round, tx + 60, ty + 25, 1);
            made.push_back(seeker);
        }
        RefreshBounds();
        const GMapLocation from = c.asker == Asker::OnTarget ? target.Location() : seeker->Location();

        for (int round = 0; round < 3; ++round) {
            // The change moves the destinations of the first half of the ring: away, or into place.
            if (round == 2 && c.change != Change::None)
                for (int k = 0; k < c.count / 2; ++k) {
                    GUnitCreature& mover = *ring[static_cast<size_t>(k)];
                    mover.Destination().SetLocation(*map, c.change == Change::Open ? farOff(k) : onRing(k),
                                                    mover);
                }
            GAttackRingAsker asker = seeker->AttackRingAsker();
            GKeptRingCheck check(asker, *map);
            // Twice a round: the first question may renew the verdict, the second finds it kept.
            for (int again = 0; again < 2; ++again) {
                const GRingVerdict before = target.KeptRingVerdict();
                const bool checked = check.Taken(target, from);
                const bool asked = seeker->IsAttackRingTaken(from, target, asker);
                const std::string at =
                    label + ", round " + std::to_string(round) + "." + std::to_string(again);
                if (checked) {
                    EXPECT_TRUE(asked) << at;
                    EXPECT_EQ(target.KeptRingVerdict(), before) << at;
                }
                if (round == 1 && again == 1) {
                    EXPECT_EQ(checked, c.settled) << at;
                }
                // After the change the verdict is renewed: open rings are free, closed ones taken.
                if (round == 2 && again == 1 && c.change != Change::None) {
                    EXPECT_EQ(asked, c.change == Change::Close) << at;
                }
            }
        }

        for (GUnitCreature* creature : made) {
            creature->Flags |= GMapObjectFlags::Removed;
            map->DeleteObject(creature);
        }
    }
}

TEST_F(CreatureKeptRingTest, AnAskerWhoseBitsTheSummaryHoldsIsAnsweredByItsPlaceOrTheEntries) {
    // A target surrounded by six destinations, each needed by the cover, and askers standing apart
    // whose own destinations' entry bits the verdict's summary holds: the check answers "taken" for
    // them as the question does. A creature of the ring asking is answered by neither.
    const float tx = 1000, ty = 1000;
    GUnitCreature& target = MakeCreature(round, tx, ty, 2);
    std::vector<GUnitCreature*> made{&target}, ring;
    for (int k = 0; k < 6; ++k) {
        const float a = 6.2831853f * static_cast<float>(k) / 6.0f;
        ring.push_back(&MakeCreature(round, tx + 8.1f * std::cos(a), ty + 8.1f * std::sin(a), 2));
        made.push_back(ring.back());
    }
    std::vector<GUnitCreature*> apart;
    for (int k = 0; k < 96; ++k) {
        apart.push_back(&MakeCreature(round, tx + 60 + 12 * static_cast<float>(k % 12),
                                      ty + 40 + 12 * static_cast<float>(k / 12), 1));
        made.push_back(apart.back());
    }
    RefreshBounds();
    {
        GAttackRingAsker asker = apart.front()->AttackRingAsker();
        ASSERT_TRUE(apart.front()->IsAttackRingTaken(apart.front()->Location(), target, asker));
    }
    const GRingVerdict& kept = target.KeptRingVerdict();
    ASSERT_TRUE(kept.taken);
    int sharing = 0;
    const auto ask = [&](GUnitCreature& seeker) {
        const GRingVerdict before = kept;
        GAttackRingAsker asker = seeker.AttackRingAsker();
        GKeptRingCheck check(asker, *map);
        // The question first: the check answers only for an asker that asked about the template.
        const bool asked = seeker.IsAttackRingTaken(seeker.Location(), target, asker);
        const bool checked = check.Taken(target, seeker.Location());
        EXPECT_EQ(target.KeptRingVerdict(), before);
        return std::pair{checked, asked};
    };
    for (GUnitCreature* seeker : apart) {
        const uint64_t mask = GRingVerdict::EntryMask(seeker->Destination().indexSlot);
        if ((kept.entryBits & mask) != mask) continue;
        ++sharing;
        EXPECT_EQ(ask(*seeker), std::pair(true, true)) << "entry " << seeker->Destination().indexSlot;
    }
    EXPECT_GT(sharing, 0) << "some asker's bits are all in the summary";
    EXPECT_EQ(ask(*ring.front()), std::pair(false, false));

    for (GUnitCreature* creature : made) {
        creature->Flags |= GMapObjectFlags::Removed;
        map->DeleteObject(creature);
    }
}

} // namespace
} // namespace creature_test
