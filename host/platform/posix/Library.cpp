#include "../Library.h"

#include <dlfcn.h>

namespace editdb::host::platform {

// RTLD_NOW resolves every symbol up front, so a plug-in built against another
// data-access library fails here rather than half-way through the correction.
// RTLD_LOCAL keeps its symbols out of the way of the next plug-in loaded.
void* openLibrary(const std::string& path, std::string& error) {
    // dlopen searches the library path for a name without '/'; a plug-in is
    // named by its path, as given.
    const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
    void* library = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* message = dlerror();
        error = message ? message : "unknown error";
    }
    return library;
}

void* findSymbol(void* library, const char* name) {
    dlerror();
    return dlsym(library, name);
}

void closeLibrary(void* library) noexcept { dlclose(library); }

}  // namespace editdb::host::platform
