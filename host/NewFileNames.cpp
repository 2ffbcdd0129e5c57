#include "NewFileNames.h"

#include "HostOptions.h"
#include "platform/File.h"

#include <filesystem>

namespace editdb::host {
namespace {

// `name` made absolute, the links of the folders on its way resolved, and
// normal: two spellings of one new file come out the same.
std::filesystem::path normalPath(const std::string& name) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::u8path(name), error);
    if (error) return std::filesystem::u8path(name).lexically_normal();
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : resolved;
}

struct CompanionFile {
    const char* suffix;
    const char* what;
};

constexpr CompanionFile kCompanionFiles[] = {{"-journal", "rollback journal"},
                                             {"-wal", "write-ahead log"},
                                             {"-shm", "shared-memory index"}};

// SQLite names its companion files after whatever name the database was
// opened under: through a symbolic link, a hard link or another spelling,
// "X-journal" is the database's own whenever X is the database's file.
// Such a file left beside it would be taken for a hot journal by the next
// connection, and deleted. Files are told apart by their identity, not by
// their names' spelling; a database that is not there yet has no
// companion files to guard (opening it fails before anything is created).
void checkAgainstDatabase(const std::string& option, const std::string& name, const std::string& databasePath) {
    const std::string database = platform::fileIdentity(databasePath);
    if (database.empty()) return;
    if (platform::fileIdentity(name) == database) throw UsageError(option + " names the database itself: '" + name + "'");
    for (const CompanionFile& companion : kCompanionFiles) {
        const std::string suffix = companion.suffix;
        if (name.size() <= suffix.size()) continue;
        const std::string stem = name.substr(0, name.size() - suffix.size());
        if (platform::sameFileName(std::filesystem::u8path(name.substr(stem.size())), std::filesystem::u8path(suffix)) &&
            platform::fileIdentity(stem) == database)
            throw UsageError(option + " names the database's " + companion.what + ", which SQLite would take for its own: '" +
                             name + "'");
    }
}

}  // namespace

void checkNewFileName(const std::string& option, const std::string& name, const std::string& databasePath) {
    if (name.empty()) throw UsageError(option + " needs a file name");
    if (name == ":memory:") throw UsageError(option + " takes a file's name, not ':memory:'");
    if (!databasePath.empty()) checkAgainstDatabase(option, name, databasePath);
    std::error_code error;
    if (std::filesystem::symlink_status(std::filesystem::u8path(name), error).type() !=
        std::filesystem::file_type::not_found)
        throw UsageError("'" + name + "' exists already: it is never overwritten");
}

void checkNewFilesDiffer(const std::string& undoFile, const std::string& backupFile) {
    if (platform::sameFileName(normalPath(undoFile), normalPath(backupFile)))
        throw UsageError("--undo-file and --backup name the same file");
}

}  // namespace editdb::host
