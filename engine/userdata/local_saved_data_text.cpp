// The local saved data file: its XML text written from the entries and read back into them.
#include "userdata/local_saved_data.h"

#include "stx/number_text.h"
#include "stx/xml.h"

#include <memory>

namespace {

// Written as the root element and demanded by read_text, so changing it makes existing files fail
// to load.
const char* const rootName = "local_saved_data";

// The names must match those ReadEntry compares with: an element whose type it does not know is
// skipped, and the entry would be lost on the next load.
const char* TypeName(int32_t type) {
    switch (type) {
    case local_saved_data::type_bool:
        return "bool";
    case local_saved_data::type_float:
        return "float";
    default:
        return "string";
    }
}

std::string ValueText(const local_saved_data::entry& value) {
    switch (value.type) {
    case local_saved_data::type_bool:
        return value.bool_value ? "1" : "0";
    case local_saved_data::type_float:
        return stx::float_to_string(value.float_value);
    default:
        return value.string_value;
    }
}

// The entry an element stands for; false for elements the file format skips.
bool ReadEntry(const stx::xml::element& element, const std::string& sourceName,
               local_saved_data::entry& out) {
    const auto type = element.attributes.find("type");
    // Exactly one child is needed, and it must be a text node; an element holding nested elements
    // is skipped without an error.
    if (type == element.attributes.end() || element.children.size() != 1) return false;
    const auto* text = dynamic_cast<const stx::xml::text*>(element.children.front().get());
    if (!text) return false;
    if (type->second == "bool") {
        out.type = local_saved_data::type_bool;
        // Only the exact text 1, which ValueText writes for true, reads as true; any other text is
        // false without an error.
        out.bool_value = text->value == "1";
    } else if (type->second == "float") {
        out.type = local_saved_data::type_float;
        try {
            out.float_value = stx::string_to_float(text->value);
        } catch (const stx::cast_exception&) {
            // Carries the text node's position, so the message points at the bad value. The
            // exception leaves read_text, and the caller gets no partial map.
            throw stx::parsing_exception(text->line, text->column, sourceName)
                << "expected a number for float " << element.value;
        }
    } else if (type->second == "string") {
        out.type = local_saved_data::type_string;
        out.string_value = text->value;
    } else {
        return false;
    }
    return true;
}

} // namespace

std::string local_saved_data::write_text(const entry_map& entries) {
    stx::xml::document doc;
    doc.root = std::make_shared<stx::xml::element>(rootName);
    for (const auto& [key, value] : entries) {
        // The key itself is the element name, which is why the setters accept only names the file
        // can hold.
        auto element = std::make_shared<stx::xml::element>(key);
        element->attributes["type"] = TypeName(value.type);
        element->children.push_back(std::make_shared<stx::xml::text>(ValueText(value)));
        doc.root->children.push_back(element);
    }
    return stx::xml::write_document(doc);
}

local_saved_data::entry_map local_saved_data::read_text(std::string& text, const std::string& sourceName) {
    stx::xml::document doc;
    stx::xml::read_document(doc, sourceName, text);
    if (!doc.root || doc.root->value != rootName) {
        const uint32_t line = doc.root ? doc.root->line : 1, column = doc.root ? doc.root->column : 1;
        throw stx::parsing_exception(line, column, sourceName) << "expected root <local_saved_data>";
    }
    entry_map entries;
    for (const std::shared_ptr<stx::xml::node>& child : doc.root->children) {
        const auto* element = dynamic_cast<const stx::xml::element*>(child.get());
        entry read;
        // A later element of the same name replaces the earlier one: volume 0.5 followed by volume
        // 0.8 leaves 0.8. Children that are not elements are passed over.
        if (element && ReadEntry(*element, sourceName, read)) entries[element->value] = std::move(read);
    }
    return entries;
}
