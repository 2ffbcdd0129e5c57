#pragma once

#include <chrono>
#include <string>

namespace editdb::host {

// "2026-12-12T15:27:09Z": the time in UTC to the second, as ISO 8601 writes it.
std::string utcTimestamp(std::chrono::system_clock::time_point when);

// Whether `text` has that form.
bool isUtcTimestamp(const std::string& text);

}  // namespace editdb::host
