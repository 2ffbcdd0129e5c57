// Which tables without transactions a statement names, as a dry run reads
// each statement before it is sent: every spelling MariaDB takes for a
// name, and what only looks like one.

#include "NamedTables.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dataaccess::NonTransactionalTable;

const std::vector<NonTransactionalTable> kTables{{"GZS007", "MyISAM"}, {"audit_log", "Aria"}};

struct NamingCase {
    const char* name;
    std::u16string statement;
    std::vector<std::string> named;
};

class NamedTables : public ::testing::TestWithParam<NamingCase> {};

TEST_P(NamedTables, FindsTheTablesTheStatementNames) {
    std::vector<std::string> named;
    for (const NonTransactionalTable& table : editdb::host::namedTables(GetParam().statement, kTables))
        named.push_back(table.name);
    EXPECT_EQ(named, GetParam().named);
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, NamedTables,
    ::testing::Values(
        NamingCase{"BareWord", u" update GZS007 set SSSS014=-1 where GZS007004='A'", {"GZS007"}},
        NamingCase{"AnyCase", u"select * from gzs007", {"GZS007"}},
        NamingCase{"Bracketed", u"select * from [Gzs007]", {"GZS007"}},
        NamingCase{"Backquoted", u"insert into `AUDIT_LOG` values (1)", {"audit_log"}},
        NamingCase{"DoubleQuoted", u"delete from \"audit_log\"", {"audit_log"}},
        NamingCase{"QualifiedByItsDatabase", u"update db.GZS007 set x=1", {"GZS007"}},
        NamingCase{"BothInTheirOrder", u"insert into audit_log select * from GZS007", {"GZS007", "audit_log"}},
        // Not a table: a name that only starts or ends alike, or sits in a string.
        NamingCase{"LongerName", u"update GZS0071 set x=1; update xGZS007 set x=1", {}},
        NamingCase{"ColumnThatStartsAlike", u"update T set GZS007004='A'", {}},
        NamingCase{"InAStringLiteral", u"update T set note='GZS007 it''s audit_log'", {}},
        NamingCase{"AfterAnEscapedQuote", u"update T set note='it''s' where audit_log=1", {"audit_log"}},
        NamingCase{"QuotedWithAQuoteInside", u"select * from `a``GZS007`", {}},
        NamingCase{"UnclosedQuote", u"select * from [GZS007", {"GZS007"}}),
    testsupport::CaseName());

}  // namespace
