#include "../TestSupport.h"

#include <platform/windows/Text.h>

#include <windows.h>

namespace testsupport {

// The process's own environment block, which CreateProcessW hands on. Under
// Wine it does not reach a child's Unix side: a Unix library in the child
// (unixODBC) sees the environment Wine itself was started with.
void ScopedEnvironmentVariable::set(const std::string& name, const std::optional<std::string>& value) {
    using editdb::host::platform::widen;
    SetEnvironmentVariableW(widen(name).c_str(), value ? widen(*value).c_str() : nullptr);
}

}  // namespace testsupport
