#include "../File.h"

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

// A security descriptor whose access list lets the current user alone at
// the file (full access) and is protected: nothing is inherited from the
// folder, whose list may let everyone read. An empty reason on success.
class OwnerOnly {
public:
    OwnerOnly() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            reason_ = systemMessage(GetLastError());
            return;
        }
        FileHandle closeToken(token);
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::unique_ptr<unsigned char[]> user(new unsigned char[size]);
        wchar_t* sid = nullptr;
        if (!GetTokenInformation(token, TokenUser, user.get(), size, &size) ||
            !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid, &sid)) {
            reason_ = systemMessage(GetLastError());
            return;
        }
        const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
        LocalFree(sid);
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_, nullptr)) {
            reason_ = systemMessage(GetLastError());
            return;
        }
        attributes_ = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), descriptor_, FALSE};
    }
    ~OwnerOnly() { LocalFree(descriptor_); }
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;

    const std::string& reason() const noexcept { return reason_; }
    SECURITY_ATTRIBUTES* attributes() noexcept { return &attributes_; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
    std::string reason_;
};

// CREATE_NEW fails on a file already there. FILE_SHARE_DELETE lets the
// host remove a file it is still writing, should it have to leave at once.
HANDLE createOwnerOnly(const std::wstring& path, DWORD access, std::string& reason) {
    OwnerOnly security;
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
            const DWORD chunk = part.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(part.size());
            written = WriteFile(file, part.data(), chunk, &done, nullptr) != 0 && done > 0;
            part.remove_prefix(done);
        }
    }
    written = written && FlushFileBuffers(file) != 0;
    const DWORD error = GetLastError();
    written = CloseHandle(file) != 0 && written;
    if (written) return std::string();
    DeleteFileW(wide.c_str());
    return systemMessage(error);
}

std::string createNewFile(const std::string& path) {
    std::string reason;
    const FileHandle file(createOwnerOnly(widen(path), GENERIC_WRITE, reason));
    return reason;
}

std::string flushToDisk(const std::string& path) {
    const FileHandle file(CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE || !FlushFileBuffers(file.get())) return systemMessage(GetLastError());
    return std::string();
}

std::string fileIdentity(const std::string& path) {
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
    return CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(), static_cast<int>(y.size()), TRUE) ==
           CSTR_EQUAL;
}

}  // namespace editdb::host::platform
