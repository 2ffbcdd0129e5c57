#pragma once

// Real SQLite files, the real plug-in loaded as the host loads it, and a
// record of what the database was sent: the pieces every test here is built
// from. Rows are read and written with the sqlite3 C API directly, never
// through the data-access layer under test.

#include "ChildProcess.h"
#include "SqliteHandles.h"
#include "Text.h"

#include <Plugin.h>
#include <editdb.h>

#include <editdb/dataaccess/DbConnection.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

// Where the build put the artefacts under test.
std::filesystem::path pluginPath();
std::filesystem::path hostPath();
std::filesystem::path dataAccessLibraryPath();
// A plug-in that ends the host's transaction itself (tests/plugins/).
std::filesystem::path commitsItselfPluginPath();
// A command-line client of SQLite for a second process (support/sqlite_client.cpp).
std::filesystem::path sqliteClientPath();

// `path` as an ODBC driver reads it. Under Wine the drivers are the
// machine's own, behind Wine's odbc32, and read Unix paths.
std::string driverPath(const std::filesystem::path& path);
// The path of this system that a driver's path names: driverPath undone.
std::filesystem::path pathOfDriverPath(const std::string& driverPath);

// An environment variable of this process, which the programs it starts
// inherit, set for this object's lifetime; what was there before is put
// back when it is destroyed.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(std::string name, const std::string& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    static void set(const std::string& name, const std::optional<std::string>& value);  // nullopt: removed
    std::string name_;
    std::optional<std::string> previous_;
};

// A fresh directory, removed with everything in it when destroyed.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// One row of GZS007 as the tests see it; std::nullopt is SQL NULL.
struct Row {
    std::optional<std::string> guid;
    std::optional<std::string> gzs007002;
    std::optional<std::string> gzs007004;
    std::optional<std::string> gzs007005;
    std::optional<std::int64_t> gzs007006;
    std::optional<std::int64_t> ssss014;
    bool operator==(const Row& other) const;
};
std::ostream& operator<<(std::ostream& out, const Row& row);

// The fixed values of the correction, for building rows.
inline constexpr const char* kTargetGuid = "A520000000000000GZU011011_013";
inline constexpr const char* kGroup = "GZU011011";
inline constexpr const char* kParent = "A520000000000000GZSSYS002_002";

// The standard GZS007 table, as the sample database has it.
extern const char* const kGzs007Schema;
// GZS007 with a primary key, which SQLite's record of changes needs, and an
// audit table that a trigger fills when GZS007006 changes: a correction then
// inserts rows into a second, plain table too.
extern const char* const kKeyedGzs007Schema;

// A trigger that makes every update of `column` of GZS007 fail with
// RAISE(`action`, `message`).
std::string refusingTrigger(const std::string& column, const std::string& message, const char* action = "ABORT");

// An SQLite database file opened with the C API.
class SqliteFile {
public:
    // Creates the file and runs `setupSql` on it (for instance kGzs007Schema).
    SqliteFile(std::filesystem::path path, const std::string& setupSql);

    const std::filesystem::path& path() const { return path_; }
    sqlite3* handle() const { return db_.get(); }

    void exec(const std::string& sql) const;  // throws on error
    void insert(const std::vector<Row>& rows) const;
    std::vector<Row> rows() const;  // in insertion order
    std::int64_t count(const std::string& sql) const;  // first column of first row

private:
    std::filesystem::path path_;
    SqliteDatabase db_;
};

// Every table's rows of the database at `path`, every value with its type:
// two dumps are equal only for databases that hold the same. Opened
// read-write, so that SQLite rolls back a hot journal first, as any
// connection that next opens the file would.
std::string dumpDatabase(const std::filesystem::path& path);

// The plug-in of this build, loaded by the host's own loader.
class LoadedPlugin : public editdb::host::Plugin {
public:
    explicit LoadedPlugin(const std::filesystem::path& path = pluginPath()) : Plugin(path.string()) {}
};

// Records, as UTF-8, every command text a connection hands to its database.
class StatementLog {
public:
    explicit StatementLog(dataaccess::DbConnection& connection);
    const std::vector<std::string>& texts() const { return texts_; }

private:
    std::vector<std::string> texts_;
};

// The three texts the correction sends, exactly as the database gets them.
extern const char* const kFlagUpdate;
extern const char* const kProbe;  // ends in CR LF
extern const char* const kTargetUpdate;

// The host's report, read back.
std::vector<std::string> splitLines(const std::string& text);
// The report's line that starts with `label` ("outcome"), without the label.
std::string reportField(const std::string& out, const std::string& label);
// The report's table rows, from the heading to the blank line after it.
std::vector<std::string> reportTable(const std::string& out);

// Runs editdb-host with --trace and `arguments`, stdout and stderr merged,
// and interrupts it: `signals` are sent, a tenth of a second apart, as soon
// as the trace shows that `statement` (as the report shows it) is sent and
// `isRunning`, if given, says the database is at work on it.
ProcessResult interruptHost(std::vector<std::string> arguments, const std::string& statement,
                            const std::vector<int>& signals, const std::function<bool()>& isRunning = {});

// Names each case of a parameterised test after its `name` field.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& caseInfo) const {
        return caseInfo.param.name;
    }
};

// Rows built around the correction's fixed values, for case tables.
inline constexpr const char* kOtherGuid = "A520000000000000GZU011011_014";

inline Row target(std::optional<std::int64_t> gzs007006 = 1, const char* gzs007004 = "B") {
    return Row{kTargetGuid, kGroup, gzs007004, kParent, gzs007006, 0};
}

// A row other than the target that carries the probed pair.
inline Row otherMatch(std::optional<std::string> guid = kOtherGuid) {
    return Row{std::move(guid), kGroup, "B", kParent, 1, 0};
}

inline Row withFlag(Row row, std::optional<std::int64_t> ssss014) {
    row.ssss014 = ssss014;
    return row;
}

inline Row with006(Row row, std::optional<std::int64_t> gzs007006) {
    row.gzs007006 = gzs007006;
    return row;
}

}  // namespace testsupport
