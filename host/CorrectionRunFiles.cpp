// The files a run writes beside the database: the backup before anything
// is sent, and the undo file before the commit.

#include "CorrectionRun.h"

#include "RequiredCapabilities.h"
#include "RunPlan.h"
#include "UtcTime.h"
#include "platform/File.h"

#include <editdb/dataaccess/OdbcRecordFormat.h>
#include <editdb/dataaccess/SqliteChangesetFormat.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <utility>

namespace editdb::host {

// The backup's file is created here, readable by its owner alone, before
// the database is copied into it; one that fails is removed, as this run
// created it, and so is a partial one should the host leave at once.
void CorrectionRun::backUp() {
    const std::string& path = options_.backupFile;
    hostStep("(backup to " + path + ")", [&] {
        if (const std::string error = platform::createNewFile(path); !error.empty())
            throw std::runtime_error("cannot create the backup file '" + path + "': " + error);
        emergency_.removeIfLeaving(path, "backup");
        try {
            backupOf(connection_).backupTo(path);
            if (const std::string error = platform::flushToDisk(path); !error.empty())
                throw std::runtime_error("cannot write the backup file '" + path + "' to the disk: " + error);
        } catch (...) {
            std::error_code ignored;
            std::filesystem::remove(std::filesystem::u8path(path), ignored);
            emergency_.forget(path);
            throw;
        }
        emergency_.forget(path);
    });
}

// The way back is written, and on the disk, before the commit. Without a
// complete record there is none: a changed table without a primary key,
// say, whose rows SQLite cannot record, or an UPDATE over ODBC that the
// record could not follow.
bool CorrectionRun::writeUndo() {
    if (!record_) {
        undoRefusal_ = "the changed rows could not be recorded";
    } else if (record_->kind != dataaccess::ChangeRecordKind::SqliteChangeset &&
               record_->kind != dataaccess::ChangeRecordKind::OdbcRows) {
        undoRefusal_ = std::string("an undo file holds an SQLite changeset or ODBC rows, and this connection's record "
                                   "is of kind ") +
                       dataaccess::describe(record_->kind);
    } else if (!record_->complete()) {
        const dataaccess::UnrecordedTable& table = record_->unrecorded.front();
        undoRefusal_ = "the rows of " + table.table + " cannot be recorded, as " + table.reason;
    } else {
        const std::string& path = options_.undoFile;
        try {
            hostStep("(write undo file)", [&] {
                const auto [origin, undo] = undoOfRecord();
                writeUndoFile(path, origin, record_->tables, record_->kind, undo,
                              [&] { emergency_.removeIfLeaving(path, "undo file"); });
            });
            undoWritten_ = true;
            return true;
        } catch (const std::exception& error) {
            emergency_.forget(path);
            undoRefusal_ = filter_.hide(std::string_view(error.what()));
        }
    }
    std::cerr << "editdb-host: no undo file: " << escapeControls(undoRefusal_) << '\n';
    return false;
}

// Where the record was taken, and the payload that undoes it: a file's
// path and identity, or the server and database its own origin names.
std::pair<UndoOrigin, std::string> CorrectionRun::undoOfRecord() const {
    UndoOrigin origin{"editdb-host", EDITDB_VERSION, utcTimestamp(std::chrono::system_clock::now()), {}, {}, {}, {}};
    if (record_->kind == dataaccess::ChangeRecordKind::OdbcRows) {
        const dataaccess::OdbcRecordOrigin server = dataaccess::odbcRecordOrigin(record_->payload);
        origin.serverName = server.serverName;
        origin.serverVersion = server.serverVersion;
        origin.database = server.database;
        return {origin, dataaccess::invertOdbcRecord(record_->payload)};
    }
    origin.database = databasePath(options_);
    origin.identity = platform::fileIdentity(origin.database);
    return {origin, dataaccess::invertChangeset(record_->payload)};
}

// An undo file for a correction that was not committed would only mislead.
std::string CorrectionRun::removeUndoFile() {
    std::error_code error;
    std::filesystem::remove(std::filesystem::u8path(options_.undoFile), error);
    emergency_.forget(options_.undoFile);
    undoWritten_ = false;
    return error ? error.message() : std::string();
}

}  // namespace editdb::host
