/*
 * Turns the program's arguments into a HostOptions and rejects command lines that cannot run,
 * throwing UsageError with the reason. parseCommandLine runs before any connection string is
 * known. It walks the arguments once, filling options and collecting positionals. Only after every
 * option is seen does it check combinations and the positional count, so the order of the options
 * never changes the outcome. checkAgainstConnection runs later, once the connection string has
 * been read, and checks the new files the options name against the SQLite database file.
 */
#include "HostOptions.h"

#include "CancelTimeLimit.h"
#include "NewFileNames.h"

#include <editdb/dataaccess/ParsedConnectionString.h>

#include <charconv>
#include <string_view>
#include <utility>

namespace editdb::host {

// Changing the cancel time limit fails the build here until the '4 seconds' in the exit statuses
// below is changed with it.
static_assert(CancelTimeLimit::kLimit == std::chrono::seconds(4), "the exit statuses below name the time limit");

// Printed by --help; the parsing rules it states (values after options, '--', --text=VALUE) are
// the ones parseCommandLine below keeps.
const char* const kUsageText =
    "usage: editdb-host [OPTION]... PLUGIN CONNECTION\n"
    "       editdb-host [OPTION]... --connection-file FILE PLUGIN\n"
    "       editdb-host [OPTION]... --revert UNDOFILE CONNECTION\n"
    "       editdb-host [--json] --show-undo UNDOFILE\n"
    "\n"
    "Loads the correction plug-in PLUGIN, opens CONNECTION and lets the plug-in\n"
    "apply its correction through it, then reports each statement the database\n"
    "received, the rows it changed and the time it took.\n"
    "\n"
    "  PLUGIN         the name of a plug-in in the plug-in directory (gzs007fix),\n"
    "                 or the path of a plug-in library (./libmyfix.so): a name\n"
    "                 is letters, digits and - _ . + alone, without a leading\n"
    "                 dot and without .so or .dll at its end\n"
    "  CONNECTION     an SQLite database file; sqlite: followed by KEY=VALUE\n"
    "                 settings separated by ';'; or odbc: followed by an ODBC\n"
    "                 connection string, handed to the driver manager as written\n"
    "\n"
    "sqlite: settings (keys in any case, each at most once):\n"
    "  Database=FILE       the database file, which must exist\n"
    "  BusyTimeout=MS      how long to wait for a lock another process holds\n"
    "                      (default 5000)\n"
    "  MaxPageCount=N      the most pages the file may grow to through this run\n"
    "\n"
    "  --dry-run      run the correction in a transaction and always roll it back;\n"
    "                 the report says what would have changed\n"
    "  --transaction  run the correction in one transaction: committed if it\n"
    "                 succeeds, rolled back if any statement fails\n"
    "  --rows         list every changed row in the report, with its values before\n"
    "                 and after (a dry run lists them anyway); over odbc: the\n"
    "                 rows of UPDATEs, and the run is one transaction\n"
    "  --undo-file FILE\n"
    "                 run in one transaction and, before its commit, write to the\n"
    "                 new FILE what undoes it\n"
    "  --revert UNDOFILE\n"
    "                 apply an undo file in one transaction instead of a plug-in;\n"
    "                 any row changed since stops it, with nothing applied\n"
    "  --backup FILE  copy the whole database to the new FILE, and check the copy,\n"
    "                 before anything is sent (SQLite only)\n"
    "  --show-undo UNDOFILE\n"
    "                 check an undo file and show what it holds and where it\n"
    "                 came from; opens no database\n"
    "  --json         print the report as one JSON document\n"
    "  --quiet        print no report and no progress line\n"
    "  --trace        print each statement on standard error as it is sent\n"
    "  --connection-file FILE\n"
    "                 read CONNECTION from the first line of FILE ('-': standard\n"
    "                 input) and leave it off the command line, where every user\n"
    "                 of the machine can see it\n"
    "  --text TEXT    text argument handed to the plug-in (default: empty)\n"
    "  --value N      32-bit argument handed to the plug-in (default: 0)\n"
    "  -h, --help     show this text\n"
    "  --version      show the program's version\n"
    "  --             end of the options: what follows is PLUGIN and CONNECTION,\n"
    "                 even if it starts with '-' (a file named -x.db)\n"
    "\n"
    "An option's value may follow it (--text TEXT) unless it starts with '-'\n"
    "(a lone '-' is a value); --text=VALUE passes any value, --value=-7 a\n"
    "negative number.\n"
    "\n"
    "Without --transaction or --dry-run each statement is committed as it runs,\n"
    "and a failing correction leaves the statements before the failure applied\n"
    "(over odbc:, --rows reads the rows inside a transaction, so it makes one).\n"
    "\n"
    "Exit status:\n"
    "  0  the correction was applied (with --dry-run: ran, and was rolled back)\n"
    "  1  the correction failed, and the database is as it was: nothing was\n"
    "     applied, or it was rolled back (the database could not be opened, say)\n"
    "  2  usage error (an unknown or malformed option, an unusable connection\n"
    "     string) or a plug-in that cannot be loaded; nothing was run; or a run\n"
    "     that needs a rollback refused, as the rollback could not undo it\n"
    "  3  the correction failed, and the database may hold part of it: the\n"
    "     statements before the failure stay applied, or a commit or rollback\n"
    "     failed, or the database says a rollback left a change in place, or\n"
    "     the connection to a server was lost under a statement outside a\n"
    "     transaction or under the commit, so that the server may have\n"
    "     applied it; check it before running again\n"
    "  129, 130, 143\n"
    "     interrupted by SIGHUP, SIGINT (Ctrl-C) or SIGTERM: the statement\n"
    "     running is cancelled, the transaction if any rolled back, and the\n"
    "     report says whether that amounts to 1 or to 3; a database that has\n"
    "     not answered 4 seconds after the signal is left without a report,\n"
    "     standard error saying that its state is unknown; a second signal\n"
    "     leaves at once\n";

namespace {

// from_chars accepts an optional '-' but no '+' or blanks, and reports a number outside the 32-bit
// range as an error. Both '2147483648' and '12x' throw; the latter does because stop halts at 'x'
// before end. The empty check makes the empty string fail by its own test.
std::int32_t parseInt32(const std::string& text) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end)
        throw UsageError("--value takes a whole number from -2147483648 to 2147483647, not '" + text + "'");
    return value;
}

// Splits "--name=value" into name and value; a plain "--name" has no value.
bool splitInlineValue(const std::string& argument, std::string& name, std::string& value) {
    // Only arguments starting with '--' are split, at their first '='. '--text=a=b' gives '--text'
    // and 'a=b', and '--text=' gives an empty value that still counts as given. '-h=x' stays whole
    // and is refused as unknown.
    const auto equals = argument.find('=');
    if (argument.rfind("--", 0) != 0 || equals == std::string::npos) {
        name = argument;
        return false;
    }
    name = argument.substr(0, equals);
    value = argument.substr(equals + 1);
    return true;
}

// The option that is a plain switch, or nullptr when `name` is none.
bool* switchNamed(HostOptions& options, const std::string& name) {
    // Returning the field's address lets one lookup serve two uses: the switch test in
    // parseCommandLine, which only compares it with nullptr, and the setting of the flag.
    if (name == "--quiet") return &options.quiet;
    if (name == "--trace") return &options.trace;
    if (name == "--rows") return &options.listRows;
    if (name == "--json") return &options.json;
    if (name == "--help" || name == "-h") return &options.showHelp;
    if (name == "--version") return &options.showVersion;
    return nullptr;
}

// The option that names a file, or nullptr when `name` is none.
std::string* fileNamed(HostOptions& options, const std::string& name) {
    // Each of these fields starts empty, which parseCommandLine takes to mean not given yet.
    if (name == "--undo-file") return &options.undoFile;
    if (name == "--backup") return &options.backupFile;
    if (name == "--revert") return &options.revertFile;
    if (name == "--show-undo") return &options.showUndoFile;
    if (name == "--connection-file") return &options.connectionFile;
    return nullptr;
}

// What the command line named, beyond the values it set: a value given
// explicitly may equal its default.
struct GivenOptions {
    // Holds the option's name rather than a flag, so error messages can name the one that clashed.
    // It also catches --text with an empty text and --value 0, though those fields keep their
    // defaults.
    std::string pluginArgument;  // the last of --text and --value given, if any
};

// A dry run is a transaction too; asking for both is a dry run.
void askTransaction(HostOptions& options, TransactionMode mode) {
    // DryRun is never lowered: '--dry-run --transaction' and '--transaction --dry-run' both end as
    // DryRun, and None is only ever raised.
    if (options.transaction != TransactionMode::DryRun) options.transaction = mode;
}

// Options that cannot go together, each pair named.
void checkCombinations(HostOptions& options) {
    // Runs after the whole command line is read, so a pair is caught in either order. The
    // transaction is asked for only after the undo-file and dry-run test, so that test reads the
    // mode as the command line set it.
    if (!options.undoFile.empty() && options.transaction == TransactionMode::DryRun)
        throw UsageError("--undo-file and --dry-run: a dry run changes nothing to undo");
    if (!options.revertFile.empty() && !options.undoFile.empty())
        throw UsageError("--undo-file and --revert: a revert writes no undo file");
    if (options.json && options.quiet) throw UsageError("--json and --quiet: the one prints the report, the other none");
    if (!options.revertFile.empty() && options.listRows)
        throw UsageError("--rows and --revert: a revert always lists its rows");
    // An undo file is written inside the transaction it undoes, and a revert
    // is all or nothing.
    if (!options.undoFile.empty() || !options.revertFile.empty()) askTransaction(options, TransactionMode::Transaction);
}

}  // namespace

HostOptions parseCommandLine(const std::vector<std::string>& arguments) {
    HostOptions options;
    GivenOptions given;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone '-' and an empty argument are positionals, as is everything after '--'; an empty
        // PLUGIN is refused further down.
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name, value;
        const bool hasInlineValue = splitInlineValue(argument, name, value);
        // A separate value never starts with '-': that is the next option,
        // left without its value by mistake, and taking it would run
        // something else than what was asked (--text --dry-run ...).
        auto takeValue = [&]() -> std::string {
            // An inline value is taken as written, even one starting with '-', which is how
            // '--value=-7' passes.
            if (hasInlineValue) return value;
            if (i + 1 >= arguments.size()) throw UsageError(name + " needs a value");
            const std::string& next = arguments[i + 1];
            // A lone '-' is one character long and so passes as a value, for '--connection-file
            // -'; '-x' is refused.
            if (next.size() > 1 && next[0] == '-')
                throw UsageError(name + " needs a value, not the option '" + next + "' (write " + name +
                                 "=VALUE for a value that starts with '-')");
            // Advancing i here makes the loop skip the value instead of reading it as an argument.
            return arguments[++i];
        };
        // Only tests the name here; switchNamed changes nothing. '--dry-run=1' and '--quiet=' are
        // both refused, the latter because an empty inline value still counts.
        const bool isSwitch = switchNamed(options, name) || name == "--transaction" || name == "--dry-run";
        if (isSwitch && hasInlineValue) throw UsageError(name + " takes no value: '" + argument + "'");
        if (name == "--text") {
            options.text = takeValue();
            given.pluginArgument = "--text";
        } else if (std::string* file = fileNamed(options, name)) {
            // The second of two would silently win over the first: which file
            // was meant is anyone's guess.
            if (!file->empty()) throw UsageError(name + " is given twice");
            // An empty name would name no file, and SQLite would make of it a
            // private temporary database that vanishes with the run.
            *file = takeValue();
            // Catches both '--backup=' and an empty separate argument. Because no file option is
            // left empty once given, a non-empty field in the check above means it was given
            // before.
            if (file->empty()) throw UsageError(name + " needs a file name");
        } else if (name == "--value") {
            // A later --value replaces an earlier one, as a later --text does.
            options.value = parseInt32(takeValue());
            given.pluginArgument = "--value";
        } else if (name == "--transaction") {
            askTransaction(options, TransactionMode::Transaction);
        } else if (name == "--dry-run") {
            askTransaction(options, TransactionMode::DryRun);
        } else if (bool* flag = switchNamed(options, name)) {
            *flag = true;
        } else {
            throw UsageError("unknown option '" + argument + "'");
        }
    }
    // Help and version skip every later check, including the positional count, though unknown or
    // malformed options have already thrown in the loop above.
    if (options.showHelp || options.showVersion) return options;
    if (!options.showUndoFile.empty()) {
        // Every field that another option sets is tested, except json, the one option --show-undo
        // accepts; a given --value 0 still counts through given.pluginArgument.
        const bool alone = positional.empty() && !options.quiet && !options.trace && !options.listRows &&
                           options.transaction == TransactionMode::None && options.undoFile.empty() &&
                           options.backupFile.empty() && options.revertFile.empty() && options.connectionFile.empty() &&
                           given.pluginArgument.empty();
        if (!alone) throw UsageError("--show-undo reads an undo file, and takes no database, plug-in or other option but --json");
        return options;
    }
    // Comes after the --show-undo return, so the undo-file and revert checks never see a
    // --show-undo line.
    checkCombinations(options);
    if (!options.revertFile.empty() && !given.pluginArgument.empty())
        throw UsageError(given.pluginArgument + " and --revert: a revert runs no plug-in to hand it to");
    // A revert runs no plug-in: CONNECTION alone, or nothing with --connection-file.
    const bool fromFile = !options.connectionFile.empty();
    const bool reverting = !options.revertFile.empty();
    // For example, '--revert u.undo --connection-file c.txt' expects 0 positionals, and a plain
    // plug-in run expects 2.
    const std::size_t expected = (reverting ? 0u : 1u) + (fromFile ? 0u : 1u);
    if (positional.size() != expected) {
        std::string what = reverting ? (fromFile ? "no PLUGIN and no CONNECTION" : "CONNECTION alone, no PLUGIN")
                                     : (fromFile ? "PLUGIN alone" : "PLUGIN and CONNECTION");
        if (fromFile) what += " (CONNECTION comes from --connection-file)";
        throw UsageError("expected " + what + ", got " + std::to_string(positional.size()) + " argument(s)");
    }
    if (!reverting && positional[0].empty()) throw UsageError("PLUGIN is empty: it names the plug-in's file");
    if (!reverting) options.pluginPath = positional[0];
    // back() is the second positional in a plug-in run and the only one in a revert.
    if (!fromFile) options.connectionString = positional.back();
    return options;
}

// Parses connectionString anew on each call, so its answer holds only once the string has been
// read from the connection file, when one is used.
bool HostOptions::connectsToSqlite() const {
    return dataaccess::ParsedConnectionString(connectionString).provider() ==
           dataaccess::ParsedConnectionString::Provider::Sqlite;
}

void checkAgainstConnection(const HostOptions& options) {
    // For a non-SQLite connection, or an SQLite string without Database, an empty name is passed
    // on.
    const std::string database =
        options.connectsToSqlite()
            ? dataaccess::ParsedConnectionString(options.connectionString).attribute("Database").value_or("")
            : "";
    if (!options.undoFile.empty()) checkNewFileName("--undo-file", options.undoFile, database);
    if (!options.backupFile.empty()) checkNewFileName("--backup", options.backupFile, database);
    // The two files are compared only when both are given, after each has been checked on its own.
    if (!options.undoFile.empty() && !options.backupFile.empty()) checkNewFilesDiffer(options.undoFile, options.backupFile);
}

}  // namespace editdb::host
