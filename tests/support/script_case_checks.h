// Table checks of script statements for fixtures that run them: a fixture derives from
// ScriptCaseChecks<itself> and provides ErrorOf (the first line of the error the statements raise,
// empty when they run) and Holds (a condition's value after the statements ran).
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace test {

struct ErrorCase {
    const char* statements;
    const char* error;
};
struct HoldsCase {
    const char* statements;
    const char* condition;
};

template <class Fixture> class ScriptCaseChecks {
protected:
    // Every case's first error line contains its text.
    template <class Cases> void ExpectErrors(const Cases& cases) {
        for (const auto& c : cases) {
            const std::string raised = Self().ErrorOf(c.statements);
            EXPECT_NE(raised.find(c.error), std::string::npos)
                << c.statements << " raised \"" << raised << "\"";
        }
    }
    template <class Cases> void ExpectHolds(const Cases& cases) {
        for (const auto& c : cases)
            EXPECT_TRUE(Self().Holds(c.statements, c.condition)) << c.statements << " / " << c.condition;
    }

private:
    Fixture& Self() { return static_cast<Fixture&>(*this); }
};

} // namespace test
