// Script values and event values as the tests' assertions spell them: nil, true or false, a number
// as %g, a string in single quotes, a handle as <handle>, a table as "table" unless the test says
// how, anything else as <other>.
#pragma once

#include "scenario/g_event_value.h"
#include "script/global_state.h"
#include "script/string.h"
#include "script/value.h"

#include <cstdio>
#include <functional>
#include <string>

namespace test {

inline std::string NumberText(double number) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", number);
    return text;
}

inline std::string QuotedText(const std::string& text) {
    return "'" + text + "'";
}

// `describeTable`, when given, spells a table (its entries, typically).
inline std::string DescribeScriptValue(const LuaGlobalState& global, LuaValue value,
                                       const std::function<std::string(LuaValue)>& describeTable = {}) {
    switch (value.tag) {
    case LuaTagNil:
        return "nil";
    case LuaTagBoolean:
        return value.payload ? "true" : "false";
    case LuaTagHandle:
        return "<handle>";
    case LuaTagNumber:
        return NumberText(value.AsNumber());
    case LuaTagString:
        return QuotedText(global.String(value.payload)->Text());
    case LuaTagTable:
        return describeTable ? describeTable(value) : "table";
    default:
        return "<other>";
    }
}

inline std::string DescribeEventValue(const GEventValue& value) {
    switch (value.kind) {
    case GEventValue::Kind::Nil:
        return "nil";
    case GEventValue::Kind::Boolean:
        return value.boolean ? "true" : "false";
    case GEventValue::Kind::Handle:
        return "<handle>";
    case GEventValue::Kind::Number:
        return NumberText(value.number);
    case GEventValue::Kind::String:
        return QuotedText(value.text);
    default:
        return "<other>";
    }
}

} // namespace test
