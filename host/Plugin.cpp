/*
 * Loads the plug-in library, resolves its one export, and closes the library when the object is
 * destroyed.
 */
#include "Plugin.h"

#include "platform/Library.h"

namespace editdb::host {

Plugin::Plugin(const std::string& path) {
    std::string error;
    handle_ = platform::openLibrary(path, error);
    if (!handle_) throw PluginError("cannot load plug-in: " + error);
    void* symbol = platform::findSymbol(handle_, "Exec_EditDb");
    if (!symbol) {
        // A throwing constructor runs no destructor, so the library is closed here or it would
        // stay loaded.
        platform::closeLibrary(handle_);
        throw PluginError("plug-in " + path + " has no export Exec_EditDb");
    }
    execEditDb_ = reinterpret_cast<ExecEditDbFunction>(symbol);
}

Plugin::~Plugin() { platform::closeLibrary(handle_); }

}  // namespace editdb::host
