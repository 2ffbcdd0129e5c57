#pragma once

#include <string>

namespace editdb::host {

// The directory that plug-ins named without a path are loaded from: the
// build's relative place of it beside the program, made absolute from the
// program's own file, so that a tree moved whole keeps working.
// Throws PluginError where the system does not say where the program is.
std::string pluginDirectory();

// The line of --help that names pluginDirectory(), or says why there is none.
std::string pluginDirectoryHelp();

// The absolute path of the plug-in that the command line's PLUGIN names.
// A bare name (letters, digits, - _ . + alone, no leading dot, no .so or
// .dll in any case) is a plug-in in pluginDirectory(), never one in the
// working directory; anything else is a path, made absolute. Throws
// PluginError for a name not found there, and for a file name alone that
// is not in the working directory where the plug-in directory holds what
// it probably meant ("gzs007fix.so").
std::string locatePlugin(const std::string& argument);

}  // namespace editdb::host
