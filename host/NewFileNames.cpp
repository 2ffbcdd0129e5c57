#include "NewFileNames.h"

#include "HostOptions.h"
#include "platform/File.h"

#include <filesystem>

namespace editdb::host {
namespace {

// `name` made absolute, its links resolved as far as they exist, and
// normal: two spellings of one file come out the same.
std::filesystem::path normalPath(const std::filesystem::path& name) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(name, error);
    if (error) return name.lexically_normal();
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

void checkAgainstDatabase(const std::string& option, const std::string& name, const std::string& databasePath) {
    const std::string identity = platform::fileIdentity(databasePath);
    if (!identity.empty() && identity == platform::fileIdentity(name))
        throw UsageError(option + " names the database itself: '" + name + "'");
    const std::filesystem::path target = normalPath(std::filesystem::u8path(name));
    const std::filesystem::path database = std::filesystem::u8path(databasePath);
    for (const CompanionFile& companion : kCompanionFiles) {
        // SQLite names them after the path it opened, with its links
        // resolved; either spelling may be the one meant.
        const std::filesystem::path resolved(normalPath(database).native() + std::filesystem::path(companion.suffix).native());
        const std::filesystem::path asGiven =
            normalPath(std::filesystem::path(database.native() + std::filesystem::path(companion.suffix).native()));
        if (platform::sameFileName(target, resolved) || platform::sameFileName(target, asGiven))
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

}  // namespace editdb::host
