// Number-to-index conversion shared by tables, the API and the machine.
#include "script/value.h"

#include "stx/number_cast.h"

bool LuaNumberToIndex(float number, int32_t& out) {
    // The range test rejects NaN and infinities before any conversion happens.
    if (!(number >= -2147483648.0f && number < 2147483648.0f)) return false;
    int32_t n = stx::saturate_cast<int32_t>(number);
    if (static_cast<float>(n) != number) return false;
    out = n;
    return true;
}
