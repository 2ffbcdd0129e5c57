// editdb-host's live progress line, through a real pseudo-terminal and
// through a pipe. A statement is made to run long by holding the database
// locked from here; the host waits for the lock (its busy timeout) and
// finishes as soon as it is released.

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <regex>
#include <thread>

using namespace testsupport;

namespace {

// Holds the database file locked from another connection until released.
class Lock {
public:
    explicit Lock(const std::filesystem::path& path) : db_(openSqlite(path, SQLITE_OPEN_READWRITE)) {
        execSqlite(db_.get(), "BEGIN EXCLUSIVE");
    }
    // Ends the lock's transaction, which changed nothing, by closing the connection.
    void release() { db_.reset(); }

private:
    SqliteDatabase db_;
};

constexpr const char* kErase = "\r\x1b[K";

// Every progress line drawn: the text after each erase, up to the next CR.
std::vector<std::string> progressLines(const std::string& output) {
    std::vector<std::string> lines;
    for (std::size_t at = output.find(kErase); at != std::string::npos; at = output.find(kErase, at + 1)) {
        const std::size_t start = at + 4;
        const std::string line = output.substr(start, output.find('\r', start) - start);
        if (line.rfind("running for", 0) == 0) lines.push_back(line);
    }
    return lines;
}

class HostTerminal : public ::testing::Test {
protected:
    TempDir dir;
    SqliteFile db{dir / "gzs007.db", kGzs007Schema};

    void SetUp() override {
        db.insert({Row{kTargetGuid, kGroup, "A", kParent, 7, 0}, Row{"G-other", kGroup, "B", kParent, 1, 0}});
    }

    std::vector<std::string> hostCommand(std::vector<std::string> options) const {
        options.insert(options.begin(), hostPath().string());
        options.push_back(pluginPath().string());
        options.push_back("sqlite:Database=" + db.path().string() + ";BusyTimeout=60000");
        return options;
    }
};

TEST_F(HostTerminal, LongStatementShowsALiveLineThatIsWipedWhenItEnds) {
    Lock lock(db.path());
    ChildProcess host(hostCommand({}), ChildOutput::Terminal, 60);
    // Two drawings: the line is redrawn with the time going on.
    ASSERT_TRUE(host.readUntil([](const std::string& out) { return progressLines(out).size() >= 2; },
                               std::chrono::seconds(30)))
        << host.output();
    lock.release();
    host.readAll();
    EXPECT_EQ(host.wait(), 0) << host.output();

    const std::string out = host.output();
    const std::vector<std::string> lines = progressLines(out);
    for (const std::string& line : lines) {
        // Only the statement that waited, and cut to the terminal's width
        // less one column.
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(line, parts, std::regex(R"(running for \d+\.\d s: (update .*))"))) << line;
        EXPECT_EQ(std::string(kFlagUpdate).find(parts[1].str()), 1u) << line;
        EXPECT_EQ(line.size(), 59u) << line;
    }
    const std::size_t last = out.rfind("running for");
    EXPECT_EQ(out.substr(out.find('\r', last), 4), kErase) << "the last drawing is wiped";
    EXPECT_NE(out.find("outcome     applied: 2 rows changed"), std::string::npos) << out;
    EXPECT_EQ(db.rows().front().ssss014, -1);
}

// Ctrl-C typed on the terminal: the terminal sends SIGINT and echoes "^C";
// the host wipes its line, echo included, before it writes anything else.
// The terminal echoes at once, while the host hears the signal on a thread
// of its own a moment later: a redrawing due in that moment may still come
// (and wipe the echo as well), but none once the host has heard it.
TEST_F(HostTerminal, CtrlCWipesTheLineAndEndsWithTheReport) {
    Lock lock(db.path());
    ChildProcess host(hostCommand({}), ChildOutput::Terminal, 60);
    ASSERT_TRUE(host.readUntil([](const std::string& out) { return !progressLines(out).empty(); },
                               std::chrono::seconds(30)))
        << host.output();
    host.write("\x03");
    host.readAll();
    EXPECT_EQ(host.wait(), 130) << host.output();

    const std::string out = host.output();
    const std::size_t echo = out.find("^C");
    ASSERT_NE(echo, std::string::npos) << "the terminal echoes Ctrl-C: " << out;
    EXPECT_EQ(out.substr(echo + 2, 4), kErase) << out;
    // The wait's end, as SQLite says it, is the first thing the host writes
    // once it has heard the signal: the line is wiped just before it.
    const std::size_t heard = out.find("database is locked", echo);
    ASSERT_NE(heard, std::string::npos) << out;
    EXPECT_EQ(out.substr(heard - 4, 4), kErase) << out;
    EXPECT_EQ(out.find("running for", heard), std::string::npos) << "nothing drawn after: " << out;
    EXPECT_NE(out.find("outcome     interrupted by SIGINT at statement 1: nothing was changed (counts as exit "
                       "status 1)"),
              std::string::npos)
        << out;
    lock.release();
    EXPECT_EQ(db.rows().front().ssss014, 0);
}

struct QuietCase {
    const char* name;
    bool terminal;
    std::vector<std::string> options;
};

class HostNoProgress : public HostTerminal, public ::testing::WithParamInterface<QuietCase> {};

// The statement is held well past the moment after which a terminal would
// show the line; the trace says when it has been sent.
TEST_P(HostNoProgress, LongStatementDrawsNothing) {
    Lock lock(db.path());
    ChildProcess host(hostCommand(GetParam().options),
                      GetParam().terminal ? ChildOutput::Terminal : ChildOutput::Merged);
    ASSERT_TRUE(host.readUntil("trace:  update GZS007 set SSSS014", std::chrono::seconds(30))) << host.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    lock.release();
    host.readAll();
    EXPECT_EQ(host.wait(), 0) << host.output();

    const std::string out = host.output();
    EXPECT_EQ(out.find("running for"), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    if (!GetParam().terminal) {
        EXPECT_EQ(out.find('\r'), std::string::npos) << out;
        // The report confirms that the statement ran for more than a moment.
        EXPECT_TRUE(std::regex_search(out, std::regex(R"(\n\s+1\s+1\s+\d+\.\d{3} s  )"))) << out;
    }
    EXPECT_EQ(db.rows().front().ssss014, -1);
}

INSTANTIATE_TEST_SUITE_P(Outputs, HostNoProgress,
                         ::testing::Values(QuietCase{"Pipe", false, {"--trace"}},
                                           QuietCase{"QuietOnTerminal", true, {"--trace", "--quiet"}}),
                         CaseName());

}  // namespace
