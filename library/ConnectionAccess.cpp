/*
 * Bridges the correction's single-byte statement text to the data-access layer's UTF-16 calls.
 */
#include "ConnectionAccess.h"

#include <editdb/dataaccess/DbConnection.h>

namespace editdb {

std::u16string widenLatin1(const std::string& text) {
    std::u16string wide;
    wide.reserve(text.size());
    // The unsigned char step keeps high bytes positive: byte 0xE9 becomes U+00E9, not a
    // sign-extended 0xFFE9.
    for (char c : text) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return wide;
}

void runStatement(dataaccess::DbConnection& connection, const std::string& statement) {
    connection.Execute(widenLatin1(statement));
}

ProbeQuery::ProbeQuery(dataaccess::DbConnection& connection) { query_.Connection(&connection); }

void ProbeQuery::open(const std::string& statement) {
    query_.SQL().assign({widenLatin1(statement)});
    query_.Open();
}

}  // namespace editdb
