#pragma once

#include "editdb.h"

#include <stdexcept>
#include <string>

namespace editdb::host {

// A plug-in that cannot be loaded or lacks its export.
class PluginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A loaded plug-in library; unloaded when destroyed. The host, the tests
// and the benchmark all load the plug-in through this one class.
class Plugin {
public:
    // Loads the library at `path` and resolves Exec_EditDb. Throws PluginError.
    explicit Plugin(const std::string& path);
    ~Plugin();

    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    ExecEditDbFunction execEditDb() const noexcept { return execEditDb_; }
    // Calls the export; whatever it throws reaches the caller unchanged.
    void call(dataaccess::DbConnection* connection, const char* text = "", std::int32_t value = 0) const {
        execEditDb_(connection, text, value);
    }

private:
    void* handle_ = nullptr;
    ExecEditDbFunction execEditDb_ = nullptr;
};

}  // namespace editdb::host
