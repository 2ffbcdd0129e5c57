// editdb-bench: what a call of the plug-in costs beside the database's own
// work on the same three statements, and what the probe costs alone.
//
// For each table size and number of probe matches, the call (Exec_EditDb
// through the data-access layer, the plug-in loaded with dlopen) and the
// floor (the statements straight on SQLite's C API, or sent by a MariaDB
// server's own command-line client) each run several times, alternating,
// every run on a fresh copy of the same generated table. The report gives
// their medians and the ratio call/floor, engine by engine.

#include "CaptureCost.h"
#include "Engine.h"
#include "MariaDbEngine.h"
#include "PluginCall.h"
#include "ProbeAlone.h"
#include "SqliteEngine.h"
#include "Statements.h"
#include "Stats.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace bench;

constexpr const char* usageText =
    "usage: editdb-bench [--rows N,N,...] [--large] [--runs N] [--probe-rows N] [--probe-runs N]\n"
    "                    [--small-runs N] [--capture-runs N] [--capture-only] [--data DIR]\n"
    "                    [--plugin PATH] [--capture-floor PATH] [--mariadb STATE] [--sqlite-off]\n"
    "  --rows        table sizes (default 10000,100000)\n"
    "  --large       add the 1000000-row table\n"
    "  --runs        runs of each side per table (default 15)\n"
    "  --capture-runs  samples of the call with and without change capture, and of the\n"
    "                capture's floor, per table of 100000 rows or more (default 5)\n"
    "  --capture-only  measure change capture alone (on SQLite, and on MariaDB with\n"
    "                --mariadb); skip everything else\n"
    "  --probe-rows  size of the probe's own table (default 200000)\n"
    "  --probe-runs  samples of the probe per match count (default 7)\n"
    "  --small-runs  runs of each side on the small table that shows the layer's own cost (default 101)\n"
    "  --data        where the generated tables and the working copy live\n"
    "  --plugin      the plug-in to load (default: the one this build made)\n"
    "  --capture-floor  the capture's floor program (default: the one this build made)\n"
    "  --mariadb     also measure on the MariaDB server that the test suite's server\n"
    "                script started and recorded in STATE (scripts/bench.sh does this)\n"
    "  --sqlite-off  leave SQLite out (with --mariadb)\n";

// The probe is measured alone with up to this many matching rows.
constexpr std::int64_t largestProbeMatches = 100000;

struct Options {
    std::vector<std::int64_t> sizes{10000, 100000};
    int runs = 15;
    int captureRuns = 5;
    std::int64_t probeRows = 200000;
    int probeRuns = 7;
    int smallRuns = 101;
    std::string dataDirectory = EDITDB_BENCH_DATA_DIR;
    std::string pluginPath = EDITDB_PLUGIN_PATH;
    std::string captureFloorPath = EDITDB_CAPTURE_FLOOR_PATH;
    bool captureOnly = false;
    bool sqlite = true;
    std::string mariadbState;
    bool showHelp = false;
};

std::int64_t parseCount(const std::string& text, const std::string& option) {
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || value <= 0) throw std::invalid_argument(option + " needs a positive whole number: " + text);
    return value;
}

std::vector<std::int64_t> parseSizes(const std::string& text) {
    std::vector<std::int64_t> sizes;
    std::istringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) sizes.push_back(parseCount(item, "--rows"));
    return sizes;
}

Options parseOptions(const std::vector<std::string>& args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::invalid_argument(arg + " needs a value");
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") options.showHelp = true;
        else if (arg == "--rows") options.sizes = parseSizes(value());
        else if (arg == "--large") options.sizes.push_back(1000000);
        else if (arg == "--runs") options.runs = static_cast<int>(parseCount(value(), arg));
        else if (arg == "--capture-runs") options.captureRuns = static_cast<int>(parseCount(value(), arg));
        else if (arg == "--probe-rows") options.probeRows = parseCount(value(), arg);
        else if (arg == "--probe-runs") options.probeRuns = static_cast<int>(parseCount(value(), arg));
        else if (arg == "--small-runs") options.smallRuns = static_cast<int>(parseCount(value(), arg));
        else if (arg == "--data") options.dataDirectory = value();
        else if (arg == "--capture-only") options.captureOnly = true;
        else if (arg == "--sqlite-off") options.sqlite = false;
        else if (arg == "--plugin") options.pluginPath = value();
        else if (arg == "--capture-floor") options.captureFloorPath = value();
        else if (arg == "--mariadb") options.mariadbState = value();
        else throw std::invalid_argument("unknown argument: " + arg);
    }
    if (!options.sqlite && options.mariadbState.empty())
        throw std::invalid_argument("--sqlite-off leaves nothing to measure without --mariadb");
    if (options.probeRows < 2 * largestProbeMatches)
        throw std::invalid_argument("--probe-rows must be at least " + std::to_string(2 * largestProbeMatches) +
                                    ", twice the largest number of probe matches");
    std::sort(options.sizes.begin(), options.sizes.end());
    options.sizes.erase(std::unique(options.sizes.begin(), options.sizes.end()), options.sizes.end());
    return options;
}

// Probe matches from none to 100k, each at most half the table (they all
// lie in its second half).
std::vector<std::int64_t> matchCounts(std::int64_t rows) {
    std::vector<std::int64_t> counts;
    for (std::int64_t wanted : {0, 1, 1000, 100000}) {
        const std::int64_t count = std::min(wanted, rows / 2);
        if (counts.empty() || counts.back() != count) counts.push_back(count);
    }
    return counts;
}

std::string firstLineStartingWith(const char* file, const std::string& prefix) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return line;
    return "unknown";
}

std::string afterColon(const std::string& line) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) return line;
    const auto start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
}

void printMachine(std::ostream& out) {
    out << "machine: " << std::thread::hardware_concurrency() << " cores, "
        << afterColon(firstLineStartingWith("/proc/cpuinfo", "model name")) << ", memory "
        << afterColon(firstLineStartingWith("/proc/meminfo", "MemTotal")) << '\n';
}

void progress(const std::string& what) { std::cerr << "editdb-bench: " << what << std::endl; }

// Each run's time, in the order run, for the progress lines.
std::string joined(const std::vector<double>& samples) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1);
    for (double sample : samples) text << ' ' << sample;
    return text.str();
}

// The table on which the layer's own cost shows, and the statements are checked.
const Shape smallShape{100, 1};

// Before anything is timed: the plug-in must send exactly the texts the
// floors run, or the sides would not be doing the same work.
void checkSameStatements(Engine& engine, const PluginCall& call, const Shape& shape) {
    const std::vector<std::string> expected = {statements::flagUpdate, statements::otherRowProbe,
                                               statements::targetUpdate};
    engine.prepare(shape);
    engine.freshCopy(shape);
    const std::vector<std::string> sent = call.recordStatements(engine.connectionString());
    engine.discardCopy();
    if (sent != expected) {
        std::ostringstream message;
        message << "the plug-in no longer sends the floor's statements; it sent:";
        for (const std::string& text : sent) message << "\n  [" << text << ']';
        throw std::runtime_error(message.str());
    }
}

// The times of one side's runs, in milliseconds.
struct Side {
    std::vector<double> wallMs;
    std::vector<double> cpuMs;

    void add(const Timing& timing) {
        wallMs.push_back(milliseconds(timing.wall));
        cpuMs.push_back(milliseconds(timing.cpu));
    }
};

struct Comparison {
    Shape shape;
    Side call;
    Side floor;

    double ratio() const { return median(call.wallMs) / median(floor.wallMs); }
    double cpuRatio() const { return median(call.cpuMs) / median(floor.cpuMs); }
};

// One run of one side on a fresh copy; the copy is checked afterwards, so
// that a side that skipped part of the work cannot pass for a fast one.
Timing timedRun(Engine& engine, const Shape& shape, bool callSide, const PluginCall& call) {
    engine.freshCopy(shape);
    const Timing timing = callSide ? call.run(engine.connectionString()) : engine.runFloor();
    const Digest found = engine.digest();
    engine.discardCopy();
    const Digest expected = expectedAfterCorrection(shape);
    if (!(found == expected))
        throw std::runtime_error(std::string(callSide ? "the call" : "the floor") + " on " + shape.key() +
                                 " left " + describe(found) + "; expected " + describe(expected));
    return timing;
}

// The sides alternate, and swap which goes first on every other run, so
// that a drift in the machine's speed falls on both alike. A first pair is
// run and thrown away: the first runs after a table is made are slower on
// both sides, while the system settles.
Comparison compare(Engine& engine, const PluginCall& call, const Shape& shape, int runs) {
    timedRun(engine, shape, true, call);
    timedRun(engine, shape, false, call);
    Comparison result{shape, {}, {}};
    for (int run = 0; run < runs; ++run) {
        const bool callFirst = run % 2 == 0;
        for (bool callSide : {callFirst, !callFirst})
            (callSide ? result.call : result.floor).add(timedRun(engine, shape, callSide, call));
    }
    return result;
}

struct ProbeResult {
    Shape shape;
    std::vector<double> ms;
    std::vector<double> peakKib;
    std::vector<double> growthKib;
};

// Samples go round the match counts in turn, for the same reason the
// sides alternate. Each shape's first sample is thrown away: it warms the
// file's pages in the system's cache.
std::vector<ProbeResult> measureProbe(Engine& engine, std::int64_t rows, int runs) {
    std::vector<ProbeResult> results;
    for (std::int64_t matches : {std::int64_t{0}, std::int64_t{1}, std::int64_t{1000}, largestProbeMatches})
        results.push_back({Shape{rows, matches}, {}, {}, {}});
    for (ProbeResult& result : results) {
        progress("making the probe's table " + result.shape.key());
        engine.prepare(result.shape);
        sampleProbe(engine.pristineConnectionString(result.shape));
    }
    for (int run = 0; run < runs; ++run) {
        for (ProbeResult& result : results) {
            const ProbeSample sample = sampleProbe(engine.pristineConnectionString(result.shape));
            if (sample.found != (result.shape.matches > 0))
                throw std::runtime_error("the probe's answer is wrong on " + result.shape.key());
            result.ms.push_back(milliseconds(sample.elapsed));
            result.peakKib.push_back(static_cast<double>(sample.peakKib));
            result.growthKib.push_back(static_cast<double>(sample.growthKib));
        }
    }
    return results;
}

// Wall-clock medians and their ratio, then the ratio of processor times
// (where the engine runs in this process), then how far a typical run of
// either side strayed from its median.
void printComparisons(std::ostream& out, const std::vector<Comparison>& comparisons, int runs, bool cpuComparable) {
    out << "\nthe call beside the floor (medians of " << runs << " runs each, wall-clock ms)\n";
    out << std::setw(9) << "rows" << std::setw(9) << "matches" << std::setw(11) << "call" << std::setw(11) << "floor"
        << std::setw(12) << "call-floor" << std::setw(8) << "ratio" << std::setw(11) << "cpu ratio" << std::setw(10)
        << "spread %" << '\n';
    out << std::fixed;
    for (const Comparison& c : comparisons) {
        const double callMedian = median(c.call.wallMs);
        const double floorMedian = median(c.floor.wallMs);
        const double spread = std::max(relativeSpread(c.call.wallMs), relativeSpread(c.floor.wallMs)) * 100;
        out << std::setw(9) << c.shape.rows << std::setw(9) << c.shape.matches << std::setprecision(3)
            << std::setw(11) << callMedian << std::setw(11) << floorMedian << std::setw(12) << callMedian - floorMedian
            << std::setw(8) << c.ratio() << std::setw(11);
        if (cpuComparable) out << c.cpuRatio();
        else out << "-";
        out << std::setprecision(1) << std::setw(10) << spread << '\n';
    }
}

void printProbe(std::ostream& out, const std::vector<ProbeResult>& results, int runs) {
    const Shape& any = results.front().shape;
    out << "\nthe probe alone on " << any.rows << " rows, first match at row " << any.rows / 2
        << " (medians of " << runs << " child processes each)\n";
    out << std::setw(9) << "matches" << std::setw(11) << "probe ms" << std::setw(15) << "peak RSS KiB"
        << std::setw(15) << "growth KiB" << '\n';
    for (const ProbeResult& r : results) {
        out << std::setw(9) << r.shape.matches << std::setprecision(3) << std::setw(11) << median(r.ms)
            << std::setprecision(0) << std::setw(15) << median(r.peakKib) << std::setw(15) << median(r.growthKib)
            << (r.shape.matches == 0 ? "   (no match: scans the whole table)" : "") << '\n';
    }
}

// On a table this small the database has almost nothing to do, so what
// the call takes beyond the floor is the plug-in's and the layer's own
// cost. Processor time shows it best: it leaves out the waits for the disk
// that make up most of the wall-clock time here. Set beside each size's
// floor, it says what ratio the larger tables would show without noise.
void printOwnCost(std::ostream& out, const Comparison& small, const std::vector<Comparison>& comparisons,
                  bool cpuComparable) {
    const double wallCostUs = (median(small.call.wallMs) - median(small.floor.wallMs)) * 1000;
    const double cpuCostUs = (median(small.call.cpuMs) - median(small.floor.cpuMs)) * 1000;
    // Where the floor is another client (a command-line program speaking
    // its own protocol), the difference is that client's beside the
    // driver's as much as the plug-in's, so it is not called the plug-in's.
    out << '\n' << (cpuComparable ? "the plug-in's own cost:" : "the call beside another client:")
        << " call and floor on " << small.shape.rows << " rows, " << small.call.wallMs.size()
        << " runs each (medians, microseconds)\n";
    out << std::setprecision(1) << "  wall-clock: call " << median(small.call.wallMs) * 1000 << ", floor "
        << median(small.floor.wallMs) * 1000 << ", call-floor " << wallCostUs << '\n';
    if (!cpuComparable) return;
    out << "  processor:  call " << median(small.call.cpuMs) * 1000 << ", floor " << median(small.floor.cpuMs) * 1000
        << ", call-floor " << cpuCostUs << '\n';
    std::map<std::int64_t, double> smallestFloorMs;
    for (const Comparison& c : comparisons) {
        const double floorMs = median(c.floor.wallMs);
        auto [entry, added] = smallestFloorMs.emplace(c.shape.rows, floorMs);
        if (!added) entry->second = std::min(entry->second, floorMs);
    }
    for (const auto& [rows, floorMs] : smallestFloorMs)
        out << "  that cost beside the fastest floor at " << rows << " rows (" << std::setprecision(1) << floorMs
            << " ms): ratio " << std::setprecision(5) << 1 + cpuCostUs / 1000 / floorMs << '\n';
}

// The call with and without change capture, and the capture's floor (the
// session extension alone, in C), on SQLite alone (the one provider that
// records), at the sizes of 100000 rows and more: a third of the rows are
// flagged. The three sides take turns, each run starting with the next one,
// each sample a fresh child on a fresh copy, checked afterwards.
enum CaptureSide { plainSide = 0, recordSide = 1, floorSide = 2, sideCount = 3 };

// One timed run's figures added to its side's samples, in a result of
// either provider's capture section.
template <typename Result>
void addSample(Result& result, int side, const CaptureSample& sample) {
    result.ms[side].push_back(milliseconds(sample.elapsed));
    result.cpuMs[side].push_back(milliseconds(sample.cpu));
    result.peakKib[side].push_back(static_cast<double>(sample.peakKib));
    result.growthKib[side].push_back(static_cast<double>(sample.growthKib));
}

struct CaptureResult {
    Shape shape;
    std::vector<double> ms[sideCount];
    std::vector<double> cpuMs[sideCount];
    std::vector<double> peakKib[sideCount];
    std::vector<double> growthKib[sideCount];
    std::size_t rowsRecorded = 0;

    double medianMs(CaptureSide side) const { return median(ms[side]); }
    double medianCpuMs(CaptureSide side) const { return median(cpuMs[side]); }
};

const char* sideName(CaptureSide side) {
    return side == plainSide ? "the call without capture" : side == recordSide ? "the call with capture" : "the floor";
}

CaptureSample capturedRun(Engine& engine, const Shape& shape, const Options& options, CaptureSide side) {
    engine.freshCopy(shape);
    const CaptureSample sample =
        side == floorSide ? sampleCaptureFloor(options.captureFloorPath, engine.connectionString())
                          : sampleCapture(options.pluginPath, engine.connectionString(),
                                          side == recordSide ? CaptureMode::Record : CaptureMode::Plain);
    const Digest found = engine.digest();
    engine.discardCopy();
    if (!(found == expectedAfterCorrection(shape)))
        throw std::runtime_error(std::string(sideName(side)) + " on " + shape.key() + " left " + describe(found));
    return sample;
}

// The record and its floor must read the same changes, or they did not do
// the same work.
void checkRowsRecorded(CaptureResult& result, CaptureSide side, std::size_t rows) {
    if (side == plainSide) return;
    if (result.rowsRecorded == 0) result.rowsRecorded = rows;
    if (rows != result.rowsRecorded)
        throw std::runtime_error(std::string(sideName(side)) + " on " + result.shape.key() + " read " +
                                 std::to_string(rows) + " changed rows; the other side " +
                                 std::to_string(result.rowsRecorded));
}

std::vector<CaptureResult> measureCapture(Engine& engine, const Options& options) {
    std::vector<CaptureResult> results;
    for (std::int64_t rows : options.sizes) {
        if (rows < 100000) continue;
        CaptureResult result{Shape{rows, 1}, {}, {}, {}, {}, 0};
        progress("SQLite: timing change capture on " + result.shape.key());
        engine.prepare(result.shape);
        for (CaptureSide side : {recordSide, floorSide}) capturedRun(engine, result.shape, options, side);
        for (int run = 0; run < options.captureRuns; ++run) {
            for (int turn = 0; turn < sideCount; ++turn) {
                const auto side = static_cast<CaptureSide>((run + turn) % sideCount);
                const CaptureSample sample = capturedRun(engine, result.shape, options, side);
                addSample(result, side, sample);
                checkRowsRecorded(result, side, sample.rowsRecorded);
            }
        }
        for (CaptureSide side : {plainSide, recordSide, floorSide})
            progress(std::string("  ") + sideName(side) + " ms: " + joined(result.ms[side]));
        results.push_back(std::move(result));
    }
    return results;
}

// The floor is a small C program, not this one with the plug-in and the
// layer loaded: its peak starts lower, so its growth is what compares.
void printCapture(std::ostream& out, const std::vector<CaptureResult>& results, int runs) {
    if (results.empty()) return;
    out << "\nthe call with change capture beside it without, and beside the floor of the record (medians of "
        << runs << " child processes each; capture: start the record, call, take it and read its rows; floor: "
        << "SQLite's session on the same statements, its changeset taken and every value read, in C)\n";
    out << std::setw(9) << "rows" << std::setw(10) << "recorded" << std::setw(12) << "without ms" << std::setw(10)
        << "with ms" << std::setw(10) << "floor ms" << std::setw(18) << "peak KiB without" << std::setw(15)
        << "peak KiB with" << std::setw(16) << "peak KiB floor" << std::setw(18) << "growth KiB with" << std::setw(19)
        << "growth KiB floor" << std::setw(10) << "spread %" << '\n';
    out << std::fixed;
    for (const CaptureResult& r : results) {
        double spread = 0;
        for (const auto& samples : r.ms) spread = std::max(spread, relativeSpread(samples) * 100);
        out << std::setw(9) << r.shape.rows << std::setw(10) << r.rowsRecorded << std::setprecision(3) << std::setw(12)
            << r.medianMs(plainSide) << std::setw(10) << r.medianMs(recordSide) << std::setw(10)
            << r.medianMs(floorSide) << std::setprecision(0) << std::setw(18) << median(r.peakKib[plainSide])
            << std::setw(15) << median(r.peakKib[recordSide]) << std::setw(16) << median(r.peakKib[floorSide])
            << std::setw(18) << median(r.growthKib[recordSide]) << std::setw(19) << median(r.growthKib[floorSide])
            << std::setprecision(1) << std::setw(10) << spread << '\n';
    }
    out << std::setprecision(3);
    for (const CaptureResult& r : results)
        out << "ratio capture/plain at " << r.shape.rows << " rows: " << r.medianMs(recordSide) / r.medianMs(plainSide)
            << '\n';
    for (const CaptureResult& r : results)
        out << "processor time (medians, ms) at " << r.shape.rows << " rows: without " << r.medianCpuMs(plainSide)
            << ", with " << r.medianCpuMs(recordSide) << ", floor " << r.medianCpuMs(floorSide)
            << "; record/floor " << r.medianCpuMs(recordSide) / r.medianCpuMs(floorSide) << '\n';
    for (const CaptureResult& r : results)
        out << "ratio record/floor at " << r.shape.rows << " rows: " << r.medianMs(recordSide) / r.medianMs(floorSide)
            << '\n';
    out << std::defaultfloat;
}

// The record over ODBC, on MariaDB: the call as a plain run (each
// statement committed on its own), the call in one transaction, and the
// call with the record in that transaction, as the host runs --rows,
// --dry-run and --undo-file over ODBC. The transaction alone shows what
// the record itself adds: its reads before and after each UPDATE, and the
// rows it keeps. No floor in C here: the record's reads are statements the
// server runs, which the record-side's count of reads shows; the client's
// processor time tells its own share of the record's time from the
// server's and the waits.
enum OdbcCaptureSide { odbcPlainSide = 0, odbcTransactionSide = 1, odbcRecordSide = 2, odbcSideCount = 3 };

struct OdbcCaptureResult {
    Shape shape;
    std::vector<double> ms[odbcSideCount];
    std::vector<double> cpuMs[odbcSideCount];  // the client's alone: the server's is another process's
    std::vector<double> peakKib[odbcSideCount];
    std::vector<double> growthKib[odbcSideCount];
    std::size_t rowsRecorded = 0;
    std::size_t reads = 0;

    double medianMs(OdbcCaptureSide side) const { return median(ms[side]); }
};

constexpr CaptureMode odbcModes[odbcSideCount] = {CaptureMode::Plain, CaptureMode::Transaction,
                                                  CaptureMode::TransactionRecord};

CaptureSample odbcCapturedRun(Engine& engine, const Shape& shape, const Options& options, OdbcCaptureSide side) {
    engine.freshCopy(shape);
    const CaptureSample sample = sampleCapture(options.pluginPath, engine.connectionString(), odbcModes[side]);
    const Digest found = engine.digest();
    engine.discardCopy();
    if (!(found == expectedAfterCorrection(shape)))
        throw std::runtime_error(engine.name() + ": the call (" + nameOf(odbcModes[side]) + ") on " + shape.key() +
                                 " left " + describe(found));
    return sample;
}

std::vector<OdbcCaptureResult> measureOdbcCapture(Engine& engine, const Options& options) {
    std::vector<OdbcCaptureResult> results;
    for (std::int64_t rows : options.sizes) {
        if (rows < 100000) continue;
        OdbcCaptureResult result{Shape{rows, 1}, {}, {}, {}, {}, 0, 0};
        progress(engine.name() + ": timing change capture on " + result.shape.key());
        engine.prepare(result.shape);
        odbcCapturedRun(engine, result.shape, options, odbcRecordSide);  // thrown away, as the first runs are slower
        for (int run = 0; run < options.captureRuns; ++run) {
            for (int turn = 0; turn < odbcSideCount; ++turn) {
                const auto side = static_cast<OdbcCaptureSide>((run + turn) % odbcSideCount);
                const CaptureSample sample = odbcCapturedRun(engine, result.shape, options, side);
                addSample(result, side, sample);
                if (side != odbcRecordSide) continue;
                if (result.rowsRecorded != 0 && sample.rowsRecorded != result.rowsRecorded)
                    throw std::runtime_error("the record on " + result.shape.key() + " held " +
                                             std::to_string(sample.rowsRecorded) + " rows, and " +
                                             std::to_string(result.rowsRecorded) + " before");
                result.rowsRecorded = sample.rowsRecorded;
                result.reads = sample.reads;
            }
        }
        if (result.rowsRecorded != static_cast<std::size_t>(result.shape.flaggedRows() + 1))
            throw std::runtime_error("the record on " + result.shape.key() + " held " +
                                     std::to_string(result.rowsRecorded) + " rows; the correction changes " +
                                     std::to_string(result.shape.flaggedRows() + 1));
        for (int side = 0; side < odbcSideCount; ++side)
            progress(std::string("  ") + nameOf(odbcModes[side]) + " ms: " + joined(result.ms[side]));
        results.push_back(std::move(result));
    }
    return results;
}

void printOdbcCapture(std::ostream& out, const std::string& engine, const std::vector<OdbcCaptureResult>& results,
                      int runs) {
    if (results.empty()) return;
    out << "\nthe call with change capture on " << engine << " beside it as a plain run and in a transaction alone"
        << " (medians of " << runs << " child processes each; capture: begin, start the record, call, take it"
        << " and read its rows, commit; wall-clock ms; the client's peak resident set)\n";
    out << std::setw(9) << "rows" << std::setw(10) << "recorded" << std::setw(7) << "reads" << std::setw(10)
        << "plain ms" << std::setw(16) << "transaction ms" << std::setw(11) << "record ms" << std::setw(16)
        << "peak KiB plain" << std::setw(17) << "peak KiB record" << std::setw(19) << "growth KiB record"
        << std::setw(10) << "spread %" << '\n';
    out << std::fixed;
    for (const OdbcCaptureResult& r : results) {
        double spread = 0;
        for (const auto& samples : r.ms) spread = std::max(spread, relativeSpread(samples) * 100);
        out << std::setw(9) << r.shape.rows << std::setw(10) << r.rowsRecorded << std::setw(7) << r.reads
            << std::setprecision(3) << std::setw(10) << r.medianMs(odbcPlainSide) << std::setw(16)
            << r.medianMs(odbcTransactionSide) << std::setw(11) << r.medianMs(odbcRecordSide) << std::setprecision(0)
            << std::setw(16) << median(r.peakKib[odbcPlainSide]) << std::setw(17)
            << median(r.peakKib[odbcRecordSide]) << std::setw(19) << median(r.growthKib[odbcRecordSide])
            << std::setprecision(1) << std::setw(10) << spread << '\n';
    }
    out << std::setprecision(3);
    for (const OdbcCaptureResult& r : results)
        out << "ratio capture/plain at " << r.shape.rows << " rows on " << engine << ": "
            << r.medianMs(odbcRecordSide) / r.medianMs(odbcPlainSide) << '\n';
    for (const OdbcCaptureResult& r : results)
        out << "ratio capture/transaction at " << r.shape.rows << " rows on " << engine << ": "
            << r.medianMs(odbcRecordSide) / r.medianMs(odbcTransactionSide) << '\n';
    for (const OdbcCaptureResult& r : results)
        out << "the client's processor time (medians, ms) at " << r.shape.rows << " rows on " << engine
            << ": plain " << median(r.cpuMs[odbcPlainSide]) << ", transaction " << median(r.cpuMs[odbcTransactionSide])
            << ", record " << median(r.cpuMs[odbcRecordSide]) << '\n';
    out << std::defaultfloat;
}

// Everything measured on one engine.
struct EngineResults {
    std::string engine;
    std::string description;
    bool cpuComparable = false;
    Comparison small;
    std::vector<Comparison> comparisons;
    std::vector<ProbeResult> probe;
};

EngineResults measureEngine(Engine& engine, const PluginCall& call, const Options& options) {
    EngineResults results{engine.name(), engine.description(), engine.engineInProcess(), {}, {}, {}};
    checkSameStatements(engine, call, smallShape);
    progress(engine.name() + ": timing " + smallShape.key());
    results.small = compare(engine, call, smallShape, options.smallRuns);

    for (std::int64_t rows : options.sizes) {
        for (std::int64_t matches : matchCounts(rows)) {
            const Shape shape{rows, matches};
            progress(engine.name() + ": making table " + shape.key());
            engine.prepare(shape);
            progress(engine.name() + ": timing " + shape.key());
            results.comparisons.push_back(compare(engine, call, shape, options.runs));
            progress("  call  ms: " + joined(results.comparisons.back().call.wallMs));
            progress("  floor ms: " + joined(results.comparisons.back().floor.wallMs));
        }
    }
    results.probe = measureProbe(engine, options.probeRows, options.probeRuns);
    return results;
}

void printEngine(std::ostream& out, const EngineResults& results, const Options& options) {
    out << "\n== " << results.engine << ": " << results.description << '\n';
    printComparisons(out, results.comparisons, options.runs, results.cpuComparable);
    printOwnCost(out, results.small, results.comparisons, results.cpuComparable);
    printProbe(out, results.probe, options.probeRuns);
}

// One line per engine and size: the highest ratio over its match counts.
// SQLite, the default provider, has the plain form; other engines add
// their name.
void printRatios(std::ostream& out, const std::vector<EngineResults>& engines) {
    out << '\n' << std::setprecision(3);
    for (const EngineResults& results : engines) {
        std::map<std::int64_t, double> worst;
        for (const Comparison& c : results.comparisons)
            worst[c.shape.rows] = std::max(worst[c.shape.rows], c.ratio());
        const std::string engine = results.engine == "SQLite" ? "" : " on " + results.engine;
        for (const auto& [rows, ratio] : worst)
            out << "ratio call/floor at " << rows << " rows" << engine << ": " << ratio << '\n';
    }
}

int runBenchmark(const Options& options) {
    const PluginCall call(options.pluginPath);
    std::vector<EngineResults> engines;
    std::vector<CaptureResult> capture;
    std::vector<OdbcCaptureResult> mariadbCapture;
    if (options.sqlite) {
        SqliteEngine sqlite(options.dataDirectory);
        if (options.captureOnly) checkSameStatements(sqlite, call, smallShape);
        else engines.push_back(measureEngine(sqlite, call, options));
        capture = measureCapture(sqlite, options);
    }
    if (!options.mariadbState.empty()) {
        MariaDbEngine mariadb(MariaDbServer::fromStateFile(options.mariadbState));
        if (options.captureOnly) checkSameStatements(mariadb, call, smallShape);
        else engines.push_back(measureEngine(mariadb, call, options));
        mariadbCapture = measureOdbcCapture(mariadb, options);
    }

    std::cout << "editdb-bench: plug-in " << options.pluginPath << '\n';
    printMachine(std::cout);
    for (const EngineResults& results : engines) printEngine(std::cout, results, options);
    printCapture(std::cout, capture, options.captureRuns);
    printOdbcCapture(std::cout, "MariaDB", mariadbCapture, options.captureRuns);
    printRatios(std::cout, engines);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A child process that ends early must fail a write with EPIPE, which
    // is reported, rather than end this program without a word.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 2 && args[0] == probeChildFlag) return runProbeChild(args[1]);
        if (args.size() == 4 && args[0] == captureChildFlag)
            return runCaptureChild(args[1], args[2], captureModeNamed(args[3]));
        const Options options = parseOptions(args);
        if (options.showHelp) {
            std::cout << usageText;
            return 0;
        }
        return runBenchmark(options);
    } catch (const std::invalid_argument& error) {
        std::cerr << "editdb-bench: " << error.what() << "\n\n" << usageText;
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "editdb-bench: " << error.what() << '\n';
        return 1;
    }
}
