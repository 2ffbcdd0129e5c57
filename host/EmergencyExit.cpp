#include "EmergencyExit.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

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

// Runs on the signal watcher's thread while the main thread may be
// anywhere, even inside a write to standard error: the message goes out
// in one write, and the process ends without running anything else of
// the program (no destructor, no atexit handler, no buffered report).
void EmergencyExit::leave(const char* signalName, int status) noexcept {
    try {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::string message = std::string("editdb-host: ") + signalName + " again: leaving at once, without a report; ";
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
