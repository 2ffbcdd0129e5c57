/*
 * Summary figures for samples, this process's peak resident set, and a sample child's run, whose
 * output the header's template parses.
 */
#include "Stats.h"

#include <ChildProcess.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>

namespace bench {

double milliseconds(Duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

double median(std::vector<double> samples) {
    if (samples.empty()) throw std::invalid_argument("median of no samples");
    // nth_element leaves the upper middle at `middle` with nothing larger before it, so the lower
    // middle is the largest of that first half: {4,1,3,2} puts 3 there and {1,2} before it, giving
    // (2+3)/2 = 2.5.
    const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    if (samples.size() % 2 == 1) return *middle;
    const double upper = *middle;
    const double lower = *std::max_element(samples.begin(), middle);
    return (lower + upper) / 2;
}

double relativeSpread(const std::vector<double>& samples) {
    const double centre = median(samples);
    std::vector<double> distances;
    distances.reserve(samples.size());
    for (double sample : samples) distances.push_back(std::fabs(sample - centre));
    // A zero median would divide by zero, so its spread counts as 0.
    return centre > 0 ? median(distances) / centre : 0;
}

long peakResidentKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    throw std::runtime_error("/proc/self/status has no VmHWM");
}

std::string runSampleChild(const std::vector<std::string>& argv, const std::string& what) {
    testsupport::ChildProcess child(argv);
    const std::string text = child.readAll();
    if (child.wait() != 0) throw std::runtime_error(what + " failed: " + text);
    return text;
}

}  // namespace bench
