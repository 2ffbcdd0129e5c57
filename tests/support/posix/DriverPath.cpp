#include "../TestSupport.h"

namespace testsupport {

std::string driverPath(const std::filesystem::path& path) { return path.string(); }

}  // namespace testsupport
