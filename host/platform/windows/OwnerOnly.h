#pragma once

// The access list of the files that hold a database's values (the undo
// file, the backup): the current user alone.

#include <windows.h>

#include <string>

namespace editdb::host::platform {

// A security descriptor whose access list lets the current user alone at
// the file (full access) and is protected: nothing is inherited from the
// folder, whose list may let everyone read. Handed to CreateFileW through
// attributes(). reason() is empty when it could be made, else says why not.
class OwnerOnly {
public:
    OwnerOnly();
    ~OwnerOnly();
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;

    const std::string& reason() const noexcept { return reason_; }
    PSECURITY_DESCRIPTOR descriptor() const noexcept { return descriptor_; }
    SECURITY_ATTRIBUTES* attributes() noexcept { return &attributes_; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
    std::string reason_;
};

}  // namespace editdb::host::platform
