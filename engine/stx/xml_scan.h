// Scans of the XML reader's common, well-formed cases straight over the bytes, without the tokenizer.
// Each gives exactly what reading the same bytes token by token gives, and returns null for anything
// else (an error among it), which the reader then reads token by token.
#pragma once

#include "stx/xml.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stx::xml::scan {

// The entities by name, in a flat list: a handful of short names, walked faster than a tree.
using entity_table = std::vector<std::pair<std::string, char>>;

// After '&': a name from the table and its ';'. Returns the ';' and sets character.
const char* named_entity(const char* at, const char* end, const entity_table& entities, char& character);

// After '<': the element's name and its attributes (values without line feeds; entities by name).
// Returns the tag's closing token, '>' or "/>", with made holding the new element.
const char* start_tag(const char* at, const char* end, const entity_table& entities,
                      std::shared_ptr<element>& made);

// After "</": blanks, name, blanks; returns the '>'.
const char* end_tag(const char* at, const char* end, std::string_view name);

// From at to the next '<' or '&': appends what the tokens there add to text that is not empty, each
// run of blanks between them as one space and trailing blanks dropped. Returns the end of the last
// byte that is no blank (at when there is none).
const char* text_run(const char* at, const char* end, std::string& text);

} // namespace stx::xml::scan
