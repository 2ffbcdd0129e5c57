#include "CaptureCost.h"

#include "Statements.h"
#include "Stats.h"

#include <Plugin.h>

#include <editdb/dataaccess/DbConnection.h>

#include <iostream>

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
    if (capture) connection.startCapture();
    plugin.call(&connection);
    if (capture) rows = connection.takeCapture().rows.size();
    const Duration elapsed = stopwatch.elapsed().wall;
    const long after = peakResidentKib();

    std::cout << elapsed.count() << ' ' << after << ' ' << after - before << ' ' << rows << '\n';
    return 0;
}

CaptureSample sampleCapture(const std::string& pluginPath, const std::string& connectionString, bool capture) {
    return sampleChild({thisProgram, captureChildFlag, pluginPath, connectionString, capture ? "on" : "off"},
                       "the capture child on " + connectionString, &CaptureSample::rowsRecorded);
}

CaptureSample sampleCaptureFloor(const std::string& floorProgram, const std::string& connectionString) {
    return sampleChild({floorProgram, connectionString, statements::flagUpdate, statements::otherRowProbe,
                        statements::targetUpdate},
                       "the capture floor on " + connectionString, &CaptureSample::rowsRecorded);
}

}  // namespace bench
