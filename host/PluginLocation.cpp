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
    // Without the program's own place, a relative directory would be taken
    // from the working directory, which a name must never load from.
    if (program.empty())
        throw PluginError("the system does not say where this program's file is, so there is no plug-in directory; "
                          "give the plug-in's path");
    return normalised(program.parent_path() / fs::u8path(EDITDB_PLUGIN_DIR_FROM_PROGRAM)).u8string();
}

std::string pluginDirectoryHelp() {
    try {
        return "Plug-ins named without a path are loaded from " + pluginDirectory() + ".\n";
    } catch (const PluginError& error) {
        return std::string("Plug-ins must be named by path: ") + error.what() + ".\n";
    }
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
