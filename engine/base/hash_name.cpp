// The registry name hash; stored keys depend on it, so it must never change.
#include "base/hash_name.h"

uint32_t HashName(std::string_view name) {
    uint32_t h = static_cast<uint32_t>(name.size());
    for (auto it = name.rbegin(); it != name.rend(); ++it)
        h ^= (h << 5) + (h >> 2) + static_cast<unsigned char>(*it);
    return h;
}
