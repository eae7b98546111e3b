// GSelectionInfo: what the interface shows of one selected entry (its display values and the
// actioners it shows), and the comparison of display-value maps.
#pragma once

#include "units/g_actioner_tally.h"
#include "userdata/g_data_value.h"

#include <map>
#include <string>

struct GSelectionInfo {
    std::map<std::string, GDataValue> values;
    GActionerTallyMap actioners;
};

// Walking both in key order: every key equal (length and bytes) and every value equal. The caller
// checks beforehand that both hold the same number of entries.
template <class It, class OtherIt> bool GDataValueMapsEqual(It first, It last, OtherIt other) {
    for (; first != last; ++first, ++other)
        if (first->first != other->first || first->second != other->second) return false;
    return true;
}

// Equal values by GDataValueMapsEqual, and the same actioners shown by as many units (on or off).
inline bool operator==(const GSelectionInfo& a, const GSelectionInfo& b) {
    if (a.values.size() != b.values.size() || a.actioners.size() != b.actioners.size()) return false;
    auto x = a.actioners.begin();
    for (auto y = b.actioners.begin(); y != b.actioners.end(); ++x, ++y)
        if (x->first != y->first ||
            x->second.onCount + x->second.offCount != y->second.onCount + y->second.offCount)
            return false;
    return GDataValueMapsEqual(a.values.begin(), a.values.end(), b.values.begin());
}
