#pragma once

// What recording the changed rows costs the call: the call alone beside
// the call with change capture, as the host runs it for --rows, --dry-run
// and --undo-file (start the record, call, take the record and read its
// rows back; over ODBC inside the one transaction a record needs). Each
// sample is a fresh child process, so that its peak resident set is its
// own.

#include "Stopwatch.h"

#include <cstddef>
#include <string>

namespace bench {

struct CaptureSample {
    Duration elapsed{};     // the call, with the record started and taken when captured
    Duration cpu{};         // the process's processor time in that window
    long peakKib = 0;       // VmHWM at the end: the process's peak
    long growthKib = 0;     // how much of that peak the call added
    std::size_t rowsRecorded = 0;
    std::size_t reads = 0;  // the statements the record had the database run
};

// How the child makes the call: as a plain run, with the record (SQLite
// records outside a transaction too), in a transaction alone, or with the
// record in a transaction, as the host does over ODBC. The transaction's
// BeginTrans and CommitTrans are inside the timed window.
enum class CaptureMode { Plain, Record, Transaction, TransactionRecord };

// The mode's name on the child's command line, and back; parsing throws
// std::invalid_argument for any other name.
const char* nameOf(CaptureMode mode);
CaptureMode captureModeNamed(const std::string& name);

// The argument that makes this program a capture child.
inline constexpr const char* captureChildFlag = "--capture-child";

// The child's side: calls the plug-in at `pluginPath` on `connectionString`
// as `mode` says, and prints one sample: nanoseconds, peak and growth in
// KiB, rows recorded, processor nanoseconds, the record's reads.
int runCaptureChild(const std::string& pluginPath, const std::string& connectionString, CaptureMode mode);

// The parent's side. Throws if the child fails.
CaptureSample sampleCapture(const std::string& pluginPath, const std::string& connectionString, CaptureMode mode);

// The floor of the record: the C program at `floorProgram`
// (editdb-bench-capture-floor) on `connectionString`, which is a file name,
// with the correction's three statements. rowsRecorded is the number of
// changes it read from the changeset. Throws if it fails.
CaptureSample sampleCaptureFloor(const std::string& floorProgram, const std::string& connectionString);

}  // namespace bench
