// editdb-host: loads a correction plug-in and lets it correct a database
// through a connection that this program owns, as the host application does.

#include "CorrectionRun.h"
#include "ExitStatus.h"
#include "HostOptions.h"
#include "OutputFilter.h"
#include "Plugin.h"

#include <dataaccess/ConnectionStringError.h>

#include <iostream>

namespace {

using namespace editdb::host;

int runCorrection(const HostOptions& options) {
    const OutputFilter filter(options.connectionString);
    try {
        const Plugin plugin(options.pluginPath);
        CorrectionRun run(options, filter);
        return run.run(plugin.execEditDb());
    } catch (const PluginError& error) {
        std::cerr << "editdb-host: " << filter(std::string_view(error.what())) << '\n';
        return UsageOrLoadError;
    } catch (const dataaccess::ConnectionStringError& error) {
        // Found before anything was sent.
        std::cerr << "editdb-host: " << filter(std::string_view(error.what())) << '\n';
        return UsageOrLoadError;
    } catch (const std::exception& error) {
        std::cerr << "editdb-host: " << filter(std::string_view(error.what())) << '\n';
        return CorrectionFailed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    HostOptions options;
    try {
        options = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::cerr << "editdb-host: " << error.what() << "\n\n" << kUsageText;
        return UsageOrLoadError;
    }
    if (options.showHelp) {
        std::cout << kUsageText;
        return Applied;
    }
    if (options.showVersion) {
        std::cout << "editdb-host " << EDITDB_VERSION << '\n';
        return Applied;
    }
    return runCorrection(options);
}
