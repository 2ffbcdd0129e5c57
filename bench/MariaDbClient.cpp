/*
 * Drives a MariaDB command-line client started as a child process. fromStateFile reads the socket,
 * client path and data directory. run appends a SELECT of a marker string to each batch and reads
 * lines until that marker, counting each row and passing it to the callback. Output that ends
 * before the marker means the client stopped, and this is reported with its last line. rows and
 * value are built on run.
 */
#include "MariaDbClient.h"

#include <Text.h>

#include <map>
#include <stdexcept>

namespace bench {
namespace {

// A returned row that equalled this text would end the batch early.
constexpr std::string_view endMarker = "editdb-bench: end of batch";

std::vector<std::string> clientArguments(const MariaDbServer& server, const std::string& database) {
    // --unbuffered flushes after every statement, so that the marker's line
    // arrives as soon as the batch is done; --local-infile lets the
    // benchmark load its tables from a file of its own.
    std::vector<std::string> arguments{server.client, "--no-defaults", "--socket=" + server.socket, "--user=root",
                                       "--batch",     "--skip-column-names", "--unbuffered", "--local-infile=1"};
    // An empty name connects without a default database.
    if (!database.empty()) arguments.push_back("--database=" + database);
    return arguments;
}

// Messages are capped at 300 characters, so a 1000-character statement shows its first 300
// followed by "...".
std::string shortened(std::string_view text) {
    constexpr std::size_t limit = 300;
    return text.size() <= limit ? std::string(text) : std::string(text.substr(0, limit)) + "...";
}

}  // namespace

MariaDbServer MariaDbServer::fromStateFile(const std::filesystem::path& stateFile) {
    const std::map<std::string, std::string> values = testsupport::readServersState(stateFile);
    auto get = [&](const std::string& key) {
        const auto found = values.find(key);
        // A key that is present but empty is rejected like a missing one.
        if (found == values.end() || found->second.empty())
            throw std::runtime_error(stateFile.string() + " names no " + key + ": is the MariaDB server running?");
        return found->second;
    };
    return MariaDbServer{get("MARIADB_SOCKET"), get("MARIADB_CLIENT"), get("MARIADB_DATADIR")};
}

MariaDbClient::MariaDbClient(const MariaDbServer& server, const std::string& database)
    : client_(clientArguments(server, database)) {
    // DO returns no rows; waiting for its marker makes sure the session is connected before the
    // constructor returns.
    run("DO 0");
}

std::size_t MariaDbClient::run(std::string_view statements, const std::function<void(const std::string&)>& onRow) {
    std::string batch(statements);
    // The ";\n" ends the caller's last statement, which callers leave unterminated.
    batch += ";\nSELECT '";
    batch += endMarker;
    batch += "';\n";
    client_.write(batch);

    std::size_t count = 0;
    std::string lastLine;  // the client's last word before it stopped: its error
    while (std::optional<std::string> line = client_.readLine()) {
        if (*line == endMarker) return count;
        ++count;
        if (onRow) onRow(*line);
        lastLine = std::move(*line);
    }
    // readLine gives nothing only once the output has ended, so the client stopped before the
    // marker; the last line it printed is taken as its error.
    throw std::runtime_error("the mariadb client failed on \"" + shortened(statements) + "\": " + shortened(lastLine));
}

std::vector<std::string> MariaDbClient::rows(std::string_view statements) {
    std::vector<std::string> result;
    run(statements, [&result](const std::string& row) { result.push_back(row); });
    return result;
}

std::string MariaDbClient::value(std::string_view query) {
    const std::vector<std::string> result = rows(query);
    // Zero rows and several rows both throw; several columns arrive together as one tab-separated
    // line.
    if (result.size() != 1) throw std::runtime_error("expected one row from \"" + shortened(query) + "\"");
    return result.front();
}

}  // namespace bench
