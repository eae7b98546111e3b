// The battalion's formation solver: each member gets a formation point turned to the facing at the
// destination; then slots are swapped between members while that shortens the two walks together,
// and once more where a swap evens out two walks at the same total. Member order and the pass order
// alone decide every swap, so the result is the same on every peer.
#pragma once

#include "path/formation_paths.h"

class cset_formation : public gpathmap::cset_formation {
public:
    void assign_members(const path_location& destination, const std::vector<path_element>& leader,
                        std::vector<formation_member>& members) override;
};
