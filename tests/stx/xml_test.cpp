// The XML reader and writer: the document model, white space, entities, errors and round trips.
#include "stx/xml.h"

#include "stx/exceptions.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Tests the XML reader and writer singly and against each other. This helper parses a text into a
// document; it takes its argument by value because the reader empties the string it is given.
// Other helpers narrow the result to the root or to the text of a single child, or expect an
// exception with an exact message and position. The writer is checked first against fixed output
// and then by reading back what it wrote, which ties its escaping to the reader's handling of
// white space, entities and numbers.
stx::xml::document read(std::string text) {
    stx::xml::document doc;
    stx::xml::read_document(doc, "test.xml", text);
    return doc;
}

// The shared pointer keeps the element tree alive after the local document is gone. A missing root
// is recorded but does not stop the test, so null can come back.
std::shared_ptr<stx::xml::element> root_of(const std::string& text) {
    stx::xml::document doc = read(text);
    EXPECT_TRUE(doc.root);
    return doc.root;
}

// The text of the root's only child.
std::string content_of(const std::string& text) {
    const auto root = root_of(text);
    // Any other shape gives a marker text, so the caller's comparison fails instead of reading a
    // child that is not there.
    if (!root || root->children.size() != 1) return "<no single child>";
    return root->children.front()->value;
}

TEST(XmlRead, ElementWithAttributesRoundTrips) {
    const auto doc = read("<a x=\"1\" y=\"2\"/>");
    ASSERT_TRUE(doc.root);
    EXPECT_EQ(doc.root->value, "a");
    EXPECT_EQ(doc.root->attributes, (std::map<std::string, std::string>{{"x", "1"}, {"y", "2"}}));
    EXPECT_TRUE(doc.root->children.empty());
    // Attributes live in a map, so they are written in the order of their names, whatever their
    // order in the source.
    EXPECT_EQ(stx::xml::write_document(doc), "<a x=\"1\" y=\"2\"/>\n");
}

TEST(XmlRead, TextContentIsNormalised) {
    struct Row {
        const char* content;
        const char* text;
    };
    // A run of white space becomes one blank and is dropped at both ends of the content. It is
    // also dropped before an entity, so x &amp; y loses its first blank, while the character right
    // behind an entity is kept as it stands, as the line feed in the last case shows. A hex
    // reference is written with 0x after the hash, and nbsp gives the single byte A0.
    const Row cases[] = {
        {"  hello   big\n world ", "hello big world"},
        {"x &amp; y", "x& y"},
        {"&#65;&#0x42;", "AB"},
        {"a&lt;b&gt;c&quot;&apos;&nbsp;", "a<b>c\"'\xA0"},
        {"Gr\xC3\xB6\xC3\x9F"
         "e",
         "Gr\xC3\xB6\xC3\x9F"
         "e"},
        {"1.5 -2 0x1F", "1.5 -2 0x1F"},
        {"a,b ; c", "a,b ; c"},
        {"x&amp;\ny", "x&\ny"},
    };
    for (const Row& row : cases)
        EXPECT_EQ(content_of(std::string("<a>") + row.content + "</a>"), row.text) << row.content;
}

TEST(XmlRead, AttributeValuesKeepTheirBytesAndDecodeEntities) {
    struct Row {
        const char* value;
        const char* decoded;
    };
    // Unlike text content, a value keeps its blanks as they are, leading and trailing ones too,
    // and a bare < is accepted. Only entities are changed.
    const Row cases[] = {{"a<b", "a<b"},
                         {"Tom &amp; Jerry", "Tom & Jerry"},
                         {"&quot;hi&quot;", "\"hi\""},
                         {"  spaced  out ", "  spaced  out "},
                         {"&#9;tab", "\ttab"},
                         {"", ""}};
    for (const Row& row : cases) {
        const auto root = root_of(std::string("<a v=\"") + row.value + "\"/>");
        ASSERT_TRUE(root);
        EXPECT_EQ(root->attributes["v"], row.decoded) << row.value;
    }
    stx::xml::document doc = read("<a v=\"a<b\" w=\"Tom &amp; Jerry\" q=\"&quot;hi&quot;\"/>");
    // The writer is stricter than the reader: the bare < comes out as an entity, and the
    // attributes are sorted by name.
    EXPECT_EQ(stx::xml::write_document(doc),
              "<a q=\"&quot;hi&quot;\" v=\"a&lt;b\" w=\"Tom &amp; Jerry\"/>\n");
}

TEST(XmlRead, DuplicateAttributeKeepsTheLastValue) {
    // A repeated name is no error; the later value replaces the earlier one.
    EXPECT_EQ(root_of("<a x=\"1\" x=\"2\"/>")->attributes["x"], "2");
}

TEST(XmlRead, DeclarationCommentsAndByteOrderMark) {
    const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<!-- note -->\n<r><b/></r>";
    // The same text runs with and without a byte order mark, and the results must not differ: the
    // mark leaves no trace in the nodes or the output.
    for (const std::string& text : {body, "\xEF\xBB\xBF" + body}) {
        stx::xml::document doc = read(text);
        EXPECT_EQ(doc.version, "1.0");
        EXPECT_EQ(doc.encoding, "UTF-8");
        // The declaration fills version and encoding and makes no node, which leaves the comment
        // and the element.
        ASSERT_EQ(doc.nodes.size(), 2u);
        EXPECT_TRUE(std::dynamic_pointer_cast<stx::xml::comment>(doc.nodes.front()));
        EXPECT_EQ(doc.nodes.front()->value, " note ");
        // The root is not a copy but the same object that stands in the node list.
        EXPECT_EQ(doc.root, doc.nodes.back());
        EXPECT_EQ(stx::xml::write_document(doc),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<!-- note -->\n<r>\n\t<b/>\n</r>\n");
    }
    // A second declaration overrides the first one's version.
    EXPECT_EQ(read("<?xml version=\"1\" ?><?xml version=\"2\" ?><r/>").version, "2");
    // A document without an element is accepted and has a null root, which callers must check for.
    EXPECT_FALSE(read("<!-- only -->").root);
}

TEST(XmlRead, NodesKnowWhereTheyBegan) {
    const auto root = root_of("<r>\n  <child/> text\n<![CDATA[ <raw> & ]]><!--c--></r>");
    // The line feed and blanks before the first child make no text node, so there are four
    // children and not five.
    ASSERT_EQ(root->children.size(), 4u);
    auto it = root->children.begin();
    EXPECT_EQ((*it)->line, 2u);
    EXPECT_EQ((*it)->column, 3u);
    ++it;
    EXPECT_EQ((*it)->value, "text");
    // Text begins at its first word: the child tag covers columns 3 to 10 and the blank after it
    // is column 11.
    EXPECT_EQ((*it)->column, 12u);
    ++it;
    EXPECT_TRUE(std::dynamic_pointer_cast<stx::xml::cdata>(*it));
    // CDATA content skips normalising and entity decoding, so its blanks, brackets and ampersand
    // stay as written.
    EXPECT_EQ((*it)->value, " <raw> & ");
    EXPECT_EQ((*it)->line, 3u);
    EXPECT_EQ((*it)->column, 1u);
    ++it;
    EXPECT_TRUE(std::dynamic_pointer_cast<stx::xml::comment>(*it));
    EXPECT_EQ(root->line, 1u);
    EXPECT_EQ(root->column, 1u);
}

TEST(XmlRead, NamesAreLettersDigitsAndUnderscores) {
    EXPECT_EQ(root_of("<local_saved_data/>")->value, "local_saved_data");
    // The reader lets a name begin with a digit, while is_writable_name further down refuses the
    // same name.
    EXPECT_EQ(root_of("<a1><2b/></a1>")->children.front()->value, "2b");
}

// A text that must fail, with the message and the position, counted from 1, that the exception has
// to carry. The strings own their characters because one case is built at run time.
struct ErrorCase {
    std::string text;
    std::string message;
    uint32_t line;
    uint32_t column;
};

// Reads each text and compares the exception with its case. A text that parses is recorded as a
// failure and the loop goes on, so one run shows every mismatch.
void expect_errors(const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& row : cases) {
        try {
            read(row.text);
            ADD_FAILURE() << "no error for " << row.text;
        } catch (const stx::parsing_exception& e) {
            EXPECT_EQ(e.message(), row.message) << row.text;
            EXPECT_EQ(e.line, row.line) << row.text;
            EXPECT_EQ(e.column, row.column) << row.text;
            EXPECT_EQ(e.source, "test.xml");
        }
    }
}

TEST(XmlRead, EveryErrorMessage) {
    // Messages are matched letter for letter, so rewording one in the reader means changing it
    // here. The position is usually that of the token that did not fit: in <a><b/></c> the wrong
    // name stands in column 10. An unclosed comment or CDATA section is reported just behind its
    // opening mark, and a line break inside an attribute value at the break itself.
    expect_errors({
        {"text", "unexpected token", 1, 1},
        {"<?xml standalone=\"yes\" ?>", "unexpected token", 1, 7},
        {"<?xml version=\"1\"", "unexpected token", 1, 18},
        {"<a x=\"1\" ?>", "unexpected token", 1, 10},
        {"<a/>\n</a>", "unexpected token", 2, 1},
        {"<a><?xml version=\"1\" ?></a>", "unexpected \"<?xml\"", 1, 4},
        {"<a x 1/>", "expected symbol of =", 1, 6},
        {"<a x=1/>", "expected symbol of \"", 1, 6},
        {"<?xml version 1 ?>", "expected symbol of =", 1, 15},
        {"<a>&amp</a>", "expected symbol of ;", 1, 8},
        {"<a></a", "expected symbol of >", 1, 7},
        {"< a/>", "expected alpha numeric token", 1, 2},
        {"<a><-b/></a>", "expected alpha numeric token", 1, 5},
        {"<a><b/></c>", "expected alpha numeric token of a", 1, 10},
        {"<a>x &", "unexpected end of file", 1, 6},
        {"<a>&#x41;</a>", "expected integer", 1, 6},
        {"<a>&#1.5;</a>", "expected integer", 1, 6},
        {"<a>&#99999999999;</a>", "expected signed 32 number", 1, 6},
        {"<a>&#0x80000000;</a>", "expected signed 32 number", 1, 6},
        {"<a>&#256;</a>", "UTF unsuppored", 1, 6},
        {"<a>&#-1;</a>", "UTF unsuppored", 1, 6},
        {"<a>&foo;</a>", "unknown entity code", 1, 5},
        {"<a>& amp;</a>", "expected entity code", 1, 5},
        {"<a>&;</a>", "expected entity code", 1, 5},
        {"<a><!-- open", "unexpected end of file in comment", 1, 8},
        {"<a><![CDATA[ open ]]", "unexpected end of file in comment", 1, 13},
        {"<a x=\"one\ntwo\"/>", "unexpected end of line", 1, 10},
        {"<a x=\"&bad;\"/>", "unknown entity code", 1, 8},
        {"<a-b/>", "unexpected token", 1, 3},
        {"<a:b/>", "unexpected token", 1, 3},
        {"<a>-0xZ</a>", "unexpected end of file expected hex digits", 1, 4},
        {"<a>&#0xZ;</a>", "unexpected end of file expected hex digits", 1, 6},
    });
}

TEST(XmlRead, EndOfTextInsideAnElementOrValue) {
    // Inside content the message names the innermost open element, b and not a, and the position
    // is the end of the text. A text that ends within a tag gets the ordinary token errors
    // instead.
    expect_errors({
        {"<a>text", "unexpected end of file inside element a", 1, 8},
        {"<a><b>\n", "unexpected end of file inside element b", 2, 1},
        {"<a x=\"open", "unexpected end of file inside attribute value", 1, 11},
        {"<a", "unexpected token", 1, 3},
        {"<a x", "expected symbol of =", 1, 5},
    });
}

// Tags spread over lines, runs of every kind of blank, entities between words and blanks inside an
// end tag: the values, and the lines and columns of what follows them.
TEST(XmlRead, TagsAndTextAcrossLinesAndBlankRuns) {
    const auto root = root_of(
        "<r\n x=\"1\"\n\ty = \"a&amp;b\"\n>\n <c\n/>one \t\v\f\r two&lt;  three &gt;\n\tfour</r \n >");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->attributes, (std::map<std::string, std::string>{{"x", "1"}, {"y", "a&b"}}));
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_EQ(root->children.front()->value, "c");
    EXPECT_EQ(root->children.front()->line, 5u);
    EXPECT_EQ(root->children.front()->column, 2u);
    // The mixed run after the first word shrinks to one blank, and the blank before each entity
    // goes. Behind an entity the first white space character survives and the rest of the run
    // becomes one blank, hence two blanks before three, and a line feed and a blank before four.
    EXPECT_EQ(root->children.back()->value, "one two<  three>\n four");
    EXPECT_EQ(root->children.back()->line, 6u);
    EXPECT_EQ(root->children.back()->column, 3u);
    // Hex digits end at the g, and the rest joins on without a blank, so the text comes back as
    // written.
    EXPECT_EQ(content_of("<a>-0x1F and -0x2g</a>"), "-0x1F and -0x2g");
    // The tokenizer's own number error comes through in the middle of text, at the minus sign in
    // column 12.
    expect_errors({{"<a>ok then -0xZ</a>", "unexpected end of file expected hex digits", 1, 12}});
}

TEST(XmlRead, NestingIsLimited) {
    std::string deepest;
    // Exactly as many nested elements as allowed, which must still parse.
    for (uint32_t i = 0; i < stx::xml::max_element_depth; ++i)
        deepest += "<e>";
    for (uint32_t i = 0; i < stx::xml::max_element_depth; ++i)
        deepest += "</e>";
    EXPECT_NO_THROW(read(deepest));
    std::string tooDeep;
    for (int i = 0; i < 100000; ++i)
        tooDeep += "<e>\n";
    expect_errors({{tooDeep, "elements nested too deeply", 257, 1}});
}

TEST(XmlRead, TheTextIsTakenOver) {
    std::string text = "<a/>";
    stx::xml::document doc;
    stx::xml::read_document(doc, "x", text);
    EXPECT_TRUE(text.empty());
}

TEST(XmlWrite, DocumentMadeInMemory) {
    stx::xml::document doc;
    doc.version = "1.0";
    // Only the root is set and the node list stays empty; the writer still has to write the
    // element.
    doc.root = std::make_shared<stx::xml::element>("r");
    EXPECT_EQ(stx::xml::write_document(doc), "<?xml version=\"1.0\" ?>\n<r/>\n");

    auto child = std::make_shared<stx::xml::element>("item");
    child->attributes["name"] = "a\"b";
    child->children.push_back(std::make_shared<stx::xml::text>("x < y & z"));
    doc.root->children.push_back(child);
    doc.root->children.push_back(std::make_shared<stx::xml::text>("loose"));
    doc.root->children.push_back(std::make_shared<stx::xml::comment>("as <is>"));
    auto raw = std::make_shared<stx::xml::element>("raw");
    // CDATA as an only child is written as escaped text on the element's line, while the two
    // sections in pair below keep their CDATA form on lines of their own.
    raw->children.push_back(std::make_shared<stx::xml::cdata>("<&>"));
    doc.root->children.push_back(raw);
    auto pair = std::make_shared<stx::xml::element>("pair");
    pair->children.push_back(std::make_shared<stx::xml::cdata>("one"));
    pair->children.push_back(std::make_shared<stx::xml::cdata>("two"));
    doc.root->children.push_back(pair);
    // With the version cleared and an encoding set, the declaration carries just the encoding.
    doc.version.clear();
    doc.encoding = "UTF-8";
    // The blank before an entity is written as &#32;, because the reader would drop a plain one
    // there. Comment text is written without escaping.
    EXPECT_EQ(stx::xml::write_document(doc), "<?xml encoding=\"UTF-8\" ?>\n"
                                             "<r>\n"
                                             "\t<item name=\"a&quot;b\">x&#32;&lt; y&#32;&amp; z</item>\n"
                                             "\tloose\n"
                                             "\t<!--as <is>-->\n"
                                             "\t<raw>&lt;&amp;&gt;</raw>\n"
                                             "\t<pair>\n"
                                             "\t\t<![CDATA[one]]>\n"
                                             "\t\t<![CDATA[two]]>\n"
                                             "\t</pair>\n"
                                             "</r>\n");
}

TEST(XmlWrite, EscapeLeavesTheApostrophe) {
    // Attribute values are written between double quotes, so an apostrophe cannot end one and
    // stays as it is.
    EXPECT_EQ(stx::xml::escape("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;'&amp;'&lt;/a&gt;");
}

TEST(XmlWrite, EscapesWhatTheReaderWouldChange) {
    struct Row {
        const char* text;
        const char* attribute;
        const char* content;
    };
    // Line breaks and tabs become numeric references in both forms, since the reader rejects a
    // line feed in a value and collapses white space in text. In text a blank is also written as a
    // reference at either end, before an entity and before another blank. The x in 0x becomes
    // &#120; when no hex digit follows, or the reader would fail on a broken hex number; 0x1F
    // needs no such help.
    const Row cases[] = {
        {"plain words here", "plain words here", "plain words here"},
        {"line\nfeed\r\ttab", "line&#10;feed&#13;&#9;tab", "line&#10;feed&#13;&#9;tab"},
        {" two  blanks ", " two  blanks ", "&#32;two&#32; blanks&#32;"},
        {"x < y & z", "x &lt; y &amp; z", "x&#32;&lt; y&#32;&amp; z"},
        {"\"q\" 'a'", "&quot;q&quot; 'a'", "&quot;q&quot; 'a'"},
        {"-0xZ 0x1F 10x", "-0&#120;Z 0x1F 10&#120;", "-0&#120;Z 0x1F 10&#120;"},
        {"Gr\xC3\xB6\xC3\x9F"
         "e",
         "Gr\xC3\xB6\xC3\x9F"
         "e",
         "Gr\xC3\xB6\xC3\x9F"
         "e"},
    };
    for (const Row& row : cases) {
        EXPECT_EQ(stx::xml::escape_attribute(row.text), row.attribute) << row.text;
        EXPECT_EQ(stx::xml::escape_text(row.text), row.content) << row.text;
    }
}

// Text and attribute values of random bytes drawn from what the reader treats specially (white space,
// markup, entities, numbers, UTF-8) are written and read back byte for byte.
TEST(XmlRoundTrip, EveryTextAndAttributeValueReadsBackUnchanged) {
    // A lone A0 byte, a zero and a control character are included, so the trip must also hold for
    // bytes that is_writable_text refuses. The zero needs the counted constructor to be more than
    // an empty string.
    const std::string pieces[] = {" ",
                                  "  ",
                                  "\n",
                                  "\r",
                                  "\t",
                                  "\v",
                                  "&",
                                  "<",
                                  ">",
                                  "\"",
                                  "'",
                                  "0x",
                                  "-",
                                  "0",
                                  "x",
                                  "1.5",
                                  "word",
                                  ";",
                                  "\xC3\xB6",
                                  "\xE2\x82\xAC",
                                  "?>",
                                  "]]>",
                                  "/>",
                                  "#",
                                  "&amp;",
                                  "\xA0",
                                  std::string(1, '\0'),
                                  "\x01"};
    // The standard fixes this generator's output for a given seed, and the plain remainder avoids
    // distributions that differ between libraries, so a failing round can be repeated.
    std::mt19937 random(1107);
    for (int round = 0; round < 2000; ++round) {
        std::string value;
        // One to ten pieces, so the value is not empty and there is a text child to read back.
        const int length = 1 + static_cast<int>(random() % 10);
        for (int k = 0; k < length; ++k)
            value += pieces[random() % std::size(pieces)];
        stx::xml::document doc;
        doc.root = std::make_shared<stx::xml::element>("r");
        doc.root->attributes["v"] = value;
        doc.root->children.push_back(std::make_shared<stx::xml::text>(value));
        const std::string written = stx::xml::write_document(doc);
        const stx::xml::document back = read(written);
        ASSERT_TRUE(back.root) << written;
        // The lookup uses at because the document is const, and a missing attribute then throws
        // instead of comparing as empty.
        EXPECT_EQ(back.root->attributes.at("v"), value) << written;
        // More than one child would mean that the reader split the text or took part of it for
        // markup.
        ASSERT_EQ(back.root->children.size(), 1u) << written;
        EXPECT_EQ(back.root->children.front()->value, value) << written;
    }
}

TEST(XmlWrite, WritableNamesAndTexts) {
    for (const char* name : {"a", "_x", "Key_2", "local_saved_data"})
        EXPECT_TRUE(stx::xml::is_writable_name(name)) << name;
    // A name has to begin with a letter or underscore and go on with letters, digits and
    // underscores, in ASCII. Hyphens, colons and dots are refused, which matches the names the
    // reader can take in.
    for (const char* name : {"", "2b", "a b", "a-b", "a:b", "a.b", "\xC3\xA4"})
        EXPECT_FALSE(stx::xml::is_writable_name(name)) << name;
    // Tab, line feed and carriage return are the control characters accepted here, next to
    // sequences of two, three and four bytes.
    const std::string writable[] = {"", "tab\tline\ncr\r", "\xC3\xB6\xE2\x82\xAC\xF0\x9F\x98\x80",
                                    "\xEF\xBF\xBD"};
    for (const std::string& text : writable)
        EXPECT_TRUE(stx::xml::is_writable_text(text)) << text;
    // Refused are other control characters, a cut-off sequence, a stray continuation byte and
    // overlong forms. So are well-formed patterns for values XML does not allow: the surrogate
    // D800, FFFF, and 110000, which lies just past the last code point.
    for (const std::string& text :
         {std::string(1, '\0'), std::string("\x0B"), std::string("\x1F"), std::string("\xC3"),
          std::string("\xC0\x80"), std::string("\xE0\x80\x80"), std::string("\xED\xA0\x80"),
          std::string("\xEF\xBF\xBF"), std::string("\xF4\x90\x80\x80"), std::string("\x80")})
        EXPECT_FALSE(stx::xml::is_writable_text(text)) << text;
}

TEST(XmlRoundTrip, WrittenDocumentsReadBackTheSame) {
    // Already laid out as the writer does it, with tab indents, sorted attributes and short text
    // on its element's line, so the first writing must reproduce it exactly.
    const std::string text = "<?xml version=\"1.0\" ?>\n"
                             "<!--head-->\n"
                             "<data count=\"3\" note=\"a &amp; b &lt;c&gt;\">\n"
                             "\t<entry key=\"one\">first value</entry>\n"
                             "\t<entry key=\"two\"/>\n"
                             "\t<group>\n"
                             "\t\t<entry key=\"three\">x&amp;y</entry>\n"
                             "\t</group>\n"
                             "</data>\n";
    stx::xml::document doc = read(text);
    const std::string written = stx::xml::write_document(doc);
    EXPECT_EQ(written, text);
    // Reading and writing once more shows that the output is stable and does not gain blanks or
    // escapes each time.
    EXPECT_EQ(stx::xml::write_document(read(written)), written);
}

} // namespace
