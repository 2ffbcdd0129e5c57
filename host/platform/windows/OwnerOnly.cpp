#include "OwnerOnly.h"

#include "Text.h"

#include <sddl.h>

#include <memory>

namespace editdb::host::platform {

// The list is written in SDDL: "D:P" a protected access list, then one
// entry allowing (A) full file access (FA) to the token's user SID.
OwnerOnly::OwnerOnly() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        reason_ = systemMessage(GetLastError());
        return;
    }
    const std::unique_ptr<void, decltype(&CloseHandle)> closeToken(token, &CloseHandle);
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

OwnerOnly::~OwnerOnly() { LocalFree(descriptor_); }

}  // namespace editdb::host::platform
