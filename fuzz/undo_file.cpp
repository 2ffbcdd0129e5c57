// The undo-file reader over its whole walk: header, length, checksum, and
// every change of the payload against the header's tables. The input is a
// file without its last line, which is added here with the SHA-256 of the
// rest, so that the fuzzer's bytes get past the checksum; an input that says
// it is of format 1, which has no checksum, is read as it is.

#include "FuzzCheck.h"

#include "UndoFile.h"
#include "platform/Sha256.h"

#include <sqlite3.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

std::string withChecksum(std::string_view body) {
    editdb::host::platform::Sha256 sha;
    sha.update(body);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string file(body);
    file += "sha256 ";
    for (unsigned char byte : sha.finish()) {
        file += kDigits[byte >> 4];
        file += kDigits[byte & 0xF];
    }
    return file + "\n";
}

// What SQLite's own iterator makes of a changeset the reader accepted: it
// must walk it to its end without an error, change by change, as the
// revert will hand it to sqlite3changeset_apply. The number of changes.
int changesSqliteReads(const std::string& changeset) {
    editdb::fuzz::require(changeset.size() <= INT_MAX, "a changeset SQLite can take");
    sqlite3_changeset_iter* iterator = nullptr;
    editdb::fuzz::require(sqlite3changeset_start(&iterator, static_cast<int>(changeset.size()),
                                                 const_cast<char*>(changeset.data())) == SQLITE_OK,
                          "a changeset SQLite starts");
    int changes = 0;
    int rc = SQLITE_OK;
    while ((rc = sqlite3changeset_next(iterator)) == SQLITE_ROW) {
        const char* table = nullptr;
        int columns = 0;
        int operation = 0;
        int indirect = 0;
        editdb::fuzz::require(sqlite3changeset_op(iterator, &table, &columns, &operation, &indirect) == SQLITE_OK,
                              "each change's operation read by SQLite");
        for (int column = 0; column < columns; ++column) {
            sqlite3_value* value = nullptr;
            if (operation != SQLITE_INSERT)
                editdb::fuzz::require(sqlite3changeset_old(iterator, column, &value) == SQLITE_OK,
                                      "each old value read by SQLite");
            if (operation != SQLITE_DELETE)
                editdb::fuzz::require(sqlite3changeset_new(iterator, column, &value) == SQLITE_OK,
                                      "each new value read by SQLite");
        }
        ++changes;
    }
    const int finalized = sqlite3changeset_finalize(iterator);
    editdb::fuzz::require(rc == SQLITE_DONE && finalized == SQLITE_OK, "a changeset SQLite reads to its end");
    return changes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kFormatOne = "editdb-host undo file 1\n";
    const std::string file = input.substr(0, kFormatOne.size()) == kFormatOne ? std::string(input) : withChecksum(input);
    try {
        const editdb::host::UndoFile undo = editdb::host::parseUndoFile(file);
        editdb::fuzz::require(undo.format == 1 || undo.format == editdb::host::kUndoFileFormat, "a format it reads");
        editdb::fuzz::require(undo.payload.size() < file.size(), "a payload inside the file");
        editdb::fuzz::require(!editdb::host::describeOrigin(undo).empty(), "an origin described");
        // A server's record is read whole by the reader itself; SQLite's
        // changeset is read again by SQLite, which must agree.
        if (undo.kind == dataaccess::ChangeRecordKind::SqliteChangeset)
            editdb::fuzz::require(changesSqliteReads(undo.payload) == static_cast<int>(undo.rows.size()),
                                  "as many changes as SQLite reads");
    } catch (const editdb::host::UndoFileError& error) {
        editdb::fuzz::require(std::string_view(error.what()).rfind("not a valid undo file: ", 0) == 0,
                              "a refusal that says it is one");
    }
    return 0;
}
