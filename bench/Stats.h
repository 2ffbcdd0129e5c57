#pragma once

#include "Stopwatch.h"

#include <string>
#include <vector>

namespace bench {

double milliseconds(Duration duration);

// The median of `samples` (the mean of the middle two for an even count).
double median(std::vector<double> samples);

// The median distance from the median, as a share of the median: how far
// a typical run strays, robust against the odd run that the machine slowed.
double relativeSpread(const std::vector<double>& samples);

// VmHWM from /proc/self/status, in KiB: this process's peak resident set so far.
long peakResidentKib();

// Runs this program again with `arguments`, as a child that measures one
// sample, and returns what it printed. Throws, naming `what`, when it fails.
std::string runSampleChild(const std::vector<std::string>& arguments, const std::string& what);

}  // namespace bench
