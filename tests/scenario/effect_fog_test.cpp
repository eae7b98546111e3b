// Particle effects that hide in the fog of war: the scenario answers from the local view's fog bits
// while the fog is on and no cinematic runs.
#include "scenario_fixture.h"

#include "map/g_ai_map.h"
#include "objects/g_particle_object.h"

namespace {

class EffectFogTest : public test::ScenarioFixture {
protected:
    void SetUp() override {
        ScenarioFixture::SetUp();
        map = scenario->Maps().Add("Fogged", 32, 32);
    }
    void TearDown() override {
        map = nullptr;
        ScenarioFixture::TearDown();
    }
    GAIMap* map = nullptr;
};

TEST_F(EffectFogTest, EffectsThatAskForItHideWhereTheLocalViewIsFogged) {
    // Nothing revealed yet: the whole map is fogged.
    const struct {
        bool fog;
        bool cinematic;
        bool hides;
        bool drawn;
    } cases[] = {
        {true, false, true, false},
        {true, false, false, true},
        {false, false, true, true},
        {true, true, true, true},
    };
    for (const auto& c : cases) {
        scenario->SetFogOfWarEnabled(c.fog);
        scenario->View().cinematic = c.cinematic;
        GParticleObjectTemplate sparks("Sparks");
        sparks.HideInFogofWar = c.hides;
        auto* effect = static_cast<GParticleObject*>(
            map->NewObject(state, &sparks, 0, {100, 100, 0}, 0.0f, {1, 0, 0}, {0, 0, 1}, 0));
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(map->ObjectIndex()->HidesInFog(*map, 100, 100), c.fog && !c.cinematic);
        uint32_t hash = 0;
        EXPECT_FALSE(effect->Update(0, {}, hash));
        const GParticleTwinRecord* twin = effect->ParticleTwin(0);
        EXPECT_EQ(twin && !twin->detached, c.drawn) << c.fog << c.cinematic << c.hides;
        map->DeleteObject(effect);
    }
}

} // namespace
