#include "PluginLocation.h"

#include "Plugin.h"
#include "platform/ExecutablePath.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace editdb::host {

namespace {

namespace fs = std::filesystem;

// Whether `text` ends with `suffix` (lower case), in any case: Windows
// file names ignore it.
bool endsWithAnyCase(const std::string& text, const std::string& suffix) {
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char lower, char c) { return lower == std::tolower(static_cast<unsigned char>(c)); });
}

bool isNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '+';
}

// A name, not a path: letters, digits and - _ . + alone, not starting with
// a dot (".", ".."), without either system's suffix. Anything else is a
// path, so that one command line means the same on either system, and a
// drive ("D:fix"), a separator or a stray space never makes a name that
// the plug-in directory would be joined with.
bool isBareName(const std::string& argument) {
    return !argument.empty() && argument.front() != '.' &&
           std::all_of(argument.begin(), argument.end(), isNameCharacter) && !endsWithAnyCase(argument, ".so") &&
           !endsWithAnyCase(argument, ".dll");
}

// The plug-in name that a file name given without a directory probably
// meant ("gzs007fix.so", "libgzs007fix.so", "gzs007fix "), where the
// plug-in directory holds it; empty otherwise.
std::string meantName(std::string argument, const std::string& directory) {
    argument.erase(0, argument.find_first_not_of(' '));
    argument.erase(argument.find_last_not_of(' ') + 1);
    for (const char* suffix : {".so", ".dll"})
        if (endsWithAnyCase(argument, suffix)) argument.resize(argument.size() - std::strlen(suffix));
    const std::string prefix = EDITDB_PLUGIN_PREFIX;
    if (!prefix.empty() && argument.compare(0, prefix.size(), prefix) == 0) argument.erase(0, prefix.size());
    std::error_code error;
    if (!isBareName(argument) ||
        !fs::is_regular_file(fs::u8path(directory) / fs::u8path(EDITDB_PLUGIN_PREFIX + argument + EDITDB_PLUGIN_SUFFIX),
                             error))
        return {};
    return argument;
}

// A plug-in path that is not there, given as a file name alone: where the
// plug-in directory holds what it probably meant, says so.
void checkPathGiven(const std::string& argument, const fs::path& path) {
    std::error_code error;
    if (argument.find_first_of("/\\") != std::string::npos || fs::exists(path, error)) return;
    std::string directory;
    try {
        directory = pluginDirectory();
    } catch (const PluginError&) {
        return;
    }
    const std::string name = meantName(argument, directory);
    if (name.empty()) return;
    throw PluginError("cannot load plug-in: no file '" + argument + "' in the working directory; to load the plug-in '" +
                      name + "' in " + directory + ", give its name alone: " + name);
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
    if (!isBareName(argument)) {
        const fs::path path = normalised(fs::absolute(fs::u8path(argument)));
        checkPathGiven(argument, path);
        return path.u8string();
    }
    const std::string directory = pluginDirectory();
    const fs::path file = fs::u8path(directory) / fs::u8path(EDITDB_PLUGIN_PREFIX + argument + EDITDB_PLUGIN_SUFFIX);
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        throw PluginError("no plug-in named '" + argument + "' in " + directory + " (looked for " + file.u8string() +
                          "); give a path to load one from elsewhere");
    return file.u8string();
}

}  // namespace editdb::host
