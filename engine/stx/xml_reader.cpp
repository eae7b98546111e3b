// Reading XML text into the document model, on the XML tokenizer; the common well-formed cases are
// scanned straight over the bytes and the tokenizer moved past them.
#include "stx/xml.h"

#include "stx/ascii_class.h"
#include "stx/number_text.h"
#include "stx/xml_scan.h"
#include "stx/xml_tokenizer.h"

#include <string_view>

namespace stx::xml {

namespace {

using token_kind = stx::tokenizer::token_kind;

uint32_t start_offset(const std::string& text) {
    return text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
}

class document_reader {
public:
    document_reader(const std::string& sourceName, std::string& text)
        : t_(sourceName, text, start_offset(text)), entities_(t_.entities.begin(), t_.entities.end()) {}

    void read(document& doc) {
        while (t_.kind() != token_kind::end_of_text) {
            if (t_.token_is("<?xml"))
                read_declaration(doc);
            else if (t_.token_is("<!--"))
                doc.nodes.push_back(read_comment<comment>("-->"));
            else if (is_symbol('<'))
                doc.nodes.push_back(read_element(1));
            else
                throw t_.error_here() << "unexpected token";
        }
        for (const std::shared_ptr<node>& top : doc.nodes) {
            if (auto found = std::dynamic_pointer_cast<element>(top)) {
                doc.root = found;
                break;
            }
        }
    }

private:
    bool is_symbol(char c) const { return t_.kind() == token_kind::symbol && t_.token_is_char(c); }

    void expect_symbol(char c) {
        if (!is_symbol(c)) throw t_.error_here() << "expected symbol of " << c;
    }

    uint32_t offset_of(const char* at) const { return static_cast<uint32_t>(at - t_.text_begin()); }

    static void mark(node& made, uint32_t line, uint32_t column) {
        made.line = line;
        made.column = column;
    }

    void read_declaration(document& doc) {
        t_.next();
        while (!t_.token_is("?>")) {
            const bool version = t_.kind() == token_kind::word && t_.token_is("version");
            const bool encoding = t_.kind() == token_kind::word && t_.token_is("encoding");
            if (!version && !encoding) throw t_.error_here() << "unexpected token";
            t_.next();
            expect_symbol('=');
            t_.next();
            expect_symbol('"');
            (version ? doc.version : doc.encoding) = read_attribute_value();
        }
        t_.next();
    }

    // Moves the tokenizer onto the token [at, at + length), counting the line feeds passed.
    void move_onto(const char* at, uint32_t length) { t_.move_to(offset_of(at), length); }

    // Reads the token after the scanned bytes that end at at, as next() would. The markup that follows
    // most scans, '<' before a name or '&' (no longer symbol begins so), is taken straight from the
    // bytes; the previous end it leaves is not the one next() leaves, but the reader asks for that
    // only at text tokens.
    void read_token_after(const char* at) {
        const char* markup = at;
        while (markup < t_.text_end() && ascii::is_space(*markup))
            ++markup;
        const bool taken = markup < t_.text_end() &&
                           (*markup == '&' ||
                            (*markup == '<' && markup + 1 < t_.text_end() && ascii::is_word_char(markup[1])));
        if (taken) {
            move_onto(markup, 1);
            return;
        }
        move_onto(at, 0);
        t_.next();
    }

    std::shared_ptr<element> read_element(uint32_t depth) {
        const uint32_t line = t_.line(), column = t_.column();
        if (depth > max_element_depth) throw t_.error_here() << "elements nested too deeply";
        std::shared_ptr<element> scanned;
        if (const char* close = scan::start_tag(t_.token_end(), t_.text_end(), entities_, scanned)) {
            mark(*scanned, line, column);
            const bool empty = *close == '/';
            read_token_after(close + (empty ? 2 : 1));
            if (!empty) read_content(*scanned, depth);
            return scanned;
        }
        t_.settings().skip_white_space = false;
        t_.next();
        t_.settings().skip_white_space = true;
        if (t_.kind() != token_kind::word) throw t_.error_here() << "expected alpha numeric token";
        auto made = std::make_shared<element>(t_.token_text());
        mark(*made, line, column);
        t_.next();
        while (t_.kind() == token_kind::word) {
            const std::string name = t_.token_text();
            t_.next();
            expect_symbol('=');
            t_.next();
            expect_symbol('"');
            made->attributes[name] = read_attribute_value();
        }
        if (t_.token_is("/>")) {
            t_.next();
            return made;
        }
        if (!is_symbol('>')) throw t_.error_here() << "unexpected token";
        t_.next();
        read_content(*made, depth);
        return made;
    }

    void read_content(element& parent, uint32_t depth) {
        std::string pending;
        uint32_t pendingLine = 0, pendingColumn = 0;
        auto note_start = [&] {
            if (!pending.empty()) return;
            pendingLine = t_.line();
            pendingColumn = t_.column();
        };
        auto add_pending = [&] {
            if (pending.empty()) return;
            auto made = std::make_shared<text>(std::move(pending));
            mark(*made, pendingLine, pendingColumn);
            parent.children.push_back(std::move(made));
            pending.clear();
        };
        for (;;) {
            if (t_.kind() == token_kind::end_of_text)
                throw t_.error_here() << "unexpected end of file inside element " << parent.value;
            // Only symbols can read as markup; the common ones first.
            const std::string_view token =
                t_.kind() == token_kind::symbol ? t_.token_view() : std::string_view();
            if (token == "<") {
                add_pending();
                parent.children.push_back(read_element(depth + 1));
            } else if (token == "</") {
                add_pending();
                read_end_tag(parent);
                return;
            } else if (token == "&") {
                note_start();
                pending += read_entity();
            } else if (token == "<!--") {
                add_pending();
                parent.children.push_back(read_comment<comment>("-->"));
            } else if (token == "<![CDATA[") {
                add_pending();
                parent.children.push_back(read_comment<cdata>("]]>"));
            } else if (token == "<?xml") {
                throw t_.error_here() << "unexpected \"<?xml\"";
            } else {
                note_start();
                if (!pending.empty() && t_.token_begin() != t_.previous_end()) pending += ' ';
                pending += t_.token_view();
                read_text_after_token(pending);
            }
        }
    }

    // At "</"; leaves the tokenizer on the token after the closing '>'.
    void read_end_tag(const element& parent) {
        if (const char* close = scan::end_tag(t_.token_end(), t_.text_end(), parent.value)) {
            read_token_after(close + 1);
            return;
        }
        t_.next();
        if (t_.kind() != token_kind::word || t_.token_view() != parent.value)
            throw t_.error_here() << "expected alpha numeric token of " << parent.value;
        t_.next();
        expect_symbol('>');
        t_.next();
    }

    // The text tokens after the current one up to the next markup, added to pending (which holds the
    // current token), then the markup token read. A line feed token counts its line only when the
    // tokenizer passes it, so the text after one is read token by token.
    void read_text_after_token(std::string& pending) {
        if (t_.kind() == token_kind::line_feed) {
            t_.next();
            return;
        }
        const char* textEnd = scan::text_run(t_.token_end(), t_.text_end(), pending);
        if (!textEnd) {
            t_.next();
            return;
        }
        read_token_after(textEnd);
    }

    // At the opening double quote; leaves the tokenizer on the token after the closing one.
    std::string read_attribute_value() {
        std::string value;
        for (;;) {
            const std::string_view rest(t_.token_end(),
                                        static_cast<std::size_t>(t_.text_end() - t_.token_end()));
            const std::size_t stop = rest.find_first_of("&\"\n");
            value.append(rest.substr(0, stop));
            if (stop == std::string_view::npos) {
                t_.move_to(offset_of(t_.text_end()), 0);
                throw t_.error_here() << "unexpected end of file inside attribute value";
            }
            t_.move_to(offset_of(rest.data() + stop), 1);
            if (rest[stop] == '\n') throw t_.error_here() << "unexpected end of line";
            if (rest[stop] == '"') {
                t_.next();
                return value;
            }
            const char* afterEntity = nullptr;
            value += read_entity(&afterEntity);
            // Copying goes on right behind the entity's ';', whatever token the entity reader took.
            t_.move_to(offset_of(afterEntity), 0);
        }
    }

    // At the ampersand. Reads the entity and then one token without skipping white space.
    char read_entity(const char** afterSemicolon = nullptr) {
        if (t_.token_end() == t_.text_end()) throw t_.error_here() << "unexpected end of file";
        stx::tokenizer::options& settings = t_.settings();
        char scanned = 0;
        if (const char* semicolon = scan::named_entity(t_.token_end(), t_.text_end(), entities_, scanned)) {
            move_onto(semicolon, 1);
            if (afterSemicolon) *afterSemicolon = semicolon + 1;
            settings.skip_white_space = false;
            settings.words_begin_with_letter = true;
            t_.next();
            settings.skip_white_space = true;
            settings.words_begin_with_letter = false;
            return scanned;
        }
        settings.skip_white_space = false;
        settings.words_begin_with_letter = true;
        t_.next();
        char character = 0;
        if (is_symbol('#')) {
            t_.next();
            character = read_character_number();
        } else if (t_.kind() == token_kind::word) {
            const auto found = t_.entities.find(t_.token_text());
            if (found == t_.entities.end()) throw t_.error_here() << "unknown entity code";
            character = found->second;
        } else {
            throw t_.error_here() << "expected entity code";
        }
        t_.next();
        expect_symbol(';');
        if (afterSemicolon) *afterSemicolon = t_.token_end();
        t_.next();
        settings.skip_white_space = true;
        settings.words_begin_with_letter = false;
        return character;
    }

    char read_character_number() {
        std::string digits = t_.token_text();
        int base = 10;
        if (t_.kind() == token_kind::hex_number) {
            // "0x" follows the optional sign.
            const std::size_t x = digits.find('x');
            digits.erase(x - 1, 2);
            base = 16;
        } else if (t_.kind() != token_kind::integer_number) {
            throw t_.error_here() << "expected integer";
        }
        int32_t value = 0;
        try {
            value = string_to_int(digits, base);
        } catch (const cast_exception&) {
            throw t_.error_here() << "expected signed 32 number";
        }
        if (value < 0 || value > 255) throw t_.error_here() << "UTF unsuppored";
        return static_cast<char>(static_cast<unsigned char>(value));
    }

    // At the opening symbol of a comment or CDATA section.
    template <class N> std::shared_ptr<N> read_comment(const char* closing) {
        const uint32_t line = t_.line(), column = t_.column();
        const char* contentBegin = t_.token_end();
        if (!t_.skip_past(closing)) throw t_.error_here() << "unexpected end of file in comment";
        auto made = std::make_shared<N>(std::string(contentBegin, t_.token_begin()));
        mark(*made, line, column);
        t_.next();
        return made;
    }

    xml::tokenizer t_;
    // The tokenizer's entity table for the scans.
    const scan::entity_table entities_;
};

} // namespace

void read_document(document& doc, const std::string& sourceName, std::string& text) {
    document_reader reader(sourceName, text);
    reader.read(doc);
}

} // namespace stx::xml
