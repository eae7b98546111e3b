// The XML reader's scans of well-formed markup.
#include "stx/xml_scan.h"

#include "stx/ascii_class.h"

#include <cstring>

namespace stx::xml::scan {

namespace {

using ascii::is_alpha;
using ascii::is_space;
using ascii::is_word_char;

const char* skip_blanks(const char* at, const char* end) {
    while (at < end && is_space(*at))
        ++at;
    return at;
}

const char* skip_word(const char* at, const char* end) {
    while (at < end && is_word_char(*at))
        ++at;
    return at;
}

// A byte loop: the names compared are a few bytes long, shorter than a call to memcmp.
bool same_short_text(std::string_view a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// After the opening '"'; returns the closing one with value holding the decoded text.
const char* attribute_value(const char* at, const char* end, const entity_table& entities,
                            std::string& value) {
    for (;;) {
        const char* stop = at;
        while (stop < end && *stop != '"' && *stop != '&' && *stop != '\n')
            ++stop;
        if (stop == end || *stop == '\n') return nullptr;
        value.append(at, stop);
        if (*stop == '"') return stop;
        char character = 0;
        const char* semicolon = named_entity(stop + 1, end, entities, character);
        if (!semicolon) return nullptr;
        value += character;
        at = semicolon + 1;
    }
}

} // namespace

const char* named_entity(const char* at, const char* end, const entity_table& entities, char& character) {
    if (at == end || !(is_alpha(*at) || *at == '_')) return nullptr;
    const char* nameEnd = skip_word(at, end);
    if (nameEnd == end || *nameEnd != ';') return nullptr;
    const std::string_view name(at, static_cast<std::size_t>(nameEnd - at));
    for (const auto& [entity, value] : entities) {
        if (!same_short_text(name, entity)) continue;
        character = value;
        return nameEnd;
    }
    return nullptr;
}

const char* start_tag(const char* at, const char* end, const entity_table& entities,
                      std::shared_ptr<element>& made) {
    const char* nameEnd = skip_word(at, end);
    if (nameEnd == at) return nullptr;
    auto tag = std::make_shared<element>(std::string(at, nameEnd));
    at = nameEnd;
    for (;;) {
        at = skip_blanks(at, end);
        if (at == end) return nullptr;
        if (*at == '>' || (*at == '/' && end - at >= 2 && at[1] == '>')) {
            made = std::move(tag);
            return at;
        }
        nameEnd = skip_word(at, end);
        if (nameEnd == at) return nullptr;
        std::string name(at, nameEnd);
        at = skip_blanks(nameEnd, end);
        if (at == end || *at != '=') return nullptr;
        at = skip_blanks(at + 1, end);
        if (at == end || *at != '"') return nullptr;
        std::string value;
        at = attribute_value(at + 1, end, entities, value);
        if (!at) return nullptr;
        // A repeated attribute keeps its last value.
        const auto [placed, added] = tag->attributes.try_emplace(std::move(name), std::move(value));
        if (!added) placed->second = std::move(value);
        ++at;
    }
}

const char* end_tag(const char* at, const char* end, std::string_view name) {
    at = skip_blanks(at, end);
    const char* nameEnd = skip_word(at, end);
    if (std::string_view(at, static_cast<std::size_t>(nameEnd - at)) != name || nameEnd == at) return nullptr;
    at = skip_blanks(nameEnd, end);
    return at < end && *at == '>' ? at : nullptr;
}

const char* text_run(const char* at, const char* end, std::string& text) {
    const char* stop = at;
    while (stop < end && *stop != '<' && *stop != '&')
        ++stop;
    // "-0x" begins a hexadecimal number, which fails without hex digits after it; such runs are left
    // to the tokenizer, which reports that.
    const std::string_view run(at, static_cast<std::size_t>(stop - at));
    if (run.find("-0x") != std::string_view::npos) return nullptr;
    // Entities and blanks only shrink what the bytes up to the next '<' become: one allocation holds
    // the whole text.
    if (text.capacity() < text.size() + run.size()) {
        const void* markup = std::memchr(stop, '<', static_cast<std::size_t>(end - stop));
        const char* textEnd = markup ? static_cast<const char*>(markup) : end;
        text.reserve(text.size() + static_cast<std::size_t>(textEnd - at));
    }
    // Folded in place: the run's bytes are an upper bound of what it adds.
    const std::size_t base = text.size();
    text.resize(base + run.size());
    char* out = text.data() + base;
    const char* lastByte = at;
    bool blank = false;
    for (const char* in = at; in < stop; ++in) {
        if (is_space(*in)) {
            blank = true;
            continue;
        }
        if (blank) *out++ = ' ';
        blank = false;
        *out++ = *in;
        lastByte = in + 1;
    }
    text.resize(static_cast<std::size_t>(out - text.data()));
    return lastByte;
}

} // namespace stx::xml::scan
