// The UTF-8 and UTF-16 converters. Valid UTF-8 comes back from UTF-16
// byte for byte; anything else is refused, each fault as U+FFFD, never
// passed on as something it is not (an overlong form, a surrogate). The
// input read as UTF-16 code units gives valid UTF-8, and comes back
// whole when it holds no unpaired surrogate.

#include "FuzzCheck.h"

#include <editdb/dataaccess/Utf16.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// RFC 3629: shortest forms only, no surrogates, nothing past U+10FFFF.
// Written apart from the converter, as the judge of it.
bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t low = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) length = 2, low = 0x80;
        else if (lead >= 0xE0 && lead <= 0xEF) length = 3, low = 0x800;
        else if (lead >= 0xF0 && lead <= 0xF4) length = 4, low = 0x10000;
        else return false;
        if (i + length > text.size()) return false;
        char32_t c = lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = (c << 6) | (next & 0x3F);
        }
        if (c < low || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

bool hasUnpairedSurrogate(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
        else if (c >= 0xD800 && c <= 0xDFFF) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using editdb::fuzz::require;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string back = dataaccess::toUtf8(dataaccess::fromUtf8(bytes));
    require(isValidUtf8(back), "UTF-8 out of any input is valid");
    if (isValidUtf8(bytes)) {
        require(back == bytes, "valid UTF-8 comes back byte for byte");
    } else {
        require(back.find("\xEF\xBF\xBD") != std::string::npos, "invalid UTF-8 refused with U+FFFD");
    }

    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    const std::string utf8 = dataaccess::toUtf8(units);
    require(isValidUtf8(utf8), "UTF-8 out of any UTF-16 is valid");
    if (!hasUnpairedSurrogate(units)) require(dataaccess::fromUtf8(utf8) == units, "valid UTF-16 comes back whole");
    return 0;
}
