#include "HostProgram.h"

#include "ConnectionFile.h"
#include "CorrectionRun.h"
#include "ExitStatus.h"
#include "HostOptions.h"
#include "JsonReport.h"
#include "OutputFilter.h"
#include "Plugin.h"
#include "PluginLocation.h"
#include "RunPlan.h"
#include "UndoFile.h"

#include <editdb/dataaccess/ConnectionStringError.h>

#include <cerrno>
#include <iostream>

namespace editdb::host {
namespace {

// A command line that cannot be run: one line that names the fault, and
// where to look, as GNU's tools say it.
int usageError(std::string_view message) {
    std::cerr << "editdb-host: " << escapeControls(message) << "\nTry 'editdb-host --help'.\n";
    return UsageOrLoadError;
}

int runCorrection(HostOptions options, InterruptWatcher& interrupts, EmergencyExit& emergency) {
    const OutputFilter filter(options.connectionString);
    try {
        if (!options.revertFile.empty()) {
            const UndoFile undo = readUndoFile(options.revertFile);
            CorrectionRun run(options, filter, interrupts, emergency);
            return run.run(undo);
        }
        implyTransaction(options);
        // The report names the file loaded, wherever the name led.
        options.pluginPath = locatePlugin(options.pluginPath);
        const Plugin plugin(options.pluginPath);
        CorrectionRun run(options, filter, interrupts, emergency);
        return run.run(plugin.execEditDb());
    } catch (const UndoFileError& error) {
        std::cerr << "editdb-host: " << filter(std::string_view(error.what())) << '\n';
        return UsageOrLoadError;
    } catch (const PluginError& error) {
        std::cerr << "editdb-host: " << filter(std::string_view(error.what())) << '\n';
        return UsageOrLoadError;
    } catch (const dataaccess::ConnectionStringError& error) {
        // Found before anything was sent.
        return usageError(filter(std::string_view(error.what())));
    } catch (const UsageError& error) {
        // An option that the open connection's provider cannot serve: found before anything was sent.
        return usageError(filter(std::string_view(error.what())));
    } catch (const std::exception& error) {
        std::cerr << "editdb-host: " << filter(std::string_view(error.what())) << '\n';
        return CorrectionFailed;
    }
}

// After a run the status tells what happened to the database, so a report
// that could not be written (a full disk, a reader gone) is said on
// standard error and leaves it as it is. Where the output is all there was
// to do (--help, --version, --show-undo), not writing it is a failure.
int flushOutput(int status, bool outputIsTheWork) {
    if (std::cout.good()) errno = 0;  // else errno may still tell why the write failed
    if (std::cout.flush()) return status;
    const int error = errno;
    std::cerr << "editdb-host: " << (outputIsTheWork ? "the output" : "the report")
              << " could not be written to standard output"
              << (error != 0 ? ": " + platform::writeFailure(error) : std::string()) << '\n';
    return outputIsTheWork && status == Applied ? CorrectionFailed : status;
}

// Reads an undo file, and nothing else: no database is opened.
int showUndoFile(const HostOptions& options) {
    try {
        const UndoFile undo = readUndoFile(options.showUndoFile);
        if (options.json) printUndoJson(std::cout, options.showUndoFile, undo);
        else printUndoFile(std::cout, options.showUndoFile, undo);
        return Applied;
    } catch (const UndoFileError& error) {
        std::cerr << "editdb-host: " << escapeControls(error.what()) << '\n';
        return UsageOrLoadError;
    }
}

// The connection string that `options` name, from the command line or
// from the connection file. Throws UsageError.
std::string connectionStringOf(const HostOptions& options, const platform::ClosedStreams& closed) {
    if (options.connectionFile.empty()) return options.connectionString;
    if (options.connectionFile == "-" && closed.input)
        throw UsageError("standard input is closed: no connection string to read from it");
    return readConnectionFile(options.connectionFile);
}

// Runs what the command line asks for; `outputIsTheWork` is set where
// that is only to print something.
int runCommandLine(const std::vector<std::string>& arguments, const platform::ClosedStreams& closed,
                   InterruptWatcher& interrupts, EmergencyExit& emergency, bool& outputIsTheWork) {
    HostOptions options;
    try {
        options = parseCommandLine(arguments);
    } catch (const UsageError& error) {
        return usageError(error.what());
    }
    outputIsTheWork = options.showHelp || options.showVersion || !options.showUndoFile.empty();
    if (options.showHelp) {
        // Found before the first write: the calls it makes would overwrite
        // the errno that says why a write failed.
        const std::string pluginDirectoryLine = pluginDirectoryHelp();
        std::cout << kUsageText << '\n' << pluginDirectoryLine;
        return Applied;
    }
    if (options.showVersion) {
        std::cout << "editdb-host " << EDITDB_VERSION << '\n';
        return Applied;
    }
    if (!options.showUndoFile.empty()) return showUndoFile(options);
    try {
        options.connectionString = connectionStringOf(options, closed);
        checkAgainstConnection(options);
    } catch (const UsageError& error) {
        return usageError(OutputFilter(options.connectionString)(std::string_view(error.what())));
    }
    return runCorrection(options, interrupts, emergency);
}

}  // namespace

int runProgram(const std::vector<std::string>& arguments, const platform::ClosedStreams& closed,
               InterruptWatcher& interrupts, EmergencyExit& emergency) {
    bool outputIsTheWork = false;
    const int status = runCommandLine(arguments, closed, interrupts, emergency, outputIsTheWork);
    return flushOutput(status, outputIsTheWork);
}

}  // namespace editdb::host
