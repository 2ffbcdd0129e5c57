#include "../TestSupport.h"

#include <platform/windows/Text.h>

#include <windows.h>

namespace testsupport {

// The process's own environment block, which CreateProcessW hands on; Wine
// passes it on to a program's Unix side as well (unixODBC reads it there).
void ScopedEnvironmentVariable::set(const std::string& name, const std::optional<std::string>& value) {
    using editdb::host::platform::widen;
    SetEnvironmentVariableW(widen(name).c_str(), value ? widen(*value).c_str() : nullptr);
}

}  // namespace testsupport
