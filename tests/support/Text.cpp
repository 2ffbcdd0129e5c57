/*
 * Small text helpers for tests: a file read whole, ASCII lower-casing, and the KEY=value state
 * file that test-servers.sh writes, read into a map.
 */
#include "Text.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

std::string readFile(const std::filesystem::path& path) {
    // Binary mode keeps CR LF as they are; a file that fails to open yields an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string lowerCase(std::string text) {
    // Each char goes through unsigned char, since std::tolower of a negative value is undefined.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::map<std::string, std::string> readServersState(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("no test servers recorded in " + path.string() +
                                 ": test-servers.sh did not start them, or failed (see its output)");
    std::map<std::string, std::string> state;
    for (std::string line; std::getline(in, line);) {
        // Split at the first '=', so a value may hold more; lines without one are skipped, and a
        // repeated key keeps its last value.
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) state[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return state;
}

}  // namespace testsupport
