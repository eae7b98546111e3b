// Running small programs through the binding API and describing their results or error texts.
#pragma once

#include "compiler_test_support.h"
#include "script_test_support.h"

#include "script/clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace conformance {

// One program and what it gives: its first result described by Describe, or "error: " and the
// complete error text.
struct Case {
    const char* name;
    const char* source;
    std::string expected;
};

class Runner {
public:
    Runner() : files(opened.global()) {
        // The engine declares globals; scripts may only assign those that exist.
        test::SetGlobal(opened.state, "g", LuaValue::Number(0));
    }

    std::string Run(const char* source, const char* chunkName = "test") {
        LuaState& state = opened.state;
        state.SetTopIndex(0);
        test::CapturedErrors::texts().clear();
        if (state.LoadBuffer(source, std::char_traits<char>::length(source), chunkName) != 0)
            return "error: " + test::CapturedErrors::Last();
        if (state.CallFunctionNamed(nullptr, 0, 1) != 0) return "error: " + test::CapturedErrors::Last();
        return Describe(state.ValueAt(1));
    }

    std::string Describe(LuaValue v) {
        char buffer[64];
        switch (v.tag) {
        case LuaTagNil:
            return "nil";
        case LuaTagBoolean:
            return v.payload ? "true" : "false";
        case LuaTagNumber:
            std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v.AsNumber()));
            return buffer;
        case LuaTagString:
            return "\"" + test::StringOf(opened.state, v) + "\"";
        case LuaTagHandle:
            std::snprintf(buffer, sizeof buffer, "Handle 0x%08X", v.payload);
            return buffer;
        default:
            return opened.state.TypeName(v.tag);
        }
    }

    // Runs every case; an expected text ending in "..." is compared as a prefix.
    void Check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            std::string actual = Run(c.source);
            std::string expected = c.expected;
            if (expected.size() >= 3 && expected.compare(expected.size() - 3, 3, "...") == 0) {
                expected.resize(expected.size() - 3);
                actual = actual.substr(0, expected.size());
            }
            EXPECT_EQ(actual, expected) << c.name << ":\n" << c.source;
        }
    }

    test::OpenedState opened;
    test::MemoryFiles files;
};

} // namespace conformance
