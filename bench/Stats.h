#pragma once

#include "Stopwatch.h"

#include <sstream>
#include <stdexcept>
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

// The program a sample child runs when it is this one again.
inline constexpr const char* thisProgram = "/proc/self/exe";

// Runs `argv` (the program first) as a child that measures one sample, and
// returns what it printed. Throws, naming `what`, when it fails.
std::string runSampleChild(const std::vector<std::string>& argv, const std::string& what);

// Runs a sample child and reads the line it prints: nanoseconds, peak and
// growth in KiB, then the field `last` of Sample. Throws, naming `what`,
// when the child fails or prints something else.
template <typename Sample, typename Field>
Sample sampleChild(const std::vector<std::string>& argv, const std::string& what, Field Sample::*last) {
    const std::string text = runSampleChild(argv, what);
    std::istringstream fields(text);
    long long nanoseconds = 0;
    Sample sample;
    if (!(fields >> nanoseconds >> sample.peakKib >> sample.growthKib >> sample.*last))
        throw std::runtime_error(what + " printed no sample: " + text);
    sample.elapsed = Duration(nanoseconds);
    return sample;
}

}  // namespace bench
