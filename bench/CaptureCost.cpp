/*
 * Maps capture modes to and from their command-line names, runs the child's side of a capture
 * sample, and on the parent's side starts a child and parses the one line it prints into a
 * CaptureSample. runCaptureChild prints wall nanoseconds, peak KiB, growth KiB, rows, processor
 * nanoseconds and reads, in that order. captureSample reads the fields back in the same order, so
 * the two must change together. sampleCapture and sampleCaptureFloor differ only in the program
 * they start and the arguments they give it.
 */
#include "CaptureCost.h"

#include "Statements.h"
#include "Stats.h"

#include <Plugin.h>

#include <editdb/dataaccess/DbConnection.h>

#include <iostream>
#include <sstream>
#include <stdexcept>

namespace bench {

namespace {

struct ModeName {
    CaptureMode mode;
    const char* name;
};
// Both lookups scan this table. Each mode and each name appears once, so the two functions are
// inverses: "transaction-on" parses to TransactionRecord, and TransactionRecord prints back as
// "transaction-on".
constexpr ModeName modeNames[] = {{CaptureMode::Plain, "off"},
                                  {CaptureMode::Record, "on"},
                                  {CaptureMode::Transaction, "transaction"},
                                  {CaptureMode::TransactionRecord, "transaction-on"}};

}  // namespace

const char* nameOf(CaptureMode mode) {
    for (const ModeName& entry : modeNames)
        if (entry.mode == mode) return entry.name;
    // Reached only for an enumerator that has no entry in modeNames.
    throw std::logic_error("a capture mode without a name");
}

CaptureMode captureModeNamed(const std::string& name) {
    for (const ModeName& entry : modeNames)
        if (name == entry.name) return entry.mode;
    throw std::invalid_argument("unknown capture mode: " + name);
}

int runCaptureChild(const std::string& pluginPath, const std::string& connectionString, CaptureMode mode) {
    // The two flags split the four modes: Plain sets neither, Record sets only capture,
    // Transaction sets only transaction, and TransactionRecord sets both.
    const bool transaction = mode == CaptureMode::Transaction || mode == CaptureMode::TransactionRecord;
    const bool capture = mode == CaptureMode::Record || mode == CaptureMode::TransactionRecord;
    const editdb::host::Plugin plugin(pluginPath);
    dataaccess::DbConnection connection(connectionString);
    connection.Open();
    // Reading the schema is the first statement's cost, on either side.
    connection.Execute(u"SELECT 1 FROM GZS007 WHERE 1=0");
    dataaccess::ChangeRecordCapability* record = capture ? connection.changeRecord() : nullptr;
    // A capturing mode fails here instead of timing a call that would silently record nothing.
    if (capture && !record) throw std::runtime_error("the connection offers no record of changed rows");
    // Taken after the schema read and before the window, so the growth counts only what the call
    // and its record add.
    const long before = peakResidentKib();

    const Stopwatch stopwatch;
    std::size_t rows = 0, reads = 0;
    // The transaction is begun before the record starts, and the record is taken before the
    // commit, so the record lies wholly inside the transaction.
    if (transaction) connection.BeginTrans();
    if (record) record->startRecord();
    plugin.call(&connection);
    if (record) {
        const dataaccess::ChangeSet taken = record->takeRecord();
        // In Plain and Transaction modes, rows and reads stay 0.
        rows = taken.rows.size();
        reads = taken.reads.size();
    }
    if (transaction) connection.CommitTrans();
    const Timing elapsed = stopwatch.elapsed();
    const long after = peakResidentKib();

    // Wall and processor time come from the same stopwatch window. The growth is after minus
    // before, so it is never negative if the peak only rises.
    std::cout << elapsed.wall.count() << ' ' << after << ' ' << after - before << ' ' << rows << ' '
              << elapsed.cpu.count() << ' ' << reads << '\n';
    return 0;
}

namespace {

// Both children print the same fields: those that sampleChild reads, then
// the processor time.
CaptureSample captureSample(const std::vector<std::string>& argv, const std::string& what) {
    const std::string text = runSampleChild(argv, what);
    std::istringstream fields(text);
    long long nanoseconds = 0, cpuNanoseconds = 0;
    CaptureSample sample;
    // The first five fields are required; a missing or unparsable one throws with the child's
    // whole output.
    if (!(fields >> nanoseconds >> sample.peakKib >> sample.growthKib >> sample.rowsRecorded >> cpuNanoseconds))
        throw std::runtime_error(what + " printed no sample: " + text);
    fields >> sample.reads;  // the floor, which runs no statements of its own, prints none
    sample.elapsed = Duration(nanoseconds);
    sample.cpu = Duration(cpuNanoseconds);
    return sample;
}

}  // namespace

CaptureSample sampleCapture(const std::string& pluginPath, const std::string& connectionString, CaptureMode mode) {
    // The child is this program started again with the capture-child flag, and the mode passed by
    // its name.
    return captureSample({thisProgram, captureChildFlag, pluginPath, connectionString, nameOf(mode)},
                         "the capture child on " + connectionString);
}

CaptureSample sampleCaptureFloor(const std::string& floorProgram, const std::string& connectionString) {
    // The floor receives the same statement texts the plug-in sends, so both sides run identical
    // SQL.
    return captureSample({floorProgram, connectionString, statements::flagUpdate, statements::otherRowProbe,
                          statements::targetUpdate},
                         "the capture floor on " + connectionString);
}

}  // namespace bench
