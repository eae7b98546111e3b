// The process-wide lists behind the Start/Next enumeration exports.
#pragma once

#include "base/engine_global.h"

#include <deque>
#include <string>

// Start fills a list and returns its front; Next removes the front and returns the new one. The
// returned texts stay valid until the next call on the same list.
struct EnumerationLists {
    std::deque<std::string> templateNames;
    std::deque<std::string> splatters;
    std::deque<std::string> scriptErrors;
};

extern EngineGlobal<EnumerationLists> enumeration_lists;
