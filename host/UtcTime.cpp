/*
 * Turns a system-clock time into a UTC timestamp to the second, and checks that a string has
 * exactly that shape and names a real moment: fixed character classes first, then ranges of month,
 * day, hour, minute and second.
 */
#include "UtcTime.h"

#include <ctime>
#include <string>

namespace editdb::host {

std::string utcTimestamp(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    // The host's main thread is the only caller of gmtime.
    const std::tm* utc = std::gmtime(&seconds);
    char text[32];
    // The formatted text is always 20 characters, so the 32-byte buffer holds it with its
    // terminator.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", utc);
    return text;
}

bool isUtcTimestamp(const std::string& text) {
    // Each 'd' stands for one digit and every other character must match as written; sizeof minus
    // the terminator makes the required length 20.
    static constexpr char kShape[] = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != sizeof kShape - 1) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
    }
    // Only reached after the shape check, so each substring is all digits and at most four long.
    const auto number = [&](std::size_t at, std::size_t digits) { return std::stoi(text.substr(at, digits)); };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    // February is given 29 here; the test below lowers it to 28 outside a leap year (divisible by
    // 4, and by 400 when divisible by 100).
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month >= 1 && month <= 12 && day >= 1 && day <= (month == 2 && !leap ? 28 : kDays[month - 1]) &&
           number(11, 2) <= 23 && number(14, 2) <= 59 && number(17, 2) <= 60;  // 60: a leap second
}

}  // namespace editdb::host
