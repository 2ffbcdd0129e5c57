/*
 * Implements the same trusted files on Windows: created with CREATE_NEW under an access list that
 * OwnerOnly builds, written in chunks, flushed with FlushFileBuffers, and identified by volume
 * serial number and file index. Paths arrive as UTF-8 and are widened before each wide call;
 * failures come back as the system's message for GetLastError.
 */
#include "../File.h"

#include "OwnerOnly.h"
#include "Text.h"

#include <windows.h>

#include <sddl.h>

#include <cwctype>
#include <memory>

namespace editdb::host::platform {
namespace {

// A file handle, closed when it goes.
struct CloseHandleDeleter {
    void operator()(HANDLE handle) const noexcept {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};
using FileHandle = std::unique_ptr<void, CloseHandleDeleter>;

// CREATE_NEW fails on a file already there. FILE_SHARE_DELETE lets the
// host remove a file it is still writing, should it have to leave at once.
HANDLE createOwnerOnly(const std::wstring& path, DWORD access, std::string& reason) {
    OwnerOnly security;
    // OwnerOnly reports its own failure through reason(); no file is created without the access
    // list.
    if (!security.reason().empty()) {
        reason = "cannot make an access list for the owner alone: " + security.reason();
        return INVALID_HANDLE_VALUE;
    }
    HANDLE file = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE, security.attributes(),
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) reason = systemMessage(GetLastError());
    return file;
}

}  // namespace

// FlushFileBuffers writes the file's data and its entry through to the
// disk, which NTFS keeps together.
std::string writeNewFileDurably(const std::string& path, std::initializer_list<std::string_view> parts,
                                const std::function<void()>& created) {
    const std::wstring wide = widen(path);
    std::string reason;
    HANDLE file = createOwnerOnly(wide, GENERIC_WRITE, reason);
    if (file == INVALID_HANDLE_VALUE) return reason;
    if (created) created();
    bool written = true;
    for (std::string_view part : parts) {
        while (written && !part.empty()) {
            DWORD done = 0;
            // WriteFile takes a DWORD length, so each call is capped at 1 GiB (1 << 30); a 3 GiB
            // part goes out in three calls.
            const DWORD chunk = part.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(part.size());
            // A call that writes nothing counts as a failure, so the loop cannot spin forever.
            written = WriteFile(file, part.data(), chunk, &done, nullptr) != 0 && done > 0;
            part.remove_prefix(done);
        }
    }
    written = written && FlushFileBuffers(file) != 0;
    // Taken before CloseHandle, which may change the last error.
    const DWORD error = GetLastError();
    // CloseHandle comes first so the handle is closed even after a failed write, and a failed
    // close fails the call too.
    written = CloseHandle(file) != 0 && written;
    if (written) return std::string();
    // Removes the partial file; FILE_SHARE_DELETE in createOwnerOnly allows this while other
    // handles are open.
    DeleteFileW(wide.c_str());
    return systemMessage(error);
}

std::string createNewFile(const std::string& path) {
    std::string reason;
    // The handle is closed at once when `file` goes; the deleter skips INVALID_HANDLE_VALUE, and
    // the reason is empty only on success.
    const FileHandle file(createOwnerOnly(widen(path), GENERIC_WRITE, reason));
    return reason;
}

std::string flushToDisk(const std::string& path) {
    // FlushFileBuffers needs write access; sharing read and write keeps other open handles from
    // blocking the open.
    const FileHandle file(CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE || !FlushFileBuffers(file.get())) return systemMessage(GetLastError());
    return std::string();
}

std::string fileIdentity(const std::string& path) {
    // Access 0 reads only metadata; FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened too.
    const FileHandle file(CreateFileW(widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (file.get() == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file.get(), &information)) return std::string();
    const unsigned long long index =
        (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return std::to_string(information.dwVolumeSerialNumber) + ":" + std::to_string(index);
}

// NTFS and FAT compare names without regard to case.
bool sameFileName(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::wstring x = a.wstring(), y = b.wstring();
    // Lengths are passed explicitly, and TRUE makes the ordinal comparison ignore case.
    return CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(), static_cast<int>(y.size()), TRUE) ==
           CSTR_EQUAL;
}

}  // namespace editdb::host::platform
