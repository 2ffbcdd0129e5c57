#pragma once

#include <ChildProcess.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// A MariaDB server as the test suite's server script recorded it in its
// state file (MARIADB_SOCKET, MARIADB_CLIENT, MARIADB_DATADIR lines).
struct MariaDbServer {
    std::string socket;
    std::string client;
    std::filesystem::path dataDirectory;

    // Throws if `stateFile` cannot be read or lacks one of the three.
    static MariaDbServer fromStateFile(const std::filesystem::path& stateFile);
};

// One session of the server's own command-line client, connected as root
// over the socket and kept open: statements are written to its input, and
// what they return comes back as one line per row, columns separated by
// tabs. After each batch the session selects a marker, whose line tells
// where the batch's output ends; in batch mode the client stops at the
// first error, so an output that ends before the marker is a failure.
class MariaDbClient {
public:
    // Connects to `database` (none if empty) and waits until the session
    // answers, so that connecting is over before the first batch.
    MariaDbClient(const MariaDbServer& server, const std::string& database);

    // Runs `statements` (one or more, each but the last ended by ";\n"),
    // passing each returned row to `onRow`; returns the number of rows.
    std::size_t run(std::string_view statements, const std::function<void(const std::string&)>& onRow = {});
    // Runs `statements` and returns their rows.
    std::vector<std::string> rows(std::string_view statements);
    // The one value that `query` returns.
    std::string value(std::string_view query);

private:
    testsupport::ChildProcess client_;
};

}  // namespace bench
