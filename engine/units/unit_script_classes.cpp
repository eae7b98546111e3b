// The unit script classes' tags.
#include "units/unit_script_classes.h"

constinit UnitScriptClassTags UnitScriptClasses;
