// Every way a small undo file can be cut short or have one bit flipped is
// refused. Each damaged file is read by the host's own reader in this
// process (thousands of them, in a moment, as every byte is tried), and
// every cut is also handed to editdb-host itself. Linux only: the reading is
// the same code on every system, and under Wine each run of the program
// takes a third of a second to start.

#include "HostUndoFile.h"

#include <UndoFile.h>
#include <platform/Sha256.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>

using namespace undofiles;

namespace {

// Refused by the reader, with the refusal every caller shows, or the
// failure that says what was accepted.
testing::AssertionResult refusedByTheReader(const std::string& bytes, const std::string& what) {
    try {
        editdb::host::parseUndoFile(bytes);
    } catch (const editdb::host::UndoFileError& error) {
        if (std::string(error.what()).rfind("not a valid undo file: ", 0) == 0) return testing::AssertionSuccess();
        return testing::AssertionFailure() << what << ": refused as " << error.what();
    }
    return testing::AssertionFailure() << what << ": accepted";
}

// `bytes` given to --show-undo, which reads and checks a file exactly as
// --revert does before it opens the database: refused with exit status 2
// within a few seconds.
testing::AssertionResult refusedByTheHost(const std::filesystem::path& path, const std::string& bytes,
                                          const std::string& what) {
    writeFile(path, bytes);
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult shown = runProcess({hostPath().string(), "--show-undo", path.string()});
    const auto took = std::chrono::steady_clock::now() - start;
    if (shown.exitCode != 2 || shown.err.find("is not a valid undo file: ") == std::string::npos)
        return testing::AssertionFailure() << what << ": exit " << shown.exitCode << "\n" << shown.out << shown.err;
    if (took > std::chrono::seconds(5))
        return testing::AssertionFailure() << what << ": took "
                                           << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    return testing::AssertionSuccess();
}

TEST_F(UndoFixture, EveryCutAndEveryFlippedBitIsRefused) {
    const std::string bytes = readFile(undo);
    ASSERT_GT(bytes.size(), 200u);
    ASSERT_NO_THROW(editdb::host::parseUndoFile(bytes));
    for (std::size_t length = 0; length < bytes.size(); ++length)
        ASSERT_TRUE(refusedByTheReader(bytes.substr(0, length), "cut to " + std::to_string(length) + " bytes"));
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string flipped = bytes;
            flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
            ASSERT_TRUE(refusedByTheReader(flipped, "bit " + std::to_string(bit) + " of byte " + std::to_string(at)));
        }
    }
}

// Header lines well formed and checksummed, but saying what cannot be.
TEST_F(UndoFixture, HeaderThatCannotBeIsRefused) {
    const editdb::host::UndoFile good = editdb::host::parseUndoFile(readFile(undo));
    struct Case {
        const char* name;
        std::function<void(editdb::host::UndoOrigin&, std::vector<dataaccess::RecordedTable>&)> change;
        const char* reason;
    };
    const Case cases[] = {
        {"ColumnNamedTwice", [](auto&, auto& tables) { tables[0].columns[1].name = "ssss014"; },
         "the column SSSS014 of the table GZS007 named twice"},
        {"MonthThirteen", [](auto& origin, auto&) { origin.written = "2026-13-01T10:00:00Z"; }, "where a time was due"},
        {"FebruaryThirtieth", [](auto& origin, auto&) { origin.written = "2026-02-30T10:00:00Z"; },
         "where a time was due"},
        {"HourTwentyFour", [](auto& origin, auto&) { origin.written = "2026-12-13T24:00:00Z"; }, "where a time was due"},
    };
    for (const Case& c : cases) {
        editdb::host::UndoOrigin origin = *good.origin;
        std::vector<dataaccess::RecordedTable> tables = good.tables;
        c.change(origin, tables);
        try {
            editdb::host::parseUndoFile(editdb::host::formatUndoFile(origin, tables, good.kind, good.payload));
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const editdb::host::UndoFileError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << c.name << ": " << error.what();
        }
    }
}

TEST_F(UndoFixture, EveryCutIsRefusedByTheProgram) {
    const std::string bytes = readFile(undo);
    const std::filesystem::path damaged = dir / "damaged.undo";
    for (std::size_t length = 0; length < bytes.size(); ++length)
        ASSERT_TRUE(refusedByTheHost(damaged, bytes.substr(0, length), "cut to " + std::to_string(length) + " bytes"));
}

}  // namespace

namespace {

// An undo file of a server's record as editdb-host wrote it on MariaDB (the
// fuzzer's seed, which is the file without its checksum line), with the
// checksum of `body` added.
std::string withChecksum(const std::string& body) {
    editdb::host::platform::Sha256 sha;
    sha.update(body);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string file = body + "sha256 ";
    for (unsigned char byte : sha.finish()) {
        file += kDigits[byte >> 4];
        file += kDigits[byte & 0xF];
    }
    return file + "\n";
}

std::string serverUndoBody() {
    std::ifstream in(std::string(EDITDB_UNDO_CORPUS) + "/server-odbc-rows-without-checksum", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// A server's file reads back with its origin and rows; every bit flipped
// is refused, and so is a header, checksummed anew, that is not its
// payload's: the reader trusts neither half alone.
TEST(ServerUndoFile, IsReadWholeAndRefusedWhereItsHalvesDisagree) {
    const std::string body = serverUndoBody();
    ASSERT_FALSE(body.empty());
    const editdb::host::UndoFile file = editdb::host::parseUndoFile(withChecksum(body));
    EXPECT_EQ(file.kind, dataaccess::ChangeRecordKind::OdbcRows);
    ASSERT_TRUE(file.origin);
    EXPECT_EQ(file.origin->serverName, "MariaDB");
    EXPECT_EQ(file.origin->database, "erp");
    EXPECT_EQ(file.origin->identity, "");
    EXPECT_EQ(file.rows.size(), 2u);
    EXPECT_EQ(editdb::host::recordOf(file).kind, dataaccess::ChangeRecordKind::OdbcRows);

    const std::string whole = withChecksum(body);
    for (std::size_t at = 0; at < whole.size(); ++at)
        for (int bit = 0; bit < 8; ++bit) {
            std::string flipped = whole;
            flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
            ASSERT_TRUE(refusedByTheReader(flipped, "bit " + std::to_string(bit) + " of byte " + std::to_string(at)));
        }

    struct Case {
        const char* name;
        std::string from, to;
        const char* reason;
    };
    const Case cases[] = {
        {"AnotherDatabase", "\ndatabase erp\n", "\ndatabase erq\n", "another server or database than the header"},
        {"AnotherServerVersion", "\nserver MariaDB 10.11.000019\n", "\nserver MariaDB 10.11.000020\n",
         "another server or database than the header"},
        {"AnotherColumnType", "column SSSS014 INT\n", "column SSSS014 BIGINT\n", "its tables are not those"},
        {"SqlitePayloadFromAServer", "payload odbc-rows ", "payload sqlite-changeset ",
         "a payload of the kind 'sqlite-changeset' from a server"},
        {"FileOriginForServerRows", "\nserver MariaDB 10.11.000019\ndatabase erp\n", "\ndatabase erp\nidentity -\n",
         "a payload of the kind 'odbc-rows' from a file"},
        {"ColumnsDifferingInCaseOnly", "column GZS007003 VARCHAR\n", "column gzs007002 VARCHAR\n",
         "its tables are not those"},
    };
    for (const Case& c : cases) {
        std::string changed = body;
        const std::size_t at = changed.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.name;
        changed.replace(at, c.from.size(), c.to);
        try {
            editdb::host::parseUndoFile(withChecksum(changed));
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const editdb::host::UndoFileError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << c.name << ": " << error.what();
        }
    }
}
