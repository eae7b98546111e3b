// The tokenizer the XML reader runs on, with the entity table.
#pragma once

#include "stx/tokenizer.h"

#include <map>
#include <string>

namespace stx::xml {

// Names are runs of ASCII letters, digits and '_'; quotes are one-character symbols.
class tokenizer : public stx::tokenizer {
public:
    tokenizer(const std::string& sourceName, std::string& text, uint32_t startOffset);

    std::map<std::string, char> entities;
};

} // namespace stx::xml
