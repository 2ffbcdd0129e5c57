#pragma once

// SHA-256 from each system's own well-kept implementation: OpenSSL's
// libcrypto on Linux, Windows' CNG (BCrypt). One file of each system's
// calls, in posix/ and windows/.

#include <array>
#include <memory>
#include <string_view>

namespace editdb::host::platform {

class Sha256 {
public:
    using Digest = std::array<unsigned char, 32>;

    // Throws std::runtime_error when the system's implementation cannot start.
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view bytes);
    // The digest of everything updated with; the object is spent after it.
    Digest finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace editdb::host::platform
