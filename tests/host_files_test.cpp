// editdb-host's own files and its last ways out, through the real program
// on real SQLite files: the names after --backup and --undo-file, and the
// database's, taken as plain paths; what it creates readable by its owner
// alone; a backup beside a steady writer; a signal while the undo file is
// written, and a second one that ends the program at once; what SQLite's
// record of changes cannot hold; and what an emergency exit removes.
// POSIX only: symbolic and hard links, the umask, SIGTERM.

#include "CancelTimeLimit.h"
#include "EmergencyExit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

using namespace testsupport;

namespace {

const Row kTarget{kTargetGuid, kGroup, "A", kParent, 7, 0};
const Row kOther{kOtherGuid, kGroup, "B", kParent, 1, 0};
const Row kFlagged{"G-flag", "X", "A", "P", 2, 0};

void createDatabase(const std::filesystem::path& path, const std::string& schema, const std::vector<Row>& rows) {
    const SqliteFile db(path, schema);
    db.insert(rows);
}

// A folder as the current one while it lives: names spelt relative to it.
class ScopedCurrentPath {
public:
    explicit ScopedCurrentPath(const std::filesystem::path& path) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~ScopedCurrentPath() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }
    ScopedCurrentPath(const ScopedCurrentPath&) = delete;
    ScopedCurrentPath& operator=(const ScopedCurrentPath&) = delete;

private:
    std::filesystem::path previous_;
};

// This process's umask while it lives; the programs it starts inherit it.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

mode_t permissionsOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return static_cast<mode_t>(-1);
    return status.st_mode & 07777;
}

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every entry of `folder` by name: a file's bytes, a link's target.
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        entries[name] = entry.is_symlink() ? "-> " + std::filesystem::read_symlink(entry.path()).string()
                                           : contentOf(entry.path());
    }
    return entries;
}

// ---------------------------------------------------------------------------
// Names: a file's path, as written, never a URI or one of SQLite's special
// names; never the database, however spelt, nor the files SQLite keeps
// beside it. Each case runs for --backup and for --undo-file, in the test's
// folder as the current one.

struct NameCase {
    const char* name;
    const char* fileName;        // after "OPTION="; "{folder}" stands for the test folder's name
    const char* connection;      // CONNECTION
    const char* extraDatabase;   // a copy of gzs007.db made under this name first, or nullptr
    int exitCode;
    const char* message;         // on standard error, or nullptr
    const char* created;         // the file a run that goes ahead creates, or nullptr
    const char* changed;         // the database a run that goes ahead changes, or nullptr
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class HostFileNames : public ::testing::TestWithParam<std::tuple<const char*, NameCase>> {
protected:
    TempDir dir;

    void SetUp() override {
        createDatabase(dir / "gzs007.db", kKeyedGzs007Schema, {kTarget, kOther, kFlagged});
        createDatabase(dir / "precious.db", kKeyedGzs007Schema, {kOther});
        std::ofstream(dir / "taken") << "already here\n";
        std::filesystem::create_symlink("gzs007.db", dir / "link.db");
        std::filesystem::create_hard_link(dir / "gzs007.db", dir / "hard.db");
    }
};

std::string nameCaseName(const ::testing::TestParamInfo<HostFileNames::ParamType>& info) {
    return std::string(std::get<0>(info.param) == std::string("--backup") ? "Backup" : "UndoFile") +
           std::get<1>(info.param).name;
}

// Refused: exit status 2 and nothing in the folder changed. Gone ahead:
// only the named file is new, and only the database the run was given
// changed (under all its names).
TEST_P(HostFileNames, AreTakenAsPlainPaths) {
    const auto& [option, c] = GetParam();
    if (c.extraDatabase) std::filesystem::copy_file(dir / "gzs007.db", dir / c.extraDatabase);
    const std::string databaseBefore = dumpDatabase(dir / "gzs007.db");
    std::map<std::string, std::string> expected = snapshot(dir.path());
    const ScopedCurrentPath inFolder(dir.path());

    const std::string fileName =
        std::regex_replace(c.fileName, std::regex(R"(\{folder\})"), dir.path().filename().string());
    const ProcessResult result = runProcess({hostPath().string(), std::string(option) + "=" + fileName,
                                             pluginPath().string(), c.connection});

    EXPECT_EQ(result.exitCode, c.exitCode) << result.err << result.out;
    if (c.message) {
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    const std::map<std::string, std::string> after = snapshot(dir.path());
    if (c.changed) {
        EXPECT_NE(after.at(c.changed), expected.at(c.changed)) << "the run went to " << c.changed;
        for (auto& [name, content] : expected)
            if (std::filesystem::equivalent(dir / name, dir / c.changed)) content = after.at(name);
    }
    if (c.created) {
        ASSERT_EQ(after.count(c.created), 1u) << c.created << " was not created";
        expected[c.created] = after.at(c.created);
        EXPECT_EQ(permissionsOf(dir / c.created), 0600u);
        if (option == std::string("--backup")) {
            EXPECT_EQ(dumpDatabase(dir / c.created), databaseBefore);
        } else {
            const ProcessResult shown = runProcess({hostPath().string(), "--show-undo", c.created});
            EXPECT_EQ(shown.exitCode, 0) << shown.err;
        }
    }
    EXPECT_EQ(after, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostFileNames,
    ::testing::Combine(
        ::testing::Values("--backup", "--undo-file"),
        ::testing::Values(
            NameCase{"Empty", "", "gzs007.db", nullptr, 2, "needs a file name", nullptr, nullptr},
            NameCase{"Memory", ":memory:", "gzs007.db", nullptr, 2, "not ':memory:'", nullptr, nullptr},
            NameCase{"ExistingFile", "taken", "gzs007.db", nullptr, 2, "'taken' exists already", nullptr, nullptr},
            NameCase{"TheDatabase", "gzs007.db", "gzs007.db", nullptr, 2, "names the database itself", nullptr, nullptr},
            NameCase{"TheDatabaseWithDotSlash", "./gzs007.db", "gzs007.db", nullptr, 2, "names the database itself",
                     nullptr, nullptr},
            NameCase{"TheDatabaseThroughASymlink", "link.db", "gzs007.db", nullptr, 2, "names the database itself",
                     nullptr, nullptr},
            NameCase{"TheDatabaseThroughAHardLink", "hard.db", "gzs007.db", nullptr, 2, "names the database itself",
                     nullptr, nullptr},
            NameCase{"TheDatabaseGivenAsAConnectionString", "./gzs007.db", "sqlite:Database=gzs007.db;BusyTimeout=100",
                     nullptr, 2, "names the database itself", nullptr, nullptr},
            NameCase{"TheJournal", "gzs007.db-journal", "gzs007.db", nullptr, 2, "the database's rollback journal",
                     nullptr, nullptr},
            NameCase{"TheWriteAheadLog", "./gzs007.db-wal", "gzs007.db", nullptr, 2, "the database's write-ahead log",
                     nullptr, nullptr},
            NameCase{"TheSharedMemoryIndex", "gzs007.db-shm", "gzs007.db", nullptr, 2,
                     "the database's shared-memory index", nullptr, nullptr},
            // SQLite names the journal after the database's resolved path.
            NameCase{"TheJournalOfTheDatabaseALinkNames", "gzs007.db-journal", "link.db", nullptr, 2,
                     "the database's rollback journal", nullptr, nullptr},
            NameCase{"TheJournalUnderTheLinksName", "link.db-wal", "link.db", nullptr, 2,
                     "the database's write-ahead log", nullptr, nullptr},
            // Another name of the database: whoever opens it under that
            // name would take the file for a hot journal, and delete it.
            NameCase{"TheJournalOfTheDatabasesOtherName", "gzs007.db-journal", "hard.db", nullptr, 2,
                     "the database's rollback journal", nullptr, nullptr},
            NameCase{"TheWriteAheadLogOfAHardLink", "hard.db-wal", "gzs007.db", nullptr, 2,
                     "the database's write-ahead log", nullptr, nullptr},
            NameCase{"TheJournalThroughTheFolderAgain", "../{folder}/gzs007.db-journal", "gzs007.db", nullptr, 2,
                     "the database's rollback journal", nullptr, nullptr},
            // Read as a URI, these would name precious.db, or no file at all.
            NameCase{"UriOfAnotherDatabase", "file:precious.db", "gzs007.db", nullptr, 0, nullptr, "file:precious.db",
                     "gzs007.db"},
            NameCase{"UriWithParameters", "file:copy.db?mode=memory", "gzs007.db", nullptr, 0, nullptr,
                     "file:copy.db?mode=memory", "gzs007.db"},
            // The database's own name: a URI would open gzs007.db with its
            // locking off; as a plain name there is no such file, and none
            // is created.
            NameCase{"DatabaseUriThatNamesNoFile", "new-file", "file:gzs007.db?nolock=1", nullptr, 1,
                     "unable to open database file", nullptr, nullptr},
            NameCase{"DatabaseUriInAConnectionString", "new-file", "sqlite:Database=file:gzs007.db?nolock=1", nullptr, 1,
                     "unable to open database file", nullptr, nullptr},
            NameCase{"DatabaseUriThatIsAFilesName", "new-file", "file:gzs007.db?nolock=1", "file:gzs007.db?nolock=1", 0,
                     nullptr, "new-file", "file:gzs007.db?nolock=1"})),
    nameCaseName);

// ---------------------------------------------------------------------------
// The backup and the undo file hold the rows' values: readable by their
// owner alone, whatever the umask would let through.

TEST(HostFileModes, AreOwnerOnlyWhateverTheUmask) {
    TempDir dir;
    createDatabase(dir / "gzs007.db", kKeyedGzs007Schema, {kTarget, kOther, kFlagged});
    const ScopedUmask permissive(0);
    std::ofstream(dir / "control") << "x";
    ASSERT_EQ(permissionsOf(dir / "control"), 0666u) << "the umask lets everything through";

    for (const char* option : {"--backup", "--undo-file"}) {
        const std::filesystem::path file = dir / (std::string(option + 2) + ".out");
        const ProcessResult result =
            runProcess({hostPath().string(), option, file.string(), pluginPath().string(), (dir / "gzs007.db").string()});
        ASSERT_EQ(result.exitCode, 0) << option << "\n" << result.err;
        EXPECT_EQ(permissionsOf(file), 0600u) << option;
    }
}

// ---------------------------------------------------------------------------
// A backup beside a writer that commits every 20 ms: it ends, and the copy
// is one moment of the database, in WAL mode and with a rollback journal.

// Runs the host to its end, or kills it once `limit` has passed, so that a
// run that never ends fails the test rather than hanging it.
ProcessResult runHostWithin(std::vector<std::string> arguments, std::chrono::seconds limit) {
    arguments.insert(arguments.begin(), hostPath().string());
    ChildProcess host(arguments);
    host.readUntil([](const std::string&) { return false; }, limit);
    ProcessResult result;
    if (host.running()) {
        host.kill();
        result.out = "<still running after " + std::to_string(limit.count()) + " s>\n";
    }
    result.out += host.readAll();
    result.exitCode = host.wait();
    return result;
}

// Commits, every 20 ms, one more tick and the tally of them, through a
// connection of its own, until it is destroyed.
class SteadyWriter {
public:
    explicit SteadyWriter(const std::filesystem::path& path) : thread_([this, path] { write(path); }) {}
    ~SteadyWriter() {
        stop_ = true;
        thread_.join();
    }
    SteadyWriter(const SteadyWriter&) = delete;
    SteadyWriter& operator=(const SteadyWriter&) = delete;

    int commits() const { return commits_; }
    std::string failure() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return failure_;
    }

private:
    void write(const std::filesystem::path& path) {
        try {
            const SqliteDatabase db = openSqlite(path, SQLITE_OPEN_READWRITE);
            sqlite3_busy_timeout(db.get(), 60000);
            for (int n = 1; !stop_; ++n) {
                const std::string tick = std::to_string(n);
                execSqlite(db.get(), "BEGIN IMMEDIATE; INSERT INTO ticks VALUES (" + tick + "); UPDATE tally SET total = " +
                                         tick + "; COMMIT;");
                commits_ = n;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        } catch (const std::exception& error) {
            const std::lock_guard<std::mutex> lock(mutex_);
            failure_ = error.what();
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<int> commits_{0};
    mutable std::mutex mutex_;
    std::string failure_;
    std::thread thread_;
};

class HostBackupBesideAWriter : public ::testing::TestWithParam<const char*> {};

TEST_P(HostBackupBesideAWriter, CopiesOneMomentAndEnds) {
    TempDir dir;
    const std::filesystem::path path = dir / "gzs007.db";
    // Some 64 MB of ballast: the copy takes many steps, between which the
    // writer commits.
    createDatabase(path,
                   std::string("PRAGMA journal_mode = ") + GetParam() + ";" + kKeyedGzs007Schema +
                       "CREATE TABLE ticks (n INTEGER PRIMARY KEY); CREATE TABLE tally (total INTEGER);"
                       "INSERT INTO tally VALUES (0); CREATE TABLE ballast (b BLOB);"
                       "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 4000)"
                       " INSERT INTO ballast SELECT zeroblob(16384) FROM c;",
                   {kTarget, kOther, kFlagged});
    const std::filesystem::path copy = dir / "copy.db";
    const std::string rowsBefore = firstColumn(openSqlite(path, SQLITE_OPEN_READONLY).get(), "SELECT count(*) FROM GZS007");

    ProcessResult result;
    int commitsBefore = 0;
    int commitsAfter = 0;
    {
        SteadyWriter writer(path);
        while (writer.commits() < 3 && writer.failure().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        commitsBefore = writer.commits();
        result = runHostWithin({"--dry-run", "--backup", copy.string(), pluginPath().string(),
                                "sqlite:Database=" + path.string() + ";BusyTimeout=60000"},
                               std::chrono::seconds(120));
        commitsAfter = writer.commits();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        ASSERT_EQ(writer.failure(), "");
        EXPECT_GT(writer.commits(), commitsAfter) << "the writer goes on after the backup";
    }

    ASSERT_EQ(result.exitCode, 0) << result.out;
    const SqliteDatabase backup = openSqlite(copy, SQLITE_OPEN_READWRITE);
    EXPECT_EQ(firstColumn(backup.get(), "PRAGMA integrity_check"), "ok");
    const int total = std::stoi(firstColumn(backup.get(), "SELECT total FROM tally"));
    EXPECT_GE(total, commitsBefore);
    EXPECT_LE(total, commitsAfter);
    // Every tick up to the tally, and none after it: one commit's state.
    EXPECT_EQ(firstColumn(backup.get(), "SELECT count(*) || ' ' || ifnull(max(n), 0) FROM ticks"),
              std::to_string(total) + " " + std::to_string(total));
    EXPECT_EQ(firstColumn(backup.get(), "SELECT count(*) FROM GZS007"), rowsBefore);
    EXPECT_EQ(firstColumn(backup.get(), "SELECT count(*) FROM ballast"), "4000");
}

INSTANTIATE_TEST_SUITE_P(JournalModes, HostBackupBesideAWriter, ::testing::Values("WAL", "DELETE"));

// ---------------------------------------------------------------------------
// Signals while the host's own files are at stake: no undo file is left
// behind for a run that was not committed, nor a partial backup, and a
// second signal ends the program at once with what the database will hold.

struct FileSignalCase {
    const char* name;
    const char* option;        // "--undo-file" or "--backup", given a new file
    int bulkRows;              // rows the correction changes besides the usual ones: an undo file that is
                               // still being written when the signals come, yet done, under the sanitizers
                               // too, well within the time limit that the database has after a signal
    const char* lockSql;       // run by another connection, which holds what it takes throughout; or nullptr
    const char* step;          // the host's step the signals are sent at; "{file}" stands for the new file
    std::vector<int> signals;
    int exitCode;
    std::vector<std::string> said;  // in the output, each
    bool fileKept;
};

class HostFileSignal : public ::testing::TestWithParam<FileSignalCase> {
protected:
    TempDir dir;
    std::filesystem::path path = dir / "gzs007.db";
    std::string file = (dir / "new-file").string();

    void SetUp() override {
        createDatabase(path,
                       std::string(kKeyedGzs007Schema) +
                           "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < " +
                           std::to_string(GetParam().bulkRows) +
                           ") INSERT INTO GZS007 (GUID, GZS007002, GZS007004, GZS007005, GZS007006, SSSS014)"
                           " SELECT 'G-bulk-' || n, 'X', 'A', 'P', 1, 0 FROM c WHERE n <= " +
                           std::to_string(GetParam().bulkRows) + ";",
                       {kTarget, kOther, kFlagged});
    }
};

TEST_P(HostFileSignal, LeavesTheFilesAndTheDatabaseAsItSays) {
    const FileSignalCase& c = GetParam();
    const std::string before = dumpDatabase(path);
    SqliteDatabase lock;
    if (c.lockSql) {
        lock = openSqlite(path, SQLITE_OPEN_READWRITE);
        execSqlite(lock.get(), c.lockSql);
    }

    const ProcessResult result = interruptHost(
        {c.option, file, pluginPath().string(), "sqlite:Database=" + path.string() + ";BusyTimeout=3600000"},
        std::regex_replace(c.step, std::regex(R"(\{file\})"), file), c.signals);

    EXPECT_EQ(result.exitCode, c.exitCode) << result.out;
    for (const std::string& part : c.said) EXPECT_NE(result.out.find(part), std::string::npos) << part << "\n" << result.out;
    EXPECT_EQ(std::filesystem::exists(file), c.fileKept) << result.out;
    const bool leftAtOnce = c.signals.size() > 1;
    // Left at once, the transaction was open: its journal is there for the
    // next connection to roll back from.
    if (leftAtOnce) {
        EXPECT_TRUE(std::filesystem::exists(path.string() + "-journal"));
    }
    lock.reset();
    EXPECT_EQ(dumpDatabase(path), before);
    if (c.fileKept) {
        // The run is not in the database: the kept undo file meets conflicts.
        const ProcessResult revert = runProcess({hostPath().string(), "--revert", file, path.string()});
        EXPECT_EQ(revert.exitCode, 1) << revert.out << revert.err;
        EXPECT_NE(revert.out.find("\nconflicts ("), std::string::npos) << revert.out;
        EXPECT_EQ(dumpDatabase(path), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostFileSignal,
    ::testing::Values(
        FileSignalCase{"SigintWhileTheUndoFileIsWritten", "--undo-file", 50000, nullptr, "(write undo file)", {SIGINT}, 130,
                       {"\noutcome     interrupted by SIGINT after statement 3: the undo file was removed; rolled back, "
                        "the database is unchanged (counts as exit status 1)\n"},
                       false},
        FileSignalCase{"SigtermWhileTheUndoFileIsWritten", "--undo-file", 50000, nullptr, "(write undo file)", {SIGTERM}, 143,
                       {"\noutcome     interrupted by SIGTERM after statement 3: the undo file was removed; rolled back, "
                        "the database is unchanged (counts as exit status 1)\n"},
                       false},
        // Four times the rows: the second signal, 100 ms after the first, must
        // still find the write or its rollback under way.
        FileSignalCase{"SecondSignalWhileTheUndoFileIsWritten", "--undo-file", 200000, nullptr, "(write undo file)", {SIGINT, SIGTERM},
                       143,
                       // Whether the write or the rollback after it is cut short.
                       {"editdb-host: SIGTERM again: leaving at once, without a report; ",
                        "the transaction is left open: SQLite rolls it back from its journal the next time the "
                        "database is opened, so it will hold nothing of this run\n"},
                       false},
        // The backup waits for a writer's lock to read the database.
        FileSignalCase{"SigintWhileTheBackupWaits", "--backup", 0, "BEGIN EXCLUSIVE", "(backup to {file})", {SIGINT}, 130,
                       {"\noutcome     interrupted by SIGINT before any statement: nothing was changed (counts as exit "
                        "status 1)\n"},
                       false},
        // The commit waits for a reader to let go of the database. It is
        // not cancelled, but not waited for past the cancel's time limit.
        FileSignalCase{"SignalWhileTheCommitWaits", "--undo-file", 0, "BEGIN; SELECT count(*) FROM GZS007;",
                       "(commit)", {SIGINT}, 130,
                       {"editdb-host: SIGINT: the database has not answered within " +
                        std::to_string(editdb::host::CancelTimeLimit::kLimit.count()) +
                        " seconds: leaving without waiting for it, and without a report; the state of the database "
                        "is unknown; the commit was under way: the database holds all of the run or none of it; the "
                        "undo file is kept (should the run not be in the database, a revert with it meets conflicts "
                        "and changes nothing)\n"},
                       true},
        FileSignalCase{"SecondSignalWhileTheCommitWaits", "--undo-file", 0, "BEGIN; SELECT count(*) FROM GZS007;",
                       "(commit)", {SIGINT, SIGTERM}, 143,
                       {"editdb-host: SIGTERM again: leaving at once, without a report; the commit was under way: the "
                        "database holds all of the run or none of it; the undo file is kept (should the run not be in "
                        "the database, a revert with it meets conflicts and changes nothing)\n"},
                       true}),
    CaseName());

// ---------------------------------------------------------------------------
// What SQLite's record of changes cannot hold.

// A table with a generated column, VIRTUAL or STORED, is left out of the
// record, and named; the plain table beside it is listed all the same, and
// no undo file is written from a record that misses rows.
class HostGeneratedColumn : public ::testing::TestWithParam<const char*> {
protected:
    TempDir dir;
    std::filesystem::path path = dir / "gzs007.db";

    // SQLite adds only a VIRTUAL one to a table that exists.
    void SetUp() override {
        const std::string column = std::string("flagged INTEGER GENERATED ALWAYS AS (SSSS014 < 0) ") + GetParam();
        std::string schema = kKeyedGzs007Schema;
        if (GetParam() == std::string("VIRTUAL")) schema += "ALTER TABLE GZS007 ADD COLUMN " + column + ";";
        else schema.replace(schema.find("SSSS014 INTEGER)"), 16, "SSSS014 INTEGER, " + column + ")");
        createDatabase(path, schema, {kTarget, kOther, kFlagged});
    }
};

INSTANTIATE_TEST_SUITE_P(Kinds, HostGeneratedColumn, ::testing::Values("VIRTUAL", "STORED"));

TEST_P(HostGeneratedColumn, IsNamedWhileThePlainTableIsListed) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--dry-run"}, {"--rows"}}) {
        SCOPED_TRACE(options[0]);
        const ProcessResult result = runProcess({hostPath().string(), options[0], pluginPath().string(), path.string()});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find("\nrows changed (1)\n"
                                  "  audit [id=1]  inserted: id: 1, guid: 'A520000000000000GZU011011_013', what: 'reset'\n"
                                  "  not listed: rows of GZS007, as it has a generated column (flagged), which SQLite's "
                                  "record of changes cannot hold\n"),
                  std::string::npos)
            << result.out;
        EXPECT_NE(reportField(result.out, "outcome").find(" 3 rows"), std::string::npos) << result.out;
    }
}

TEST_P(HostGeneratedColumn, RefusesAnUndoFile) {
    const std::string before = dumpDatabase(path);
    const std::filesystem::path undo = dir / "fix.undo";

    const ProcessResult result =
        runProcess({hostPath().string(), "--undo-file", undo.string(), pluginPath().string(), path.string()});

    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_NE(result.err.find("no undo file: the rows of GZS007 cannot be recorded, as it has a generated column "
                              "(flagged)"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(dumpDatabase(path), before);
    EXPECT_FALSE(std::filesystem::exists(undo));
}

// GZS007 as a view, whose INSTEAD OF triggers change the table under it:
// SQLite counts no change to a view itself, but the rows its triggers
// change are the statement's, in the outcome and in the record.
const char* const kViewSchema =
    "CREATE TABLE GZS007_rows (GUID TEXT PRIMARY KEY, GZS007002 TEXT, GZS007003 TEXT, GZS007004 TEXT,"
    " GZS007005 TEXT, GZS007006 INTEGER, SSSS014 INTEGER);"
    "CREATE VIEW GZS007 AS SELECT * FROM GZS007_rows;"
    "CREATE TRIGGER GZS007_insert INSTEAD OF INSERT ON GZS007 BEGIN"
    " INSERT INTO GZS007_rows VALUES (NEW.GUID, NEW.GZS007002, NEW.GZS007003, NEW.GZS007004, NEW.GZS007005,"
    " NEW.GZS007006, NEW.SSSS014); END;"
    "CREATE TRIGGER GZS007_update INSTEAD OF UPDATE ON GZS007 BEGIN"
    " UPDATE GZS007_rows SET GZS007006 = NEW.GZS007006, SSSS014 = NEW.SSSS014 WHERE GUID = OLD.GUID; END;";

struct ViewCase {
    const char* name;
    std::vector<std::string> options;  // "@undo" stands for the undo file's path
    const char* outcome;               // its start
};

class HostViewWithTriggers : public ::testing::TestWithParam<ViewCase> {
protected:
    TempDir dir;
    std::filesystem::path path = dir / "gzs007.db";
    std::string undo = (dir / "fix.undo").string();

    void SetUp() override { createDatabase(path, kViewSchema, {kTarget, kOther, kFlagged}); }
};

TEST_P(HostViewWithTriggers, CountsTheRowsTheTriggersChanged) {
    const std::string before = dumpDatabase(path);
    std::vector<std::string> arguments{hostPath().string()};
    for (const std::string& option : GetParam().options) arguments.push_back(option == "@undo" ? undo : option);
    arguments.insert(arguments.end(), {pluginPath().string(), path.string()});

    const ProcessResult result = runProcess(arguments);

    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(reportField(result.out, "outcome").rfind(GetParam().outcome, 0), 0u) << result.out;
    const std::vector<std::string> table = reportTable(result.out);
    EXPECT_TRUE(std::any_of(table.begin(), table.end(), [](const std::string& row) {
        return std::regex_search(row, std::regex(R"(^\s+1\s+2\s.*update GZS007 set SSSS014=-1)"));
    })) << result.out;
    if (!std::filesystem::exists(undo)) return;
    EXPECT_NE(result.out.find("\nrows changed (2)\n"), std::string::npos) << result.out;
    const ProcessResult revert = runProcess({hostPath().string(), "--revert", undo, path.string()});
    EXPECT_EQ(revert.exitCode, 0) << revert.out << revert.err;
    EXPECT_EQ(dumpDatabase(path), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostViewWithTriggers,
                         ::testing::Values(ViewCase{"Plain", {}, "applied: 3 rows changed"},
                                           ViewCase{"WithTheRecord", {"--rows", "--undo-file", "@undo"},
                                                    "applied and committed: 3 rows matched, 2 changed; the undo file "}),
                         CaseName());

// ---------------------------------------------------------------------------
// The emergency exit removes the files still being written, keeps those
// the run has finished with, and says what the database will hold.

TEST(EmergencyExitDeathTest, RemovesThePartialFilesItWasGiven) {
    TempDir dir;
    const std::string partial = (dir / "partial.undo").string();
    const std::string finished = (dir / "finished.db").string();
    std::ofstream(partial) << "half";
    std::ofstream(finished) << "whole";

    EXPECT_EXIT(
        {
            editdb::host::EmergencyExit emergency;
            emergency.setDatabaseNote("the database will hold nothing of this run");
            emergency.removeIfLeaving(partial, "undo file");
            emergency.removeIfLeaving(finished, "backup");
            emergency.forget(finished);
            emergency.leave("SIGTERM", 143);
        },
        ::testing::ExitedWithCode(143),
        "^editdb-host: SIGTERM again: leaving at once, without a report; the partial undo file .*partial\\.undo was "
        "removed; the database will hold nothing of this run\n$");
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_TRUE(std::filesystem::exists(finished));
}

// Left when the database has not answered in time: the same clean-up, and
// the database's note after the words that its state is unknown.
TEST(EmergencyExitDeathTest, AbandonsTheConnectionSayingTheStateIsUnknown) {
    TempDir dir;
    const std::string partial = (dir / "partial.db").string();
    std::ofstream(partial) << "half";

    EXPECT_EXIT(
        {
            editdb::host::EmergencyExit emergency;
            emergency.setDatabaseNote("nothing was sent to the database");
            emergency.removeIfLeaving(partial, "backup");
            emergency.abandon("SIGHUP", 129, 4);
        },
        ::testing::ExitedWithCode(129),
        "^editdb-host: SIGHUP: the database has not answered within 4 seconds: leaving without waiting for it, and "
        "without a report; the state of the database is unknown; the partial backup .*partial\\.db was removed; "
        "nothing was sent to the database\n$");
    EXPECT_FALSE(std::filesystem::exists(partial));
}

}  // namespace
