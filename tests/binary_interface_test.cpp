// The classes the host hands a plug-in, and the exceptions that cross back,
// are a binary interface between modules built apart: their layouts must
// stay put whatever the library keeps in them. And the one with shared
// state, DatabaseError, must count its copies right on every thread.

#include "TestSupport.h"

#include <editdb/dataaccess/ChangesetError.h>
#include <editdb/dataaccess/ConnectionStringError.h>
#include <editdb/dataaccess/DatabaseError.h>
#include <editdb/dataaccess/DbQuery.h>
#include <editdb/dataaccess/UnsupportedError.h>

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

struct Layout {
    const char* type;
    std::size_t size;
    std::size_t expected;
};

// One pointer to private state each; the exceptions add nothing but that
// pointer to the standard exception they derive from.
TEST(BinaryInterface, ExportedLayoutsAreFixed) {
    const Layout layouts[] = {
        {"DbConnection", sizeof(dataaccess::DbConnection), sizeof(void*)},
        {"DbQuery", sizeof(dataaccess::DbQuery), sizeof(void*)},
        {"DatabaseError", sizeof(dataaccess::DatabaseError), sizeof(std::runtime_error) + sizeof(void*)},
        {"ChangesetError", sizeof(dataaccess::ChangesetError), sizeof(std::runtime_error)},
        {"ConnectionStringError", sizeof(dataaccess::ConnectionStringError), sizeof(std::invalid_argument)},
        {"UnsupportedError", sizeof(dataaccess::UnsupportedError), sizeof(std::logic_error)},
    };
    for (const Layout& layout : layouts) EXPECT_EQ(layout.size, layout.expected) << layout.type;
}

// A real failure from SQLite, carried in an exception_ptr to several
// threads at once; each catches it, copies and assigns it over
// and over, as handing an error on does. Every copy reads the one record
// the first was made with. A count that went wrong shows as a record freed
// while still read, or one never freed: the sanitizer build (AddressSanitizer
// and LeakSanitizer) fails the test on either.
TEST(BinaryInterface, DatabaseErrorCopiesShareOneRecordAcrossThreads) {
    TempDir dir;
    SqliteFile db(dir / "copies.db", "CREATE TABLE t (x);");
    dataaccess::DbConnection connection(db.path().string());
    std::exception_ptr failure;
    try {
        connection.Execute(u"UPDATE missing SET x = 1");
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    const dataaccess::DatabaseError* thrown = nullptr;
    try {
        std::rethrow_exception(failure);
    } catch (const dataaccess::DatabaseError& error) {
        thrown = &error;  // the exception_ptr keeps the object alive
    }
    ASSERT_NE(thrown, nullptr);
    ASSERT_EQ(thrown->statement(), "UPDATE missing SET x = 1");
    const std::string* sharedStatement = &thrown->statement();

    constexpr std::size_t kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<int> strays(kThreads, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<dataaccess::DatabaseError> kept;
            for (int round = 0; round < kRounds; ++round) {
                try {
                    std::rethrow_exception(failure);
                } catch (const dataaccess::DatabaseError& error) {
                    const dataaccess::DatabaseError copy = error;
                    kept.push_back(copy);
                    kept.front() = copy;
                    kept.back() = kept.back();  // assigned to itself
                    if (kept.size() > 8) kept.erase(kept.begin());
                    if (&copy.statement() != sharedStatement || &kept.back().diagnostics() != &thrown->diagnostics() ||
                        copy.sqlState() != thrown->sqlState())
                        ++strays[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    for (std::size_t t = 0; t < kThreads; ++t) EXPECT_EQ(strays[t], 0) << "thread " << t;
    // Every copy is gone; the thrown error still holds its record.
    EXPECT_EQ(thrown->statement(), "UPDATE missing SET x = 1");
    EXPECT_STREQ(thrown->what(), "no such table: missing");
    ASSERT_EQ(thrown->diagnostics().size(), 1u);
    EXPECT_EQ(thrown->diagnostics().front().message, "no such table: missing");
}

}  // namespace
