/*
 * Builds each test database the provider tests run on, and reads and writes its GZS007 table
 * without the data-access layer: SQLite through a file helper, MariaDB and PostgreSQL by running
 * their command-line clients. Backend's insert and rows turn Row values into one multi-row INSERT
 * and back, leaving engine specifics to the virtual exec, query and insertionOrder. Server
 * backends take a database name unique to the run, create that database and the table in their
 * constructors, and drop it in their destructors. Their clients print tab-separated text that
 * parseRows turns into Values. testServers reads the fixture's record once, and requireOdbcDriver
 * stops an ODBC backend early when its driver is not registered.
 */
#include "Backends.h"

#include <sqlite3.h>

// Windows' ODBC headers use its types without including them.
#if defined(_WIN32)
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

namespace providers {
namespace {

using testsupport::ProcessResult;
using testsupport::runProcess;

// SQL text for a value; the servers' clients get no parameters. MariaDB
// reads a backslash as an escape, so none may appear in test data.
std::string literal(const std::optional<std::string>& value) {
    // A missing value becomes the bare keyword NULL, never a quoted string.
    if (!value) return "NULL";
    // The whole value is refused before quoting, so no backslash reaches MariaDB, which would read
    // it as an escape where SQLite would not.
    if (value->find('\\') != std::string::npos) throw std::invalid_argument("test data may not hold a backslash");
    std::string text = "'";
    // Each single quote is doubled, so it's becomes 'it''s'; every other byte is copied as it is.
    for (char c : *value) text += c == '\'' ? std::string("''") : std::string(1, c);
    return text + "'";
}

// Integers go in unquoted: 5 becomes 5, and an empty optional becomes NULL.
std::string literal(const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : "NULL"; }

std::optional<std::int64_t> integer(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    // std::stoll throws on text that is not a number, so a non-integer in an integer column fails
    // the read instead of passing.
    return std::stoll(*text);
}

// A name no other test of this run uses, for a database of its own.
std::string uniqueDatabaseName() {
    // The counter gives each call its own suffix, and the random number sets this process apart
    // from others on the same server: the third call of a run that drew 42 gives editdb_42_2.
    static std::atomic<int> counter{0};
    static const unsigned run = std::random_device{}();
    return "editdb_" + std::to_string(run) + "_" + std::to_string(counter++);
}

// A client's tab-separated output, one line a row; the text NULL is NULL.
std::vector<Values> parseRows(const std::string& out) {
    std::vector<Values> rows;
    std::istringstream lines(out);
    // Every line is a row, even an empty one, which yields one empty-text value; empty output
    // yields no rows at all.
    for (std::string line; std::getline(lines, line);) {
        Values values;
        std::size_t start = 0;
        // Walks the tabs: the line a, tab, NULL, tab gives a, then NULL, then the empty text after
        // the last tab; a line without a tab is one field.
        for (std::size_t tab = line.find('\t');; tab = line.find('\t', start)) {
            const std::string field = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
            values.push_back(field == "NULL" ? std::nullopt : std::optional<std::string>(field));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        rows.push_back(std::move(values));
    }
    return rows;
}

// The output of a client run that must succeed.
std::string checked(const ProcessResult& result, const std::string& sql) {
    // A non-zero exit throws with the client's stderr and the SQL, so a failed setup stops the
    // test before it reads a half-made table.
    if (result.exitCode != 0)
        throw std::runtime_error("the database client failed (exit " + std::to_string(result.exitCode) +
                                 "): " + result.err + "  in: " + sql);
    return result.out;
}

// A fresh SQLite file with the standard table, reached natively or
// through the SQLite3 ODBC driver.
class SqliteBackend final : public Backend {
public:
    explicit SqliteBackend(bool odbc) : odbc_(odbc) {
        // Only the ODBC variant needs the driver check; the native provider opens the file itself.
        if (odbc_) requireOdbcDriver("SQLite3", "libsqliteodbc");
    }

    std::string connectionString() const override {
        return odbc_ ? "odbc:Driver={SQLite3};Database=" + testsupport::driverPath(file_.path()) : file_.path().string();
    }
    bool viaOdbc() const override { return odbc_; }
    // The SQLite3 ODBC driver takes one statement per text, so batch cases skip it.
    bool acceptsBatches() const override { return !odbc_; }
    void exec(const std::string& sql) const override { file_.exec(sql); }

    std::vector<Values> query(const std::string& sql) const override {
        return testsupport::allRows(file_.handle(), sql);
    }

protected:
    // rowid follows insertion order as long as rows are only added.
    const char* insertionOrder() const override { return "rowid"; }

private:
    bool odbc_;
    // Declared before file_ so that the directory exists when the file is made in it; members are
    // destroyed in reverse order, so the file goes before its directory.
    testsupport::TempDir dir_;
    testsupport::SqliteFile file_{dir_ / "gzs007.db", testsupport::kGzs007Schema};
};

// GZS007 on a server, in insertion order by SEQ; the correction never names
// SEQ, and `Select *` passing it over is of no concern.
std::string serverSchema(const char* sequenceColumn, const std::string& tableOptions) {
    // For example, serverSchema("SEQ SERIAL PRIMARY KEY", "") ends the column list with SSSS014
    // INTEGER, SEQ SERIAL PRIMARY KEY).
    return std::string("CREATE TABLE GZS007 (GUID VARCHAR(64), GZS007002 VARCHAR(64), GZS007003 VARCHAR(64),"
                       " GZS007004 VARCHAR(64), GZS007005 VARCHAR(64), GZS007006 INTEGER, SSSS014 INTEGER, ") +
           sequenceColumn + ")" + tableOptions;
}

TestServers loadServers() {
    const char* path = std::getenv("EDITDB_TEST_SERVERS");
    // An unset and an empty variable are both treated as missing.
    if (!path || !*path)
        throw std::runtime_error("EDITDB_TEST_SERVERS is not set: run the server tests through ctest, whose "
                                 "fixture starts the servers (scripts/test.sh does)");
    std::map<std::string, std::string> state = testsupport::readServersState(path);
    TestServers servers;
    // A SKIPPED entry returns at once with only the reason filled in, so callers must check
    // skipped before any other field.
    if (state.count("SKIPPED")) {
        servers.skipped = state["SKIPPED"];
        return servers;
    }
    // Every other key is required; a missing one throws naming the file and the key, instead of
    // leaving the field empty.
    auto take = [&](const char* key) {
        if (!state.count(key)) throw std::runtime_error(std::string(path) + " lacks " + key);
        return state[key];
    };
    servers.mariadbSocket = take("MARIADB_SOCKET");
    servers.mariadbPid = std::stoi(take("MARIADB_PID"));
    servers.mariadbClient = take("MARIADB_CLIENT");
    servers.postgresSocketDir = take("POSTGRES_SOCKET_DIR");
    servers.postgresPort = take("POSTGRES_PORT");
    servers.postgresUser = take("POSTGRES_USER");
    servers.psql = take("PSQL");
    return servers;
}

}  // namespace

void Backend::insert(const std::vector<Row>& rows) const {
    // No rows send nothing, since an INSERT with an empty VALUES list is not valid SQL.
    if (rows.empty()) return;
    // GZS007003 is left out, so every inserted row holds NULL there, and the server tables fill
    // SEQ themselves.
    std::string sql = "INSERT INTO GZS007 (GUID, GZS007002, GZS007004, GZS007005, GZS007006, SSSS014) VALUES ";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        // All rows go in one statement: two rows give VALUES (...), (...).
        sql += (i ? ", (" : "(") + literal(r.guid) + ", " + literal(r.gzs007002) + ", " + literal(r.gzs007004) +
               ", " + literal(r.gzs007005) + ", " + literal(r.gzs007006) + ", " + literal(r.ssss014) + ")";
    }
    exec(sql);
}

std::vector<Row> Backend::rows() const {
    std::vector<Row> rows;
    // Ordering by the backend's insertionOrder returns rows in the order insert wrote them, so
    // tests can compare whole vectors.
    for (const Values& v : query(std::string("SELECT GUID, GZS007002, GZS007004, GZS007005, GZS007006, SSSS014"
                                             " FROM GZS007 ORDER BY ") +
                                 insertionOrder())) {
        // at throws if a backend returns fewer than six columns; the two integer columns are
        // parsed from text here.
        rows.push_back(Row{v.at(0), v.at(1), v.at(2), v.at(3), integer(v.at(4)), integer(v.at(5))});
    }
    return rows;
}

// Each factory call builds a fresh backend, and so a fresh database; the second field marks the
// providers that need the fixture's servers.
const Provider kSqliteNative{"SqliteNative", false, [] { return std::unique_ptr<Backend>(new SqliteBackend(false)); }};
const Provider kSqliteOdbc{"SqliteOdbc", false, [] { return std::unique_ptr<Backend>(new SqliteBackend(true)); }};
const Provider kMariaDb{"MariaDb", true, [] { return std::unique_ptr<Backend>(new MariaDbBackend()); }};
const Provider kPostgresDeclareFetch{"PostgresDeclareFetch", true,
                                     [] { return std::unique_ptr<Backend>(new PostgresBackend(true)); }};

const TestServers& testServers() {
    // Read on the first call only; if loadServers throws, the next call tries again, as C++ does
    // for a static whose initialization failed.
    static const TestServers servers = loadServers();
    return servers;
}

MariaDbBackend::MariaDbBackend(const char* collation, const char* sessionSetup)
    : database_(uniqueDatabaseName()), sessionSetup_(sessionSetup ? sessionSetup : "") {
    // The driver is checked before anything is created, so a missing driver leaves nothing on the
    // server.
    requireOdbcDriver("MariaDB Unicode", "odbc-mariadb");
    // Run with no database selected, since the new one does not exist yet.
    run("CREATE DATABASE " + database_, "");
    exec(serverSchema("SEQ INTEGER AUTO_INCREMENT PRIMARY KEY",
                      std::string(" CHARACTER SET utf8mb4 COLLATE ") + collation));
}

MariaDbBackend::~MariaDbBackend() {
    // A throwing destructor during unwinding would end the program, so a failed drop is swallowed.
    try {
        run("DROP DATABASE " + database_, "");
    } catch (const std::exception&) {
        // The fixture removes the whole server at the end of the run.
    }
}

// Exactly what the README shows, with the fixture's socket.
std::string MariaDbBackend::connectionString() const {
    std::string text = "odbc:Driver={MariaDB Unicode};Socket=" + testServers().mariadbSocket + ";User=root;Database=" +
                       database_;
    // An empty setup, as from a null sessionSetup, adds no INITSTMT.
    if (!sessionSetup_.empty()) text += ";INITSTMT=" + sessionSetup_;
    return text;
}

void MariaDbBackend::exec(const std::string& sql) const { run(sql, database_); }

std::vector<Values> MariaDbBackend::query(const std::string& sql) const { return parseRows(run(sql, database_)); }

std::string MariaDbBackend::run(const std::string& sql, const std::string& database) const {
    const TestServers& servers = testServers();
    // --no-defaults ignores option files, --batch prints tab-separated rows, --skip-column-names
    // drops the header and --raw leaves values unescaped, the shape parseRows expects.
    std::vector<std::string> argv{servers.mariadbClient, "--no-defaults", "--socket=" + servers.mariadbSocket,
                                  "--user=root", "--batch", "--skip-column-names", "--raw"};
    // An empty name selects no database, as CREATE and DROP DATABASE need.
    if (!database.empty()) argv.push_back("--database=" + database);
    argv.insert(argv.end(), {"--execute", sql});
    return checked(runProcess(argv), sql);
}

PostgresBackend::PostgresBackend(bool declareFetch) : database_(uniqueDatabaseName()), declareFetch_(declareFetch) {
    requireOdbcDriver("PostgreSQL Unicode", "odbc-postgresql");
    // Run in the postgres database, since the new one cannot be connected to before it exists.
    checked(run("CREATE DATABASE " + database_, "postgres"), "CREATE DATABASE");
    exec(serverSchema("SEQ SERIAL PRIMARY KEY", ""));
}

// WITH (FORCE) drops the database even while connections remain; the result is not checked, so a
// failure here does not throw.
PostgresBackend::~PostgresBackend() { run("DROP DATABASE " + database_ + " WITH (FORCE)", "postgres"); }

std::string PostgresBackend::connectionString() const {
    const TestServers& servers = testServers();
    return "odbc:Driver={PostgreSQL Unicode};Servername=" + servers.postgresSocketDir + ";Port=" +
           servers.postgresPort + ";Database=" + database_ + ";Username=" + servers.postgresUser +
           (declareFetch_ ? ";UseDeclareFetch=1;Fetch=10" : "");
}

// run leaves its result unchecked so that refusal can read a failure; exec and query check it
// here.
void PostgresBackend::exec(const std::string& sql) const { checked(run(sql, database_), sql); }

std::vector<Values> PostgresBackend::query(const std::string& sql) const {
    return parseRows(checked(run(sql, database_), sql));
}

std::string PostgresBackend::refusal(const std::string& sql) const {
    const ProcessResult result = run(sql, database_);
    const std::string marker = "ERROR:  ";
    const std::size_t start = result.err.find(marker);
    // A zero exit, or no ERROR line, means the server did not refuse, which is itself a test
    // failure.
    if (result.exitCode == 0 || start == std::string::npos)
        throw std::runtime_error("the server accepted, or psql said no ERROR for: " + sql + "\n" + result.err);
    const std::size_t from = start + marker.size();
    // Returns the rest of the ERROR line: for ERROR:  relation "x" does not exist and a newline,
    // it gives relation "x" does not exist; with no newline, substr takes the remainder.
    return result.err.substr(from, result.err.find('\n', from) - from);
}

ProcessResult PostgresBackend::run(const std::string& sql, const std::string& database) const {
    const TestServers& servers = testServers();
    // ON_ERROR_STOP makes a failing statement end psql with a non-zero exit, and unaligned
    // tuples-only output with tab separators and NULL printed as NULL matches MariaDB's client for
    // parseRows.
    return runProcess({servers.psql, "--no-psqlrc", "--quiet", "--host=" + servers.postgresSocketDir,
                       "--port=" + servers.postgresPort, "--username=" + servers.postgresUser,
                       "--dbname=" + database, "--set=ON_ERROR_STOP=1", "--no-align", "--tuples-only",
                       "--field-separator=\t", "--pset=null=NULL", "--command=" + sql});
}

// The driver manager's own list of drivers, as SQLDrivers gives it: the
// same question on unixODBC and on Windows' odbc32 (which Wine hands to
// the machine's unixODBC).
bool driverRegistered(const std::string& name) {
    SQLHENV environment = SQL_NULL_HENV;
    // Without an environment handle there is no list to read, and the driver counts as absent.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment))) return false;
    // ODBC 3 behaviour is declared on the environment before SQLDrivers uses it.
    SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    bool found = false;
    SQLCHAR description[512];
    SQLCHAR attributes[2048];
    SQLSMALLINT descriptionLength = 0, attributesLength = 0;
    // Starts with SQL_FETCH_FIRST, then SQL_FETCH_NEXT, until a name matches or SQLDrivers stops
    // succeeding after the last driver.
    for (SQLUSMALLINT direction = SQL_FETCH_FIRST;
         !found && SQL_SUCCEEDED(SQLDrivers(environment, direction, description, sizeof description, &descriptionLength,
                                            attributes, sizeof attributes, &attributesLength));
         direction = SQL_FETCH_NEXT)
        found = name == reinterpret_cast<const char*>(description);
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    return found;
}

void requireOdbcDriver(const std::string& name, const std::string& package) {
    // Only drivers found are remembered, so a present driver is asked about once per process while
    // a missing one is looked up, and fails, every time.
    static std::set<std::string> known;
    if (known.count(name)) return;
    if (!driverRegistered(name))
        throw std::runtime_error("the ODBC driver [" + name + "] is not registered with the driver manager: install "
                                 "the Debian package " + package + " (scripts/test.sh installs it)");
    known.insert(name);
}

}  // namespace providers
