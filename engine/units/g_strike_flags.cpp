// The engine-wide strike flags.
#include "units/g_strike_flags.h"

GStrikeFlags StrikeFlags;
