// The process-wide lists behind the Start/Next enumeration exports.
#include "core/enumeration_lists.h"

constinit EngineGlobal<EnumerationLists> enumeration_lists;
