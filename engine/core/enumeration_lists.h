// The process-wide lists behind the Start/Next enumeration exports.
#pragma once

#include "base/engine_global.h"

#include <cstdint>
#include <deque>
#include <string>

// Start fills a list and returns its front; Next removes the front and returns the new one. The
// returned texts stay valid until the next call on the same list.
struct EnumerationLists {
    std::deque<std::string> templateNames;
    std::deque<std::string> splatters;
    std::deque<std::string> scriptErrors;
    // The objects found by the rectangle enumeration, by ID: an object deleted while it is still
    // listed is passed over, never handed out.
    std::deque<uint32_t> objectsInRect;
    // The particle texture name last handed out, valid until the next one is asked for.
    std::string particleTextureName;
};

extern EngineGlobal<EnumerationLists> enumeration_lists;
