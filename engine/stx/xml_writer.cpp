// Writing XML nodes and documents as tab-indented text, one node per line.
#include "stx/xml.h"

#include <sstream>

namespace stx::xml {

namespace {

// Turns a node tree into text by recursion. The document function emits the declaration and starts
// the top-level nodes at depth 0; an element then writes its children one level deeper, each node
// ending its own line. Output goes straight to the stream.
void indent(uint32_t depth, std::ostream& out) {
    for (uint32_t i = 0; i < depth; ++i)
        out << '\t';
}

} // namespace

void element::write(uint32_t depth, std::ostream& out) const {
    indent(depth, out);
    out << '<' << value;
    for (const auto& [name, attributeValue] : attributes)
        out << ' ' << name << "=\"" << escape_attribute(attributeValue) << '"';
    if (children.empty()) {
        out << "/>\n";
        return;
    }
    // A lone text child stays on the line of its tags, so that no tab or line break is added to
    // its content.
    if (children.size() == 1) {
        if (const auto* only = dynamic_cast<const text*>(children.front().get())) {
            out << '>' << escape_text(only->value) << "</" << value << ">\n";
            return;
        }
    }
    out << ">\n";
    for (const std::shared_ptr<node>& child : children)
        child->write(depth + 1, out);
    indent(depth, out);
    out << "</" << value << ">\n";
}

void text::write(uint32_t depth, std::ostream& out) const {
    indent(depth, out);
    out << escape_text(value) << '\n';
}

// The value goes out unescaped, because entity references are not recognised inside a CDATA
// section.
void cdata::write(uint32_t depth, std::ostream& out) const {
    indent(depth, out);
    out << "<![CDATA[" << value << "]]>\n";
}

void comment::write(uint32_t depth, std::ostream& out) const {
    indent(depth, out);
    out << "<!--" << value << "-->\n";
}

std::string write_document(const document& doc) {
    std::ostringstream out;
    if (!doc.version.empty() || !doc.encoding.empty()) {
        out << "<?xml";
        if (!doc.version.empty()) out << " version=\"" << doc.version << '"';
        if (!doc.encoding.empty()) out << " encoding=\"" << doc.encoding << '"';
        out << " ?>\n";
    }
    // The root may also be in the node list, compared by pointer. If it is listed, it is written
    // at its place there; if not, it goes first.
    bool rootListed = false;
    for (const std::shared_ptr<node>& listed : doc.nodes)
        rootListed = rootListed || listed == doc.root;
    if (doc.root && !rootListed) doc.root->write(0, out);
    for (const std::shared_ptr<node>& listed : doc.nodes)
        listed->write(0, out);
    return out.str();
}

} // namespace stx::xml
