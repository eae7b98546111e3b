// A small XML document model: elements with attributes, text, CDATA sections and comments.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <string>

namespace stx::xml {

class node {
public:
    node() = default;
    explicit node(std::string value) : value(std::move(value)) {}
    virtual ~node() = default;
    // Writes the node and its subtree on lines of their own, indented by depth tabs.
    virtual void write(uint32_t depth, std::ostream& out) const = 0;

    std::string value; // an element's name, or the text of the other kinds
    uint32_t line = 0; // where the node began in the text it was read from; 0 when made in memory
    uint32_t column = 0;
};

class element : public node {
public:
    explicit element(std::string name) : node(std::move(name)) {}
    void write(uint32_t depth, std::ostream& out) const override;

    std::map<std::string, std::string> attributes;
    std::list<std::shared_ptr<node>> children;
};

// Character data, held decoded.
class text : public node {
public:
    explicit text(std::string content) : node(std::move(content)) {}
    void write(uint32_t depth, std::ostream& out) const override;
};

// A CDATA section's contents as they stood.
class cdata : public text {
public:
    using text::text;
    void write(uint32_t depth, std::ostream& out) const override;
};

// A comment's contents as they stood.
class comment : public node {
public:
    explicit comment(std::string content) : node(std::move(content)) {}
    void write(uint32_t depth, std::ostream& out) const override;
};

class document {
public:
    document() = default;

    std::string version;
    std::string encoding;
    std::shared_ptr<element> root;          // the first top-level element; null when none
    std::list<std::shared_ptr<node>> nodes; // top-level comments and elements in order
};

// Parses text (taken over: the caller's string is left empty) into doc. Errors throw
// stx::parsing_exception at the offending token; doc is then partly filled and should be dropped.
void read_document(document& doc, const std::string& sourceName, std::string& text);
std::string write_document(const document& doc);

// '&', '"', '<' and '>' as entities; every other byte as it is.
std::string escape(const std::string& text);
// What the writer puts between an attribute's double quotes: escape(), plus control bytes (tab, line
// feed and carriage return among them) as character references, since a raw line feed ends the value
// for the reader. Every byte string reads back unchanged.
std::string escape_attribute(const std::string& value);
// What the writer puts as element text: escape_attribute(), plus the blanks that the reader's
// white-space folding would drop or merge as character references. Every byte string reads back
// unchanged; ordinary text (single blanks between words) is written as it is.
std::string escape_text(const std::string& text);

// A name that the reader reads back as one word and that XML accepts: an ASCII letter or '_', then
// ASCII letters, digits and '_'.
bool is_writable_name(const std::string& name);
// Text that XML can carry: well-formed UTF-8 of XML characters, so no control character other than
// tab, line feed and carriage return.
bool is_writable_text(const std::string& text);

// Elements nest at most this deep when read, so a corrupt file cannot exhaust the stack.
inline constexpr uint32_t max_element_depth = 256;

} // namespace stx::xml
