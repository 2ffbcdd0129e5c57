/*
 * Converts between UTF-16 and UTF-8 without ever failing. toUtf8 joins surrogate pairs into code
 * points and encodes each with appendUtf8. fromUtf8 walks the bytes through decodeUtf8, which
 * checks each sequence against the well-formed ranges, and re-encodes the results with
 * appendUtf16. Lone surrogates and malformed bytes become U+FFFD. isValidUtf8 runs the same
 * decoder to accept or reject a whole text.
 */
#include "editdb/dataaccess/Utf16.h"

namespace dataaccess {
namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Picks 1 to 4 bytes by the code point's size. For example, U+00E9 takes the two-byte branch: C0|3
// gives C3, and 80|29 gives A9.
void appendUtf8(std::string& out, char32_t c) {
    auto byte = [&out](char32_t v) { out.push_back(static_cast<char>(v)); };
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        byte(0xC0 | (c >> 6));
        byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        byte(0xE0 | (c >> 12));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    } else {
        byte(0xF0 | (c >> 18));
        byte(0x80 | ((c >> 12) & 0x3F));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    }
}

// Worked example: U+1F600 less 0x10000 is 0xF600, which gives high D800+3D = D83D and low DC00+200
// = DE00.
void appendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::string toUtf8(std::u16string_view text) {
    std::string out;
    // Each UTF-16 unit yields at least one byte, so the input's size is a lower bound for the
    // output.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // Only a high surrogate followed by a low one combines, and ++i consumes the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[++i]) - 0xDC00);
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            c = kReplacementCharacter;
        }
        appendUtf8(out, c);
    }
    return out;
}

// The second byte's range is what rules out overlong forms (E0 80..9F,
// F0 80..8F), surrogates (ED A0..BF) and code points past U+10FFFF
// (F4 90..BF), as in Unicode's table of well-formed byte sequences; C0, C1
// and F5..FF never start one.
Utf8Character decodeUtf8(std::string_view text, std::size_t at) noexcept {
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byteAt(at);
    if (lead < 0x80) return Utf8Character{lead, 1, true};
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0) return Utf8Character{};
    // This masks the lead byte to 0x1F, 0x0F or 0x07 for sequences of 2, 3 or 4 bytes.
    char32_t c = lead & (0x7F >> length);  // the lead byte's payload bits
    unsigned char low = 0x80, high = 0xBF;
    if (lead == 0xE0) low = 0xA0;
    else if (lead == 0xED) high = 0x9F;
    else if (lead == 0xF0) low = 0x90;
    else if (lead == 0xF4) high = 0x8F;
    // A sequence cut short by the end of the text is refused before any continuation byte is read.
    if (text.size() - at < length) return Utf8Character{};
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = byteAt(at + k);
        // Only the second byte takes the narrowed range; the later bytes need just 80..BF.
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return Utf8Character{};
        c = (c << 6) | (next & 0x3F);
    }
    return Utf8Character{c, length, true};
}

bool isValidUtf8(std::string_view text) noexcept {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Character character = decodeUtf8(text, i);
        if (!character.valid) return false;
        i += character.length;
    }
    return true;
}

// Malformed input is replaced byte by byte, never read past its end.
std::u16string fromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Character character = decodeUtf8(text, i);
        appendUtf16(out, character.valid ? character.codePoint : kReplacementCharacter);
        i += character.length;
    }
    return out;
}

}  // namespace dataaccess
