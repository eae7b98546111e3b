// What the log keeps of a scenario's simulation when the scenario goes: how many steps ran, their
// mean time and the last checksum; a scenario that never stepped says nothing.
#include "scenario_fixture.h"

#include "support/log_lines.h"

#include <string>

namespace {

using StepLogTest = test::ScenarioFixture;

std::vector<std::string> SimulationLines() {
    std::vector<std::string> lines;
    for (const std::string& line : test::LogLines())
        if (line.rfind("Simulation ran ", 0) == 0) lines.push_back(line);
    return lines;
}

TEST_F(StepLogTest, AScenarioThatGoesLogsItsStepsTheirTimeAndTheLastChecksum) {
    engine_settings->singleThreadedStep = false;
    for (int step = 0; step < 3; ++step)
        Step();
    const uint32_t checksum = scenario->Step().Checksum();
    const uint32_t steps = scenario->StepCount();
    ASSERT_GE(steps, 3u);
    DropScenario();
    const std::vector<std::string> lines = SimulationLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Simulation ran " + std::to_string(steps) + " steps, ", 0), 0u) << lines[0];
    const std::string ending = " ms a step, last checksum " + std::to_string(checksum);
    EXPECT_TRUE(lines[0].ends_with(ending)) << lines[0];

    NewScenario();
    DropScenario();
    EXPECT_EQ(SimulationLines().size(), 1u);
}

} // namespace
