#pragma once

// What recording the changed rows costs the call: the call alone beside
// the call with change capture, as the host runs it for --rows, --dry-run
// and --undo-file (start the record, call, take the record and read its
// rows back). Each sample is a fresh child process, so that its peak
// resident set is its own.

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
};

// The argument that makes this program a capture child.
inline constexpr const char* captureChildFlag = "--capture-child";

// The child's side: calls the plug-in at `pluginPath` on `connectionString`,
// with the record around the call when `capture`, and prints one sample:
// nanoseconds, peak and growth in KiB, rows recorded, processor nanoseconds.
int runCaptureChild(const std::string& pluginPath, const std::string& connectionString, bool capture);

// The parent's side. Throws if the child fails.
CaptureSample sampleCapture(const std::string& pluginPath, const std::string& connectionString, bool capture);

// The floor of the record: the C program at `floorProgram`
// (editdb-bench-capture-floor) on `connectionString`, which is a file name,
// with the correction's three statements. rowsRecorded is the number of
// changes it read from the changeset. Throws if it fails.
CaptureSample sampleCaptureFloor(const std::string& floorProgram, const std::string& connectionString);

}  // namespace bench
