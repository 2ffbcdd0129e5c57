/*
 * Implements the shared test helpers: paths of the build's artefacts, the correction's fixed SQL
 * texts and schemas, an environment variable held for a scope, a fresh temporary folder, and
 * GZS007 rows written and read with the sqlite3 C API. Row fields are std::optional, bound and
 * read back as SQL NULL when empty, so a row written by insert comes back equal from rows.
 * dumpDatabase renders a whole file as text so two databases can be compared as strings, and
 * splitLines, reportField and reportTable pick apart the host's printed report.
 */
#include "TestSupport.h"

#include <editdb/dataaccess/Utf16.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace testsupport {

// Each path is a macro fixed when this file is compiled, not looked up at run time.
std::filesystem::path pluginPath() { return EDITDB_PLUGIN_PATH; }
std::filesystem::path hostPath() { return EDITDB_HOST_PATH; }
std::filesystem::path dataAccessLibraryPath() { return EDITDB_DATAACCESS_PATH; }
std::filesystem::path commitsItselfPluginPath() { return EDITDB_COMMITS_ITSELF_PLUGIN_PATH; }
std::filesystem::path sqliteClientPath() { return EDITDB_SQLITE_CLIENT_PATH; }

// These texts are compared with what the connection is sent, so the leading space and kProbe's
// closing CR LF must stay byte for byte.
const char* const kFlagUpdate = " update GZS007 set SSSS014=-1 where GZS007004='A'";
const char* const kProbe =
    " Select * from GZS007 where GZS007002='GZU011011' AND GZS007005='A520000000000000GZSSYS002_002'"
    " AND [GUID]<>'A520000000000000GZU011011_013'\r\n";
const char* const kTargetUpdate = " update GZS007 set GZS007006=0 where [GUID]='A520000000000000GZU011011_013'";

// GZS007003 is in the table but not in Row, so rows inserted through SqliteFile::insert leave it
// NULL.
const char* const kGzs007Schema =
    "CREATE TABLE GZS007 ("
    " GUID TEXT, GZS007002 TEXT, GZS007003 TEXT, GZS007004 TEXT, GZS007005 TEXT,"
    " GZS007006 INTEGER, SSSS014 INTEGER);";

// Several statements in one string work because SqliteFile runs setup SQL through execSqlite,
// which runs every statement; the trigger fires only for updates naming GZS007006.
const char* const kKeyedGzs007Schema =
    "CREATE TABLE GZS007 (GUID TEXT PRIMARY KEY, GZS007002 TEXT, GZS007003 TEXT, GZS007004 TEXT,"
    " GZS007005 TEXT, GZS007006 INTEGER, SSSS014 INTEGER);"
    "CREATE TABLE audit (id INTEGER PRIMARY KEY, guid TEXT, what TEXT);"
    "CREATE TRIGGER audit_reset AFTER UPDATE OF GZS007006 ON GZS007 BEGIN"
    " INSERT INTO audit (guid, what) VALUES (NEW.GUID, 'reset'); END;";

// For example ("GZS007006", "no", "ABORT") gives "CREATE TRIGGER refuse_GZS007006 BEFORE UPDATE OF
// GZS007006 ON GZS007 BEGIN SELECT RAISE(ABORT, 'no'); END;"; the trigger's name comes from the
// column, so each column can have one.
std::string refusingTrigger(const std::string& column, const std::string& message, const char* action) {
    return "CREATE TRIGGER refuse_" + column + " BEFORE UPDATE OF " + column + " ON GZS007 BEGIN SELECT RAISE(" +
           action + ", '" + message + "'); END;";
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name, const std::string& value)
    : name_(std::move(name)) {
    // getenv gives null for an unset variable, leaving previous_ empty, so the destructor removes
    // the variable instead of restoring a value.
    if (const char* previous = std::getenv(name_.c_str())) previous_ = previous;
    set(name_, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() { set(name_, previous_); }

// A name no other folder has: create_directory fails on one that exists,
// so two tests never share one, on any system.
TempDir::TempDir() {
    // One engine per process, seeded once and shared by every TempDir; names run from
    // editdb-test-0 to editdb-test-999999999999, and after 100 taken names the constructor throws.
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate =
            std::filesystem::temp_directory_path() / ("editdb-test-" + std::to_string(random() % 1000000000000ULL));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no new folder could be made in " + std::filesystem::temp_directory_path().string());
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// Two NULL fields compare equal, and a NULL never equals a value, since std::optional compares
// that way.
bool Row::operator==(const Row& o) const {
    return guid == o.guid && gzs007002 == o.gzs007002 && gzs007004 == o.gzs007004 && gzs007005 == o.gzs007005 &&
           gzs007006 == o.gzs007006 && ssss014 == o.ssss014;
}

namespace {

// Prints name='value' or name=NULL, so a failure message tells an empty string ('') from NULL.
template <typename T>
void printField(std::ostream& out, const char* name, const std::optional<T>& value) {
    out << name << '=';
    if (value) out << '\'' << *value << '\'';
    else out << "NULL";
    out << ' ';
}

void bindText(sqlite3_stmt* statement, int index, const std::optional<std::string>& value) {
    // Length -1 reads up to the terminating NUL; SQLITE_TRANSIENT makes SQLite copy the text,
    // since the Row may change before the step.
    if (value) sqlite3_bind_text(statement, index, value->c_str(), -1, SQLITE_TRANSIENT);
    else sqlite3_bind_null(statement, index);
}

void bindInteger(sqlite3_stmt* statement, int index, const std::optional<std::int64_t>& value) {
    if (value) sqlite3_bind_int64(statement, index, *value);
    else sqlite3_bind_null(statement, index);
}

std::optional<std::string> columnText(sqlite3_stmt* statement, int index) {
    // NULL is tested first because sqlite3_column_text returns a null pointer for it, which no
    // std::string can be built from.
    if (sqlite3_column_type(statement, index) == SQLITE_NULL) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, index)));
}

std::optional<std::int64_t> columnInteger(sqlite3_stmt* statement, int index) {
    // sqlite3_column_int64 gives 0 for NULL, so only the type check tells NULL from zero.
    if (sqlite3_column_type(statement, index) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(statement, index);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Row& row) {
    out << "{ ";
    printField(out, "GUID", row.guid);
    printField(out, "GZS007002", row.gzs007002);
    printField(out, "GZS007004", row.gzs007004);
    printField(out, "GZS007005", row.gzs007005);
    printField(out, "GZS007006", row.gzs007006);
    printField(out, "SSSS014", row.ssss014);
    return out << '}';
}

SqliteFile::SqliteFile(std::filesystem::path path, const std::string& setupSql)
    : path_(std::move(path)), db_(openSqlite(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) {
    exec(setupSql);
}

void SqliteFile::exec(const std::string& sql) const { execSqlite(db_.get(), sql); }

void SqliteFile::insert(const std::vector<Row>& rows) const {
    // One statement is prepared and reused for every row; each row rebinds all six parameters, so
    // nothing is carried over from the row before.
    const SqliteStatement insert = prepareSqlite(db_.get(),
                                                 "INSERT INTO GZS007 (GUID, GZS007002, GZS007004, GZS007005, GZS007006, SSSS014)"
                                                 " VALUES (?, ?, ?, ?, ?, ?)");
    for (const Row& row : rows) {
        bindText(insert.get(), 1, row.guid);
        bindText(insert.get(), 2, row.gzs007002);
        bindText(insert.get(), 3, row.gzs007004);
        bindText(insert.get(), 4, row.gzs007005);
        bindInteger(insert.get(), 5, row.gzs007006);
        bindInteger(insert.get(), 6, row.ssss014);
        // Each insert commits on its own, so rows before a failing one stay in the table when this
        // throws.
        if (sqlite3_step(insert.get()) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_.get()));
        sqlite3_reset(insert.get());
    }
}

std::vector<Row> SqliteFile::rows() const {
    const SqliteStatement select = prepareSqlite(
        db_.get(), "SELECT GUID, GZS007002, GZS007004, GZS007005, GZS007006, SSSS014 FROM GZS007 ORDER BY rowid");
    std::vector<Row> rows;
    while (sqlite3_step(select.get()) == SQLITE_ROW) {
        rows.push_back(Row{columnText(select.get(), 0), columnText(select.get(), 1), columnText(select.get(), 2),
                           columnText(select.get(), 3), columnInteger(select.get(), 4),
                           columnInteger(select.get(), 5)});
    }
    return rows;
}

std::int64_t SqliteFile::count(const std::string& sql) const {
    const SqliteStatement select = prepareSqlite(db_.get(), sql);
    // A query such as "SELECT count(*) FROM audit" always yields one row; one that yields none
    // throws with its text.
    if (sqlite3_step(select.get()) != SQLITE_ROW) throw std::runtime_error("no row: " + sql);
    return sqlite3_column_int64(select.get(), 0);
}

std::string dumpDatabase(const std::filesystem::path& path) {
    const SqliteDatabase db = openSqlite(path, SQLITE_OPEN_READWRITE);
    std::string text;
    const SqliteStatement tables =
        prepareSqlite(db.get(), "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name");
    while (sqlite3_step(tables.get()) == SQLITE_ROW) {
        const std::string table = reinterpret_cast<const char*>(sqlite3_column_text(tables.get(), 0));
        text += "table " + table + "\n";
        const SqliteStatement rows = prepareSqlite(db.get(), "SELECT * FROM \"" + table + "\" ORDER BY rowid");
        while (sqlite3_step(rows.get()) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(rows.get()); ++i) {
                const auto* value = sqlite3_column_text(rows.get(), i);
                // Each value is written as its SQLite type code, a colon, its text and a bar:
                // integer 1 becomes "1:1|", text '1' "3:1|", NULL "5:|", so equal text of
                // different types still differs.
                text += std::to_string(sqlite3_column_type(rows.get(), i)) + ":" +
                        (value ? reinterpret_cast<const char*>(value) : "") + "|";
            }
            text += "\n";
        }
    }
    return text;
}

StatementLog::StatementLog(dataaccess::DbConnection& connection) {
    // The callback holds this log's address: the log must outlive the connection's use of it, and
    // a copy of the log records nothing.
    connection.OnWillExecute([this](std::u16string_view text) { texts_.push_back(dataaccess::toUtf8(text)); });
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops each '\n' but keeps a '\r'; a last line without a newline is still kept, and
    // "" gives no lines.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string reportField(const std::string& out, const std::string& label) {
    for (const std::string& line : splitLines(out))
        if (line.rfind(label, 0) == 0) return line.substr(line.find_first_not_of(' ', label.size()));
    // The placeholder makes a missing line show in a failed comparison rather than match an empty
    // expectation.
    return "<no " + label + " line>";
}

std::vector<std::string> reportTable(const std::string& out) {
    std::vector<std::string> rows;
    bool inTable = false;
    for (const std::string& line : splitLines(out)) {
        // The heading must match the whole line and is not itself kept; the rows end at the first
        // empty line, and without a heading the result is empty.
        if (std::regex_match(line, std::regex(R"(\s+#\s+rows\s+time\s+statement)"))) inTable = true;
        else if (inTable && line.empty()) break;
        else if (inTable) rows.push_back(line);
    }
    return rows;
}

}  // namespace testsupport
