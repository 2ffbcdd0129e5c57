#include "MariaDbEngine.h"

#include "Statements.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* workDatabase = "editdb_bench_work";

// The generated table in MariaDB's types. A binary collation without pad
// compares as SQLite does: 'a' is not 'A', and trailing spaces count.
constexpr const char* schema =
    "CREATE TABLE GZS007 ("
    " GUID VARCHAR(64) NOT NULL PRIMARY KEY, GZS007001 VARCHAR(32), GZS007002 VARCHAR(32),"
    " GZS007003 VARCHAR(64), GZS007004 VARCHAR(8), GZS007005 VARCHAR(64), GZS007006 INTEGER,"
    " GZS007007 DOUBLE, GZS007008 DOUBLE, GZS007009 VARCHAR(16), GZS007010 VARCHAR(255),"
    " GZS007011 VARCHAR(32), GZS007012 INTEGER, SSSS001 VARCHAR(32), SSSS002 VARCHAR(32),"
    " SSSS003 VARCHAR(32), SSSS010 INTEGER, SSSS014 INTEGER)"
    " ENGINE=InnoDB CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin";

std::string pristineDatabase(const Shape& shape) {
    return "editdb_bench_" + std::to_string(shape.rows) + "_" + std::to_string(shape.matches);
}

// A quoted literal for a path or text the benchmark made itself.
std::string literal(const std::string& text) {
    if (text.find_first_of("'\\") != std::string::npos)
        throw std::invalid_argument("a quote or backslash in " + text);
    return "'" + text + "'";
}

// One field of LOAD DATA's default format: tab-separated, one row a line.
// The generator makes none of the characters that format would escape.
void field(std::ostream& out, const std::string& value, char after = '\t') {
    if (value.find_first_of("\t\n\\") != std::string::npos)
        throw std::logic_error("a generated value needs escaping: " + value);
    out << value << after;
}

void field(std::ostream& out, std::int64_t value) { out << value << '\t'; }

void field(std::ostream& out, double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    out << text << '\t';
}

void writeRow(std::ostream& out, const Row& row) {
    field(out, row.guid);
    field(out, row.code);
    field(out, row.group);
    field(out, row.name);
    field(out, row.flag);
    field(out, row.parent);
    field(out, row.state);
    field(out, row.quantity);
    field(out, row.price);
    field(out, row.unit);
    field(out, row.description);
    field(out, row.validFrom);
    field(out, row.sortOrder);
    field(out, row.createdBy);
    field(out, row.createdAt);
    field(out, row.changedAt);
    field(out, row.version);
    out << row.flag014 << '\n';
}

void copyReplacing(const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

}  // namespace

MariaDbEngine::MariaDbEngine(MariaDbServer server)
    : server_(std::move(server)), exportDirectory_(server_.dataDirectory.parent_path() / "bench-exports") {
    fs::create_directories(exportDirectory_);
    MariaDbClient client(server_, "");
    client.run(std::string("CREATE DATABASE IF NOT EXISTS ") + workDatabase);
    dirtyPagesLimit_ = client.value("SELECT @@GLOBAL.innodb_max_dirty_pages_pct");
}

MariaDbEngine::~MariaDbEngine() {
    try {
        discardCopy();
    } catch (...) {
        // The server and all its data go when the benchmark's script stops it.
    }
}

std::string MariaDbEngine::description() const {
    MariaDbClient client(server_, "");
    return "MariaDB " + client.value("SELECT VERSION()") + " through the ODBC provider (MariaDB Unicode driver), data in " +
           server_.dataDirectory.string();
}

std::string MariaDbEngine::connectionStringFor(const std::string& database) const {
    // The probe and the second update name [GUID]: MariaDB reads brackets
    // as quotes only in its MSSQL mode, which the driver sets on connecting.
    return "odbc:Driver={MariaDB Unicode};Socket=" + server_.socket + ";User=root;Database=" + database +
           ";INITSTMT=SET SESSION sql_mode='MSSQL'";
}

std::string MariaDbEngine::connectionString() const { return connectionStringFor(workDatabase); }

std::string MariaDbEngine::pristineConnectionString(const Shape& shape) const {
    return connectionStringFor(pristineDatabase(shape));
}

fs::path MariaDbEngine::exportPath(const Shape& shape, const char* extension) const {
    return exportDirectory_ / ("gzs007-v" + std::to_string(generatorVersion) + "-" + shape.key() + extension);
}

// The rows go through a file in LOAD DATA's format: the fastest way in,
// and one the client streams to the server without holding it.
void MariaDbEngine::load(const Shape& shape, const std::string& database) const {
    const fs::path file = exportDirectory_ / (shape.key() + ".tsv");
    {
        std::ofstream out(file, std::ios::binary);
        RowGenerator rows(shape);
        Row row;
        while (rows.next(row)) writeRow(out, row);
        if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
    }
    MariaDbClient client(server_, database);
    client.run("DROP TABLE IF EXISTS GZS007;\n" + std::string(schema) + ";\nLOAD DATA LOCAL INFILE " +
               literal(file.string()) + " INTO TABLE GZS007");
    fs::remove(file);
}

// FLUSH TABLES ... FOR EXPORT writes the table out whole and holds it
// still while the session keeps its lock: the files copied then are a
// consistent tablespace that IMPORT TABLESPACE accepts.
void MariaDbEngine::exportTablespace(const Shape& shape, const std::string& database) const {
    MariaDbClient client(server_, database);
    client.run("FLUSH TABLES GZS007 FOR EXPORT");
    for (const char* extension : {".ibd", ".cfg"}) {
        const fs::path partial = exportPath(shape, extension).string() + ".partial";
        copyReplacing(server_.dataDirectory / database / (std::string("GZS007") + extension), partial);
        fs::rename(partial, exportPath(shape, extension));
    }
    client.run("UNLOCK TABLES");
}

void MariaDbEngine::prepare(const Shape& shape) {
    if (fs::exists(exportPath(shape, ".ibd")) && fs::exists(exportPath(shape, ".cfg"))) return;
    const std::string database = pristineDatabase(shape);
    MariaDbClient(server_, "").run("CREATE DATABASE IF NOT EXISTS " + database);
    load(shape, database);
    exportTablespace(shape, database);
}

// The copy is the pristine tablespace imported into a new, empty table of
// the same definition. Its every page is then read once, so that the runs
// find it in the buffer pool, and the server is let settle.
void MariaDbEngine::freshCopy(const Shape& shape) {
    MariaDbClient client(server_, workDatabase);
    client.run("DROP TABLE IF EXISTS GZS007;\nCREATE TABLE GZS007 LIKE " + pristineDatabase(shape) +
               ".GZS007;\nALTER TABLE GZS007 DISCARD TABLESPACE");
    for (const char* extension : {".ibd", ".cfg"})
        copyReplacing(exportPath(shape, extension), server_.dataDirectory / workDatabase / (std::string("GZS007") + extension));
    client.run("ALTER TABLE GZS007 IMPORT TABLESPACE;\nSELECT COUNT(*) FROM GZS007");
    settle();
}

// Importing leaves every page of the copy dirty, and the last run's update
// leaves undo records to purge; the server writes and purges them in the
// background, which would fall on whichever side ran next. Dropping the
// dirty-page limit to 0 makes it write them all out now; the limit is put
// back once nothing is dirty and nothing is left to purge.
void MariaDbEngine::settle() const {
    MariaDbClient client(server_, "");
    client.run("SET GLOBAL innodb_max_dirty_pages_pct=0");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (client.value("SELECT SUM(VARIABLE_VALUE) FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME IN"
                        " ('INNODB_BUFFER_POOL_PAGES_DIRTY', 'INNODB_HISTORY_LIST_LENGTH')") != "0") {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the MariaDB server did not settle within two minutes");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    client.run("SET GLOBAL innodb_max_dirty_pages_pct=" + dirtyPagesLimit_);
}

// The floor: the three statements sent by the command-line client on a
// session that is connected, in the same SQL mode, before the window
// opens. The probe's rows come back to the client, as they come back to
// the driver on the call side; the second update is sent only once the
// probe has answered with a row. Each batch costs the floor one more round
// trip, for the marker that ends it, than the statements themselves.
Timing MariaDbEngine::runFloor() {
    MariaDbClient client(server_, workDatabase);
    client.run("SET SESSION sql_mode='MSSQL'");
    const Stopwatch stopwatch;
    const std::size_t found = client.run(std::string(statements::flagUpdate) + ";\n" + statements::otherRowProbe);
    if (found > 0) client.run(statements::targetUpdate);
    return stopwatch.elapsed();
}

Digest MariaDbEngine::digest() const {
    MariaDbClient client(server_, workDatabase);
    std::istringstream fields(client.value(std::string("SELECT COUNT(*), COALESCE(SUM(SSSS014=-1), 0),"
                                                       " (SELECT GZS007006 FROM GZS007 WHERE GUID='") +
                                           statements::targetGuid + "') FROM GZS007"));
    Digest digest;
    if (!(fields >> digest.rows >> digest.flagged >> digest.targetState))
        throw std::runtime_error("cannot read back the working table");
    return digest;
}

void MariaDbEngine::discardCopy() { MariaDbClient(server_, workDatabase).run("DROP TABLE IF EXISTS GZS007"); }

}  // namespace bench
