// The strike-hit flag.
#include "units/strike_flags.h"

constinit uint8_t StrikeHitFlag = 0;
