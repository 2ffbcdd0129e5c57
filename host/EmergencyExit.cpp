#include "EmergencyExit.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace editdb::host {

void EmergencyExit::setDatabaseNote(std::string note) {
    const std::lock_guard<std::mutex> lock(mutex_);
    databaseNote_ = std::move(note);
}

void EmergencyExit::removeIfLeaving(std::string path, std::string what) {
    const std::lock_guard<std::mutex> lock(mutex_);
    partialFiles_.push_back({std::move(path), std::move(what)});
}

void EmergencyExit::forget(const std::string& path) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto file = partialFiles_.begin(); file != partialFiles_.end(); ++file) {
        if (file->path != path) continue;
        partialFiles_.erase(file);
        return;
    }
}

// The words are put together before the lock is taken; should memory run
// out even for them, the program leaves all the same, saying less.
void EmergencyExit::leave(const char* signalName, int status) noexcept {
    std::string head;
    try {
        head = std::string(signalName) + " again: leaving at once, without a report; ";
    } catch (...) {
    }
    leaveSaying(head, status);
}

void EmergencyExit::abandon(const char* signalName, int status, long long seconds) noexcept {
    std::string head;
    try {
        head = std::string(signalName) + ": the database has not answered within " + std::to_string(seconds) +
               " seconds: leaving without waiting for it, and without a report; the state of the database is "
               "unknown; ";
    } catch (...) {
    }
    leaveSaying(head, status);
}

// Runs on a thread of its own (the signal watcher's, the time limit's)
// while the main thread may be anywhere, even inside a write to standard
// error or blocked in a call on the connection: the message goes out in
// one write, and the process ends without running anything else of the
// program (no destructor, no atexit handler, no buffered report, no
// closing of a connection that another thread is inside).
void EmergencyExit::leaveSaying(const std::string& head, int status) noexcept {
    try {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::string message = "editdb-host: " + head;
        for (const PartialFile& file : partialFiles_) {
            std::error_code error;
            std::filesystem::remove(std::filesystem::u8path(file.path), error);
            message += "the partial " + file.what + " " + file.path +
                       (error ? " could not be removed (" + error.message() + "): remove it; " : " was removed; ");
        }
        message += databaseNote_ + "\n";
        std::fwrite(message.data(), 1, message.size(), stderr);
        std::fflush(stderr);
    } catch (...) {
        // Out of memory: leave all the same.
    }
    std::_Exit(status);
}

// The main thread may be blocked anywhere, holding no lock of this
// program's: one write, then out.
void EmergencyExit::leaveBeforeStart(const char* signalName, int status) noexcept {
    try {
        const std::string message =
            std::string("editdb-host: ") + signalName + ": stopped before the run began; nothing was sent to the database\n";
        std::fwrite(message.data(), 1, message.size(), stderr);
        std::fflush(stderr);
    } catch (...) {
        // Out of memory: leave all the same.
    }
    std::_Exit(status);
}

}  // namespace editdb::host
