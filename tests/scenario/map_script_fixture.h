// A scenario with one 64 x 64 map, "Valley", in focus, for the tests of the Map script class.
#pragma once

#include "scenario_fixture.h"

#include "map/g_ai_map.h"

#include <string>

namespace test {

class MapScriptTest : public ScenarioFixture {
protected:
    void SetUp() override {
        ScenarioFixture::SetUp();
        scenario->CreateNew("Valley", 64, 64);
        map = scenario->Maps().At(0);
    }
    // Runs text that must fail and gives its message without the line and traceback.
    ::testing::AssertionResult FailsWith(const std::string& text, const std::string& message) {
        if (Run(text)) return ::testing::AssertionFailure() << "ran: " << text;
        return LastErrorIs(message);
    }
    GAIMap* map = nullptr;
};

} // namespace test
