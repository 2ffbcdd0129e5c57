#include "PluginLocation.h"

#include "Plugin.h"
#include "platform/ExecutablePath.h"

#include <filesystem>
#include <system_error>

namespace editdb::host {

namespace {

namespace fs = std::filesystem;

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A name, not a path: both systems' separators and both suffixes count,
// so that one command line means the same on either.
bool isBareName(const std::string& argument) {
    return argument.find_first_of("/\\") == std::string::npos && !endsWith(argument, ".so") &&
           !endsWith(argument, ".dll");
}

// `path` with "." and ".." taken out, the parts that exist with their
// links resolved.
fs::path normalised(const fs::path& path) {
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : resolved;
}

}  // namespace

std::string pluginDirectory() {
    const fs::path program = fs::u8path(platform::executablePath());
    return normalised(program.parent_path() / fs::u8path(EDITDB_PLUGIN_DIR_FROM_PROGRAM)).u8string();
}

std::string locatePlugin(const std::string& argument) {
    if (!isBareName(argument)) return normalised(fs::absolute(fs::u8path(argument))).u8string();
    const std::string directory = pluginDirectory();
    const fs::path file = fs::u8path(directory) / fs::u8path(EDITDB_PLUGIN_PREFIX + argument + EDITDB_PLUGIN_SUFFIX);
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        throw PluginError("no plug-in named '" + argument + "' in " + directory + " (looked for " + file.u8string() +
                          "); give a path to load one from elsewhere");
    return file.u8string();
}

}  // namespace editdb::host
