#include "ProbeAlone.h"

#include "Statements.h"
#include "Stats.h"

#include <editdb/dataaccess/DbConnection.h>
#include <editdb/dataaccess/DbQuery.h>
#include <editdb/dataaccess/Utf16.h>

#include <chrono>
#include <fstream>
#include <iostream>

namespace bench {
namespace {

// The probe as the plug-in hands it to its query: one line, without the
// CR LF that the query adds itself.
std::u16string probeLine() {
    std::string text = statements::otherRowProbe;
    text.resize(text.size() - 2);
    return dataaccess::fromUtf8(text);
}

}  // namespace

int runProbeChild(const std::string& connectionString) {
    dataaccess::DbConnection connection(connectionString);
    connection.Open();
    // Reading the schema is the first statement's cost, not the probe's.
    connection.Execute(u"SELECT 1 FROM GZS007 WHERE 1=0");
    const long before = peakResidentKib();

    dataaccess::DbQuery query;
    query.Connection(&connection);
    query.SQL().assign({probeLine()});
    const Stopwatch stopwatch;
    query.Open();
    const bool found = !query.IsEmpty();
    const Duration elapsed = stopwatch.elapsed().wall;
    const long after = peakResidentKib();

    std::cout << elapsed.count() << ' ' << after << ' ' << after - before << ' '
              << found << '\n';
    return 0;
}

ProbeSample sampleProbe(const std::string& connectionString) {
    return sampleChild({thisProgram, probeChildFlag, connectionString}, "the probe child on " + connectionString,
                       &ProbeSample::found);
}

}  // namespace bench
