/*
 * Turns a value into an SQL string literal by wrapping it in single quotes and doubling each quote
 * inside.
 */
#include "SqlText.h"

namespace editdb {

std::string quoted(const std::string& value) {
    std::string literal;
    literal.reserve(value.size() + 2);
    literal += '\'';
    for (char c : value) {
        // Example: it's becomes 'it''s'.
        if (c == '\'') literal += '\'';
        literal += c;
    }
    literal += '\'';
    return literal;
}

}  // namespace editdb
