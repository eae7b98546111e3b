// The process-wide lists behind the Start/Next enumeration exports.
#pragma once

#include "core/engine_global.h"

#include <deque>
#include <string>

class GMapObjectBase;

// Start fills a list and returns its front; Next removes the front and returns the new one. The
// returned texts stay valid until the next call on the same list.
struct EnumerationLists {
    std::deque<std::string> templateNames;
    std::deque<std::string> splatters;
    std::deque<std::string> scriptErrors;
};

extern EngineGlobal<EnumerationLists> enumeration_lists;
// Objects found by the rectangle search; emptied at unload.
extern EngineGlobal<std::deque<GMapObjectBase*>> objects_in_rect;
