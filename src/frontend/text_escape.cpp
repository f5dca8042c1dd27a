/*
 * Makes text from outside safe to print on a terminal. EscapeText walks the input octet by octet
 * and copies printable ASCII unchanged. For any other octet it asks Utf8SequenceLength whether a
 * well-formed multi-octet sequence starts there; a valid sequence at U+00A0 or above is copied
 * whole, and anything else becomes \xHH, one escape per octet.
 */
#include "frontend/text_escape.h"

#include <cstdint>

namespace {

// Appends four characters in lowercase hex for one octet: ESC (0x1B) becomes \x1b.
void put_hex(std::string& out, uint8_t octet) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[octet >> 4];
    out += kHex[octet & 15];
}

}  // namespace

size_t Utf8SequenceLength(std::string_view text, size_t i, uint32_t* code) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    size_t n = 0;
    uint32_t c = 0;
    // 0xC0 and 0xC1 are left out because they could only start overlong two-octet forms, and lead
    // octets from 0xF5 up could only encode values past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        c = lead & 0x07;
    } else {
        return 0;
    }
    // Checked before any continuation octet is read, so a sequence cut off at the end of the text
    // counts as malformed instead of reading past it.
    if (text.size() - i < n) return 0;
    for (size_t k = 1; k < n; ++k) {
        const uint8_t b = static_cast<uint8_t>(text[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    // Refuses overlong three- and four-octet forms, values past U+10FFFF and UTF-16 surrogates.
    // For example, E0 80 80 decodes to 0, which is below 0x800, so the result is 0.
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    *code = c;
    return n;
}

std::string EscapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        if (b >= 0x20 && b < 0x7F) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        uint32_t code = 0;
        const size_t n = b >= 0x80 ? Utf8SequenceLength(text, i, &code) : 0;
        if (n == 0 || code < 0xA0) {
            // A control character, or an octet no terminal should guess at;
            // a C1 control (U+0080..U+009F) is escaped octet by octet.
            const size_t count = n == 0 ? 1 : n;
            for (size_t k = 0; k < count; ++k) put_hex(out, static_cast<uint8_t>(text[i + k]));
            i += count;
            continue;
        }
        // Well-formed text from U+00A0 up is copied as its n octets in one step.
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}
