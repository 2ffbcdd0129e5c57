#pragma once

#include "editdb/dataaccess/Export.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace dataaccess {

// Statement texts cross this library as UTF-16. These convert them for
// messages and traces; an unpaired surrogate, or a byte that is not part of
// well-formed UTF-8, becomes U+FFFD.
DATAACCESS_API std::string toUtf8(std::u16string_view text);
DATAACCESS_API std::u16string fromUtf8(std::string_view text);

// One character read from UTF-8. `length` is how many bytes it took: on a
// byte that does not start well-formed UTF-8, `valid` is false and
// `length` 1, so that a walk goes on with the next byte.
struct Utf8Character {
    char32_t codePoint = 0;
    std::size_t length = 1;
    bool valid = false;
};

// The character that starts at `text[at]` (at < text.size()). Well-formed
// means the shortest form, no surrogate, nothing above U+10FFFF: the one
// reading of UTF-8 that everything in this program shares.
DATAACCESS_API Utf8Character decodeUtf8(std::string_view text, std::size_t at) noexcept;

// Whether every byte of `text` is part of well-formed UTF-8.
DATAACCESS_API bool isValidUtf8(std::string_view text) noexcept;

}  // namespace dataaccess
