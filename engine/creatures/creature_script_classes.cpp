// The creature script class tags.
#include "creatures/creature_script_classes.h"

CreatureScriptClassTags CreatureScriptClasses;
