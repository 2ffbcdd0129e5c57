#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace editdb::host {

// What the host leaves behind, and says, when a second signal makes it
// leave at once: a rollback that hangs, a wait that does not end, a backup
// too large to wait for. It removes the files it was writing, which would
// only mislead, and says what the database will hold, which the run keeps
// up to date as it goes. Thread-safe: the run updates it, the signal
// watcher's thread leaves through it.
class EmergencyExit {
public:
    // What the database will hold if the host leaves now.
    void setDatabaseNote(std::string note);
    // A file being written (`what`: "backup", "undo file") is removed if
    // the host leaves before forget() is called for it.
    void removeIfLeaving(std::string path, std::string what);
    void forget(const std::string& path);

    // Removes the files, says on standard error that `signalName` came
    // again and what the database will hold, and ends the program at once
    // with `status`, without the report.
    [[noreturn]] void leave(const char* signalName, int status) noexcept;
    // The same when the database has not answered within `seconds` of the
    // cancel that `signalName` began: the run's connection is left as it
    // is, and standard error says that the database's state is unknown and
    // what it holds should the run's work have reached it.
    [[noreturn]] void abandon(const char* signalName, int status, long long seconds) noexcept;
    // Says that `signalName` stopped the host before the run began, when
    // nothing has been sent and no file written, and ends the program at
    // once with `status`: the way out of a call that blocks in the kernel
    // (opening a FIFO that no one writes to).
    [[noreturn]] static void leaveBeforeStart(const char* signalName, int status) noexcept;

private:
    // Removes the files, writes `head`, what became of them and the
    // database's note as one line, and ends the program with `status`.
    [[noreturn]] void leaveSaying(const std::string& head, int status) noexcept;

    struct PartialFile {
        std::string path;
        std::string what;
    };

    std::mutex mutex_;
    std::string databaseNote_ = "nothing was sent to the database";
    std::vector<PartialFile> partialFiles_;
};

}  // namespace editdb::host
