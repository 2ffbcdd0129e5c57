#pragma once

#include <editdb/dataaccess/ChangeRecordCapability.h>
#include <editdb/dataaccess/ChangeSet.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace editdb::host {

// An undo file that cannot be written, or a file that is not an undo file
// this program can read; its message says why, and where.
class UndoFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where an undo file came from, as its header tells.
struct UndoOrigin {
    std::string program;   // "editdb-host"
    std::string version;   // the program's, "0.1.0"
    std::string written;   // in UTC, "2026-12-12T15:27:09Z"
    std::string database;  // the database's path as it was given; a server's: the database's name
    std::string identity;  // what told that file apart then (platform::fileIdentity); empty if nothing did
    // The server's name and version as its driver told them (SQL_DBMS_NAME,
    // SQL_DBMS_VER), for a record taken over ODBC; empty for a file's.
    std::string serverName;
    std::string serverVersion;
};

// What an undo file holds, read and checked.
struct UndoFile {
    int format = 0;
    std::optional<UndoOrigin> origin;               // none in format 1, which did not keep it
    std::vector<dataaccess::RecordedTable> tables;  // in format 1, only what the changeset tells
    // What undoes the correction: SQLite's changeset, or an ODBC
    // connection's record (OdbcRecordFormat.h).
    dataaccess::ChangeRecordKind kind = dataaccess::ChangeRecordKind::SqliteChangeset;
    std::string payload;
    std::vector<dataaccess::ChangedRow> rows;  // what applying it restores
};

// "written 2026-12-12T15:27:09Z by editdb-host 0.1.0 from shop.db" (from
// "database shop on MariaDB 10.11.6" for a server's), or that format 1 did
// not keep it.
std::string describeOrigin(const UndoFile& file);

// The file's payload as a record that a connection of its kind applies, and
// how its columns are matched: by the names of the header's tables, or by
// position in format 1, whose tables name no columns.
dataaccess::ChangeSet recordOf(const UndoFile& file);
dataaccess::ChangeRecordCapability::ColumnMatch columnMatchOf(const UndoFile& file);

// The format this program writes, and the newest it reads.
inline constexpr int kUndoFileFormat = 2;

// An undo file is a first line that says what it is ("editdb-host undo
// file 2"), a header of one line a field (the program, when it was written,
// the database it came from and that file's identity, or for a server the
// server's name and version and the database's name, each table with its
// columns in order, their declared types and key positions, the payload's
// kind, its number of changes and its length), the payload (what undoes the
// correction: "sqlite-changeset", the changeset as SQLite's session
// extension writes one, or "odbc-rows", an ODBC connection's record), a
// line end, and a last line with the SHA-256 of everything before it.
// Names are written with each byte that is not printable ASCII, a space or
// '%' as %XX. The checksum finds damage (a cut download, a full disk, a
// flipped bit); it proves nothing against someone who rewrites the file.
//
// Writes such a file to the new file `path`, readable by its owner alone,
// and flushes it, and the folder's entry for it, to the disk before
// returning: the correction is committed only once its way back cannot be
// lost. `payload`, of kind `kind`, is first read back against `tables` (and
// for a server's, against `origin`), so that no file
// is written that could not be read. Never overwrites: a file already
// there fails the call. A failure removes what was written. Throws
// UndoFileError.
// `created` is called once the file is there, before it is written.
void writeUndoFile(const std::string& path, const UndoOrigin& origin, const std::vector<dataaccess::RecordedTable>& tables,
                   dataaccess::ChangeRecordKind kind, const std::string& payload,
                   const std::function<void()>& created = {});

// The whole of an undo file as writeUndoFile writes it, for files made
// elsewhere (tests, the fuzzer's seeds).
std::string formatUndoFile(const UndoOrigin& origin, const std::vector<dataaccess::RecordedTable>& tables,
                           dataaccess::ChangeRecordKind kind, const std::string& payload);

// Reads and checks the undo file `path`: a regular file, of at most the
// size an undo file can have. Throws UndoFileError.
UndoFile readUndoFile(const std::string& path);

// Checks `bytes` as an undo file, everything before anything is used: its
// first line and format version, its header, its length against the
// header's, its checksum, and then every change of its payload against the
// header's tables. Files of format 1 (the first line, then the changeset)
// have no header and no checksum: their payload is checked alone. Every
// loop is bounded by the length of `bytes`. Throws UndoFileError, whose
// message starts "not a valid undo file: ".
UndoFile parseUndoFile(std::string_view bytes);

}  // namespace editdb::host
