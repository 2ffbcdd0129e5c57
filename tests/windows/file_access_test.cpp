// The undo file and the backup hold the database's values: editdb-host
// creates them with an access list that lets their owner alone at them.
// Wine neither keeps nor enforces a file's access list, so the test reads
// back the list the host hands to CreateFileW.

#include <platform/windows/OwnerOnly.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// The user this process runs as.
std::vector<unsigned char> currentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) throw std::runtime_error("OpenProcessToken failed");
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    const bool read = GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    if (!read) throw std::runtime_error("GetTokenInformation failed");
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const auto* bytes = static_cast<const unsigned char*>(sid);
    return std::vector<unsigned char>(bytes, bytes + GetLengthSid(sid));
}

TEST(OwnerOnlyFiles, AccessListIsProtectedAndGrantsTheUserAlone) {
    editdb::host::platform::OwnerOnly security;
    ASSERT_EQ(security.reason(), "");
    ASSERT_EQ(security.attributes()->lpSecurityDescriptor, security.descriptor());
    EXPECT_FALSE(security.attributes()->bInheritHandle);

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(security.descriptor(), &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "the list would inherit the folder's entries";

    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(security.descriptor(), &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl) << "no list at all lets everyone in";
    ASSERT_EQ(dacl->AceCount, 1);
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, &entry));
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(allowed->Mask, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS));
    std::vector<unsigned char> user = currentUserSid();
    EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&allowed->SidStart), user.data())) << "the entry names another account";
}

}  // namespace
