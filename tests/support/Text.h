#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace testsupport {

// The whole of a file's bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// `text` with ASCII letters in lower case.
std::string lowerCase(std::string text);

// The `KEY=value` lines of the state file in which test-servers.sh records
// the servers it started. Throws std::runtime_error, saying what to do, when
// there is no such file.
std::map<std::string, std::string> readServersState(const std::filesystem::path& path);

}  // namespace testsupport
