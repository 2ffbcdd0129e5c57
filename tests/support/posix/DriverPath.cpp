/*
 * A driver on POSIX reads this system's own paths, so both conversions return the path unchanged.
 */
#include "../TestSupport.h"

namespace testsupport {

std::string driverPath(const std::filesystem::path& path) { return path.string(); }

std::filesystem::path pathOfDriverPath(const std::string& driverPath) { return driverPath; }

}  // namespace testsupport
