#include "CaptureCost.h"

#include "Statements.h"
#include "Stats.h"

#include <Plugin.h>

#include <editdb/dataaccess/DbConnection.h>

#include <iostream>
#include <sstream>
#include <stdexcept>

namespace bench {

int runCaptureChild(const std::string& pluginPath, const std::string& connectionString, bool capture) {
    const editdb::host::Plugin plugin(pluginPath);
    dataaccess::DbConnection connection(connectionString);
    connection.Open();
    // Reading the schema is the first statement's cost, on either side.
    connection.Execute(u"SELECT 1 FROM GZS007 WHERE 1=0");
    const long before = peakResidentKib();

    const Stopwatch stopwatch;
    std::size_t rows = 0;
    if (capture) connection.changeRecord()->startRecord();
    plugin.call(&connection);
    if (capture) rows = connection.changeRecord()->takeRecord().rows.size();
    const Timing elapsed = stopwatch.elapsed();
    const long after = peakResidentKib();

    std::cout << elapsed.wall.count() << ' ' << after << ' ' << after - before << ' ' << rows << ' '
              << elapsed.cpu.count() << '\n';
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
    if (!(fields >> nanoseconds >> sample.peakKib >> sample.growthKib >> sample.rowsRecorded >> cpuNanoseconds))
        throw std::runtime_error(what + " printed no sample: " + text);
    sample.elapsed = Duration(nanoseconds);
    sample.cpu = Duration(cpuNanoseconds);
    return sample;
}

}  // namespace

CaptureSample sampleCapture(const std::string& pluginPath, const std::string& connectionString, bool capture) {
    return captureSample({thisProgram, captureChildFlag, pluginPath, connectionString, capture ? "on" : "off"},
                         "the capture child on " + connectionString);
}

CaptureSample sampleCaptureFloor(const std::string& floorProgram, const std::string& connectionString) {
    return captureSample({floorProgram, connectionString, statements::flagUpdate, statements::otherRowProbe,
                          statements::targetUpdate},
                         "the capture floor on " + connectionString);
}

}  // namespace bench
