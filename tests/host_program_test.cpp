// editdb-host run as a user runs it: exit codes, messages, and the effect
// on a real database file.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>

using namespace testsupport;

namespace {

// The row the plug-in corrects: after a successful run its GZS007006 goes from 7 to 0 and its
// SSSS014 from 0 to -1, as AppliesTheCorrection expects.
const Row kTarget{kTargetGuid, kGroup, "A", kParent, 7, 0};
// Shares the target's group and parent but holds "B"; every test expects it unchanged, which shows
// the correction reaches only the row holding "A".
const Row kOther{"G-other", kGroup, "B", kParent, 1, 0};

// Each test gets a fresh temporary directory and database file, so a change one test makes never
// shows in another.
class HostProgram : public ::testing::Test {
protected:
    TempDir dir;
    SqliteFile db{dir / "gzs007.db", kGzs007Schema};

    // Both rows are inserted in this order, the order that unchanged() and the row comparisons
    // below expect.
    void SetUp() override { db.insert({kTarget, kOther}); }

    // The arguments are taken by value so that the host's path can be put in front as argv[0];
    // runProcess gives back the exit code and both output streams.
    ProcessResult run(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), hostPath().string());
        return runProcess(arguments);
    }
    // True only when the table holds exactly the two starting rows; any partial update, such as
    // SSSS014 already set to -1, makes it false.
    bool unchanged() const { return db.rows() == std::vector<Row>{kTarget, kOther}; }
};

// The plug-in accepts --text and --value but the result does not depend on them: the target still
// ends with 0 and -1, and nothing is written to standard error.
TEST_F(HostProgram, AppliesTheCorrection) {
    // --value=-7 uses the equals form because a value starting with '-' after a space is refused,
    // as the NegativeValueNeedsEquals case checks.
    const ProcessResult result = run({"--text", "anything", "--value=-7", pluginPath().string(), db.path().string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(db.rows(), (std::vector<Row>{Row{kTargetGuid, kGroup, "A", kParent, 0, -1}, kOther}));
}

// The first update stays applied: exit status 3, the database holds part
// of the correction.
TEST_F(HostProgram, FailedStepExitsThreeWithTheDatabasesMessage) {
    // The trigger refuses any update of GZS007006 with this message, so the step that sets SSSS014
    // runs first and succeeds, and the next step fails.
    db.exec(refusingTrigger("GZS007006", "no, not today"));
    const ProcessResult result = run({pluginPath().string(), db.path().string()});
    EXPECT_EQ(result.exitCode, 3);
    // The first line of standard error is the database's own message word for word; a later line
    // names the statement that failed.
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), "no, not today");
    EXPECT_NE(result.err.find("update GZS007 set GZS007006=0"), std::string::npos) << result.err;
    // Without --transaction nothing is rolled back, so SSSS014 reads -1 even though the run
    // failed.
    EXPECT_EQ(db.count("SELECT SSSS014 FROM GZS007 WHERE GUID='" + std::string(kTargetGuid) + "'"), -1)
        << "the first update stays applied";
}

// A misspelled database path is an open failure, exit 1, not a usage error.
TEST_F(HostProgram, UnopenableDatabaseExitsOneAndCreatesNothing) {
    const auto missing = dir / "typo.db";
    const ProcessResult result = run({pluginPath().string(), missing.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "unable to open database file: " + missing.string() + "\n");
    // The host must not leave behind a new, empty database under the misspelled name.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// One refused command line, with the text its standard error must contain.
struct UsageCase {
    const char* name;
    // Besides these two, "@dataaccess" and "@badtimeout" are replaced, and "@file" anywhere inside
    // an argument becomes the database path, so "@file.u1" names a file beside it.
    std::vector<std::string> arguments;  // "@plugin" and "@db" stand for the real ones
    const char* messagePart;
    // Decides which form of standard error the test checks: two lines ending in the --help
    // pointer, or a load failure that never mentions --help.
    bool commandLineFault = true;  // said in one line and a pointer to --help; false: a plug-in that cannot load
};

// The second line of every command-line fault, compared with its line end put back.
constexpr const char* kTryHelp = "Try 'editdb-host --help'.\n";

// Inherits HostProgram's database, so each refusal can also be checked to have left both rows as
// they were.
class HostUsage : public HostProgram, public ::testing::WithParamInterface<UsageCase> {};

// Every case must exit 2, print nothing to standard output and change nothing, whether the command
// line or the plug-in is at fault.
TEST_P(HostUsage, ExitsTwoWithAClearMessageAndRunsNothing) {
    std::vector<std::string> arguments;
    for (const std::string& argument : GetParam().arguments) {
        // Placeholders are swapped for real paths here because the database path is only known
        // once the fixture has built it.
        if (argument == "@plugin") arguments.push_back(pluginPath().string());
        else if (argument == "@db") arguments.push_back(db.path().string());
        else if (argument == "@dataaccess") arguments.push_back(dataAccessLibraryPath().string());
        else if (argument == "@badtimeout") arguments.push_back("sqlite:Database=" + db.path().string() + ";BusyTimeout=soon");
        else arguments.push_back(std::regex_replace(argument, std::regex("@file"), db.path().string()));
    }
    const ProcessResult result = run(arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "") << "no report: nothing was run";
    EXPECT_NE(result.err.find(GetParam().messagePart), std::string::npos) << result.err;
    const std::vector<std::string> lines = splitLines(result.err);
    // rfind with position 0 checks only the start, so the first line must begin with the program's
    // name.
    if (GetParam().commandLineFault) {
        // Exactly two lines, which holds even for an argument with a line break:
        // UnknownOptionWithLineBreak expects the break to be shown as \n.
        ASSERT_EQ(lines.size(), 2u) << result.err;
        EXPECT_EQ(lines[0].rfind("editdb-host: ", 0), 0u) << result.err;
        EXPECT_EQ(lines[1] + "\n", kTryHelp);
    } else {
        // A plug-in that cannot load is not a command-line fault, so pointing to --help would
        // mislead.
        EXPECT_EQ(result.err.find(kTryHelp), std::string::npos) << result.err;
    }
    EXPECT_TRUE(unchanged());
}

INSTANTIATE_TEST_SUITE_P(
    Errors, HostUsage,
    ::testing::Values(UsageCase{"NoArguments", {}, "expected PLUGIN and CONNECTION"},
                      UsageCase{"OneArgument", {"@plugin"}, "expected PLUGIN and CONNECTION"},
                      UsageCase{"UnknownOption", {"--dry", "@plugin", "@db"}, "unknown option '--dry'"},
                      UsageCase{"ValueNotANumber", {"--value", "ten", "@plugin", "@db"}, "--value takes a whole number"},
                      UsageCase{"ValueTooLarge", {"--value", "2147483648", "@plugin", "@db"}, "--value takes a whole number"},
                      UsageCase{"ValueMissing", {"@plugin", "@db", "--value"}, "--value needs a value"},
                      UsageCase{"PluginMissing", {"/nonexistent/libfix.so", "@db"}, "cannot load plug-in", false},
                      UsageCase{"PluginIsNotALibrary", {"@db", "@db"}, "cannot load plug-in", false},
                      UsageCase{"PluginLacksExport", {"@dataaccess", "@db"}, "has no export Exec_EditDb", false},
                      UsageCase{"MisspelledSwitch", {"--transactions", "@plugin", "@db"}, "unknown option '--transactions'"},
                      UsageCase{"ShortOption", {"-n", "@plugin", "@db"}, "unknown option '-n'"},
                      UsageCase{"SwitchGivenAValue", {"--dry-run=yes", "@plugin", "@db"}, "--dry-run takes no value"},
                      UsageCase{"QuietGivenAValue", {"--quiet=0", "@plugin", "@db"}, "--quiet takes no value"},
                      UsageCase{"HelpWithUnknownOption", {"--help", "--verbose"}, "unknown option '--verbose'"},
                      UsageCase{"TransactionWithoutDatabase", {"--transaction", "@plugin"}, "expected PLUGIN and CONNECTION"},
                      UsageCase{"UnusableConnectionString", {"--transaction", "@plugin", "@badtimeout"}, "BusyTimeout must be"},
                      // A value left out never takes the next option as the value.
                      UsageCase{"TextTakesNoOption", {"--text", "--dry-run", "@plugin", "@db"},
                                "--text needs a value, not the option '--dry-run'"},
                      UsageCase{"NegativeValueNeedsEquals", {"--value", "-7", "@plugin", "@db"},
                                "write --value=VALUE for a value that starts with '-'"},
                      UsageCase{"MisspeltSqliteSetting", {"@plugin", "sqlite:Database=@file;MaxPageCounts=4"},
                                "unknown setting 'MaxPageCounts' (known: Database, BusyTimeout, MaxPageCount)"},
                      UsageCase{"MisspeltBusyTimeout", {"@plugin", "sqlite:Database=@file;BusyTimout=100"},
                                "unknown setting 'BusyTimout'"},
                      UsageCase{"SettingGivenTwice", {"@plugin", "sqlite:Database=@file;busytimeout=1;BusyTimeout=2"},
                                "the setting BusyTimeout is given twice"},
                      UsageCase{"BraceLeftOpen", {"@plugin", "sqlite:Database={@file"}, "the brace after Database= is never closed"},
                      UsageCase{"NotASetting", {"@plugin", "sqlite:@file"}, "is not a KEY=VALUE setting"},
                      // A braced value ends at its brace.
                      UsageCase{"TextAfterClosingBrace", {"@plugin", "sqlite:Database={@file}.other"},
                                "text follows the closing brace of Database's value ('.other')"},
                      UsageCase{"SecretsTextAfterClosingBrace", {"@plugin", "ODBC:Driver={SQLite3};PWD={a}Stray"},
                                "text follows the closing brace of PWD's value: a value in braces ends at its brace"},
                      UsageCase{"EmptyConnection", {"@plugin", ""}, "editdb-host: no database given"},
                      UsageCase{"SqlitePrefixAlone", {"@plugin", "sqlite:"}, "editdb-host: no database given"},
                      UsageCase{"EmptyDatabase", {"@plugin", "sqlite:Database="}, "editdb-host: no database given"},
                      UsageCase{"OnlyATimeout", {"@plugin", "sqlite:BusyTimeout=10"}, "editdb-host: no database given"},
                      UsageCase{"MemoryDatabase", {"@plugin", ":memory:"}, "editdb-host: no database given"},
                      UsageCase{"ConnectionFileAndConnection", {"--connection-file", "@db", "@plugin", "@db"},
                                "expected PLUGIN alone (CONNECTION comes from --connection-file)"},
                      UsageCase{"ConnectionFileMissing", {"--connection-file", "/nonexistent/connection", "@plugin"},
                                "editdb-host: the connection file '/nonexistent/connection' cannot be read: No such "
                                "file or directory\n"},
                      UsageCase{"ConnectionFileIsAFolder", {"--connection-file", "/", "@plugin"},
                                "the connection file '/' cannot be read: "},
                      UsageCase{"ConnectionFileNameEmpty", {"--connection-file=", "@plugin"},
                                "--connection-file needs a file name"},
                      UsageCase{"StandardInputAtItsEnd", {"--connection-file", "-", "@plugin"},
                                "editdb-host: standard input is empty: no connection string came\n"},
                      // A file named twice: the second would silently win.
                      UsageCase{"UndoFileTwice", {"--undo-file", "@file.u1", "--undo-file=@file.u2", "@plugin", "@db"},
                                "editdb-host: --undo-file is given twice\n"},
                      UsageCase{"BackupTwice", {"--backup", "@file.b1", "--backup", "@file.b2", "@plugin", "@db"},
                                "editdb-host: --backup is given twice\n"},
                      UsageCase{"RevertTwice", {"--revert", "@file.u1", "--revert", "@file.u2", "@db"},
                                "editdb-host: --revert is given twice\n"},
                      UsageCase{"ConnectionFileTwice", {"--connection-file", "-", "--connection-file", "-", "@plugin"},
                                "editdb-host: --connection-file is given twice\n"},
                      // A revert runs no plug-in, so what only a plug-in takes means nothing.
                      UsageCase{"RevertWithText", {"--revert", "@file.u1", "--text", "x", "@db"},
                                "editdb-host: --text and --revert: a revert runs no plug-in to hand it to\n"},
                      UsageCase{"RevertWithValue", {"--value=0", "--revert", "@file.u1", "@db"},
                                "editdb-host: --value and --revert: a revert runs no plug-in to hand it to\n"},
                      UsageCase{"RevertWithPlugin", {"--revert", "@file.u1", "@plugin", "@db"},
                                "expected CONNECTION alone, no PLUGIN, got 2 argument(s)"},
                      UsageCase{"EmptyPlugin", {"", "@db"}, "PLUGIN is empty"},
                      // One line, whatever the argument holds.
                      UsageCase{"UnknownOptionWithLineBreak", {"--dry\nrun", "@plugin", "@db"},
                                "unknown option '--dry\\nrun'"}),
    CaseName());

// The help text must list each option and the meaning of each exit status.
TEST_F(HostProgram, HelpNamesEveryOptionAndExitStatus) {
    const ProcessResult result = run({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("usage: editdb-host"), std::string::npos);
    // The entry for signal statuses runs over two lines; matching the line break and indent pins
    // down that layout.
    for (const char* part : {"--dry-run", "--transaction", "--quiet", "--trace", "--text TEXT", "--value N", "--help",
                             "--version", "--connection-file FILE", "  0  the correction was applied",
                             "  1  the correction failed", "  2  usage error", "  129, 130, 143\n     interrupted"})
        EXPECT_NE(result.out.find(part), std::string::npos) << part;
}

// -h prints exactly what --help prints, and the help also covers --, the sqlite: settings and exit
// status 3.
TEST_F(HostProgram, ShortHelpAndEndOfOptions) {
    const ProcessResult help = run({"-h"});
    EXPECT_EQ(help.exitCode, 0);
    // Running the host a second time gives the expected text to compare against.
    EXPECT_EQ(help.out, run({"--help"}).out);
    for (const char* part : {"--  ", "Database=FILE", "BusyTimeout=MS", "MaxPageCount=N", "  3  the correction failed"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;

    // After --, a name that starts with '-' is the database, not an option.
    const ProcessResult asOption = run({pluginPath().string(), "-x.db"});
    // Without --, a second argument starting with '-' is read as an unknown option.
    EXPECT_EQ(asOption.exitCode, 2);
    EXPECT_NE(asOption.err.find("unknown option '-x.db'"), std::string::npos) << asOption.err;
    const ProcessResult asFile = run({"--", pluginPath().string(), "-x.db"});
    // After --, the same argument is taken as the database; the file does not exist, so the open
    // fails with exit 1 instead of the usage error's 2.
    EXPECT_EQ(asFile.exitCode, 1);
    EXPECT_NE(asFile.err.find("unable to open database file: -x.db"), std::string::npos) << asFile.err;
}

// The connection string from a file or from standard input, never from
// the command line: its first line, without CR LF or a byte-order mark.
TEST_F(HostProgram, ConnectionFileGivesTheConnectionString) {
    // BusyTimeout is included so the report can be seen to keep the whole string, settings and
    // all.
    const std::string connection = "sqlite:Database=" + db.path().string() + ";BusyTimeout=100";
    const auto file = dir / "connection.txt";
    // Binary mode writes CR LF as given; the file starts with a UTF-8 byte-order mark, and only
    // its first line may be read.
    std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBF" << connection << "\r\nsecond line, never read\n";

    const ProcessResult fromFile = run({"--dry-run", "--connection-file", file.string(), pluginPath().string()});
    EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err;
    // The report shows the string with the mark, the CR and the LF removed.
    EXPECT_EQ(reportField(fromFile.out, "connection"), connection);

    // "-" makes the host read the connection string from its standard input, which the test writes
    // to.
    ChildProcess fromInput({hostPath().string(), "--connection-file", "-", pluginPath().string()},
                           ChildOutput::Separate);
    fromInput.write(connection);  // a last line without its newline
    // Closing its input marks the end of the file, so a last line that lacks its newline is still
    // taken whole.
    fromInput.closeInput();
    const std::string out = fromInput.readAll();
    EXPECT_EQ(fromInput.wait(), 0) << fromInput.errors();
    EXPECT_EQ(reportField(out, "connection"), connection);
    // This second run has no --dry-run, so the correction is applied; the dry run from the file
    // changed nothing.
    EXPECT_EQ(db.rows().front().ssss014, -1);
}

// The prefix in any case, and white space around the string dropped rather
// than taken into the file's name: each names the database, and the report
// shows the string as it was used.
TEST_F(HostProgram, PrefixInAnyCaseAndWhiteSpaceAroundTheString) {
    const std::string path = db.path().string();
    // Each pair is the argument given and the connection the report must show: a bare path keeps
    // its case, and the prefixed forms keep the prefix exactly as written.
    const std::pair<std::string, std::string> cases[] = {
        {" " + path + "\t", path},
        {"SQLite:Database=" + path, "SQLite:Database=" + path},
        {"\n SQLITE:Database={" + path + "}  ", "SQLITE:Database={" + path + "}"},
    };
    for (const auto& [given, shown] : cases) {
        const ProcessResult result = run({"--dry-run", pluginPath().string(), given});
        EXPECT_EQ(result.exitCode, 0) << given << "\n" << result.err;
        EXPECT_EQ(reportField(result.out, "connection"), shown);
    }
}

// What a connection file's first line may be: one line of text, its line
// end included within 64 KiB.
struct ConnectionFileCase {
    const char* name;
    std::string content;  // "@db" stands for the database's path
    const char* refusal;  // nullptr: accepted, and the dry run runs
    // Example: a content of L bytes ending in LF gets 65536 - L blanks inserted just before that
    // LF, making the file exactly 64 KiB with the LF counted; LineOverTheLimit pads to one byte
    // more.
    std::size_t padTo = 0;  // if not 0, blanks before the last byte (the LF) make the file this long
};

// A connection file's content, checked against the same fixture database.
class ConnectionFileContent : public HostProgram, public ::testing::WithParamInterface<ConnectionFileCase> {};

TEST_P(ConnectionFileContent, IsReadOrRefusedByName) {
    std::string content = GetParam().content;
    const std::size_t at = content.find("@db");
    // Only the first "@db" is replaced; no case holds more than one.
    if (at != std::string::npos) content.replace(at, 3, db.path().string());
    // Insertion happens at size() - 1, so the blanks come before the final LF and remain part of
    // the first line.
    if (GetParam().padTo != 0) content.insert(content.size() - 1, GetParam().padTo - content.size(), ' ');
    const auto file = dir / "connection.txt";
    // Written in binary mode so that CR LF, the byte-order mark and the NUL byte reach the file
    // unchanged.
    std::ofstream(file, std::ios::binary) << content;
    const ProcessResult result = run({"--dry-run", "--connection-file", file.string(), pluginPath().string()});
    if (GetParam().refusal == nullptr) {
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // A prefix check, not equality: the report may carry text after the path, and here the
        // trailing blanks added by padding have been dropped.
        EXPECT_EQ(reportField(result.out, "connection").rfind("sqlite:Database=" + db.path().string(), 0), 0u)
            << result.out;
        return;
    }
    EXPECT_EQ(result.exitCode, 2);
    // Each refusal names the file in quotes, gives the reason, and ends with the --help pointer.
    EXPECT_EQ(result.err, "editdb-host: the connection file '" + file.string() + "' " + GetParam().refusal +
                              "\nTry 'editdb-host --help'.\n");
    EXPECT_EQ(result.out, "");
}

using namespace std::string_literals;

// The value's trailing blanks are no part of it, so a padded line names
// the database all the same.
INSTANTIATE_TEST_SUITE_P(
    Limits, ConnectionFileContent,
    ::testing::Values(ConnectionFileCase{"Empty", "", "is empty"},
                      ConnectionFileCase{"EmptyFirstLine", "\r\nsqlite:Database=@db\n", "has an empty first line"},
                      ConnectionFileCase{"ByteOrderMarkAlone", "\xEF\xBB\xBF\n", "has an empty first line"},
                      ConnectionFileCase{"WhiteSpaceAround", " \tsqlite:Database=@db \r\n", nullptr},
                      ConnectionFileCase{"NulByte", "sqlite:Database=@db\0x;BusyTimeout=1\n"s, "holds a NUL byte"},
                      ConnectionFileCase{"LineOfTheLimit", "sqlite:Database=@db\n", nullptr, 64 * 1024},
                      ConnectionFileCase{"LineOverTheLimit", "sqlite:Database=@db\n", "has a first line longer than 64 KiB",
                                         64 * 1024 + 1},
                      ConnectionFileCase{"NoLineEndAtAll", std::string(200 * 1024, 'x'),
                                         "has a first line longer than 64 KiB"}),
    CaseName());

// A report that cannot be written does not change the status, which tells
// what happened to the database; standard error says the report is missing
// and why, in the system's words (POSIX's, Wine's or Windows's), never the
// EINVAL that Windows's C runtime makes of it.
TEST_F(HostProgram, ReportWhoseReaderHasGoneIsSaidOnStandardError) {
    // Standard output and standard error come through separate pipes, so the error text can be
    // read apart from the report.
    ChildProcess host({hostPath().string(), pluginPath().string(), db.path().string()}, ChildOutput::Separate);
    // Closing the parent's end of the host's standard output leaves the report with no reader,
    // which makes the write fail.
    host.closeOutput();
    host.readAll();
    // The correction itself succeeded, so the status stays 0 although the report was lost.
    EXPECT_EQ(host.wait(), 0) << host.errors();
    const std::string prefix = "editdb-host: the report could not be written to standard output: ";
    // The same failure phrased by POSIX, Wine and Windows; exactly one of them, and nothing else,
    // must be on standard error.
    const std::vector<std::string> reasons{"Broken pipe", "Pipe closed.", "The pipe is being closed."};
    EXPECT_TRUE(std::any_of(reasons.begin(), reasons.end(),
                            [&](const std::string& reason) { return host.errors() == prefix + reason + "\n"; }))
        << host.errors();
    // The database shows the correction, which matches the status of 0.
    EXPECT_EQ(db.rows().front().ssss014, -1);
}

TEST_F(HostProgram, VersionExitsZeroAndRunsNothing) {
    // With --version, the plug-in and the database named after it are neither loaded nor opened.
    const ProcessResult result = run({"--version", pluginPath().string(), db.path().string()});
    EXPECT_EQ(result.exitCode, 0);
    // The version string comes from a build macro joined to the literal by adjacent-string
    // concatenation.
    EXPECT_EQ(result.out, "editdb-host " EDITDB_TEST_VERSION "\n");
    EXPECT_TRUE(unchanged());
}

}  // namespace
