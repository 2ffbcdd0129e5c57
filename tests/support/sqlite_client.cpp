// sqlite_client DATABASE: a command-line client for the tests, the same on
// every system, for a second process that works on a database while a test
// runs. Reads standard input a line at a time: SQL, run with sqlite3_exec
// (each row's first column printed on a line of its own), or ".sleep MS".
// Stops at the first error, which it prints on standard error, with status
// 1; at the end of its input it closes the database (a transaction still
// open is rolled back) and exits 0.

#include <sqlite3.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

namespace {

int printFirstColumn(void*, int columns, char** values, char**) {
    if (columns > 0) std::cout << (values[0] ? values[0] : "") << std::endl;
    return 0;
}

bool runLine(sqlite3* db, const std::string& line) {
    const std::string sleep = ".sleep ";
    if (line.compare(0, sleep.size(), sleep) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoll(line.substr(sleep.size()))));
        return true;
    }
    char* error = nullptr;
    if (sqlite3_exec(db, line.c_str(), &printFirstColumn, nullptr, &error) == SQLITE_OK) return true;
    std::cerr << "sqlite_client: " << (error ? error : sqlite3_errmsg(db)) << std::endl;
    sqlite3_free(error);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: sqlite_client DATABASE\n";
        return 2;
    }
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr);
    // The other connection, waiting for this one's write lock, takes a shared
    // lock for a moment between its busy retries: a COMMIT that met one of
    // those moments would fail at once with SQLITE_BUSY instead of waiting.
    if (opened == SQLITE_OK) sqlite3_busy_timeout(db, 10000);
    int status = 0;
    if (opened != SQLITE_OK) {
        std::cerr << "sqlite_client: " << sqlite3_errmsg(db) << std::endl;
        status = 1;
    }
    for (std::string line; status == 0 && std::getline(std::cin, line);)
        if (!runLine(db, line)) status = 1;
    sqlite3_close_v2(db);
    return status;
}
