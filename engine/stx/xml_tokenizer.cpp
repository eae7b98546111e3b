// The XML tokenizer's options and entity table.
#include "stx/xml_tokenizer.h"

namespace stx::xml {

namespace {

// Sets up the base tokenizer with fixed options for XML, then fills the table that maps entity
// names, written without '&' and ';', to one character each.
stx::tokenizer::options xml_options() {
    stx::tokenizer::options o;
    o.symbols = {"<?xml", "?>", "<!--", "<![CDATA[", "</", "/>"};
    o.skip_white_space = true;
    o.line_feed_tokens = false;
    o.booleans = false;
    o.words_begin_with_letter = false;
    o.negative_numbers = true;
    o.decimal_point = true;
    o.hex_numbers = true;
    return o;
}

} // namespace

// The table holds single chars, so nbsp is the one Latin-1 byte 0xA0, not the two-byte UTF-8 form.
tokenizer::tokenizer(const std::string& sourceName, std::string& text, uint32_t startOffset)
    : stx::tokenizer(xml_options(), sourceName, text, startOffset), entities{
                                                                        {"apos", '\''}, {"quot", '"'},
                                                                        {"amp", '&'},   {"lt", '<'},
                                                                        {"gt", '>'},    {"nbsp", '\xA0'}} {}

} // namespace stx::xml
