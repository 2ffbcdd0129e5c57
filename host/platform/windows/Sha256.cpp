/*
 * Computes SHA-256 through Windows' CNG: the constructor opens the provider and one hash object,
 * update() feeds bytes in any amount, and finish() writes the digest. Both handles live in State
 * and are freed hash first; any failed call throws std::runtime_error.
 */
#include "../Sha256.h"

#include <windows.h>

#include <bcrypt.h>

#include <stdexcept>

namespace editdb::host::platform {
namespace {

// BCryptHashData takes at most a ULONG's worth at a time.
constexpr std::size_t kLargestPiece = 1u << 30;

// Negative NTSTATUS values are errors, as NT_SUCCESS tests.
bool succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

// The algorithm provider and one hash object on it, both closed with the object.
struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~State() {
        if (hash) BCryptDestroyHash(hash);
        if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    if (!succeeded(BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !succeeded(BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0)))
        throw std::runtime_error("SHA-256 is not available from Windows");
}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
    while (!bytes.empty()) {
        // A 2.5 GiB view goes in as 1 GiB, 1 GiB and 0.5 GiB, so the ULONG cast never cuts a
        // length.
        const std::size_t piece = bytes.size() < kLargestPiece ? bytes.size() : kLargestPiece;
        // The API takes a non-const pointer but only reads the input bytes.
        auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
        if (!succeeded(BCryptHashData(state_->hash, data, static_cast<ULONG>(piece), 0)))
            throw std::runtime_error("Windows' SHA-256 failed");
        bytes.remove_prefix(piece);
    }
}

Sha256::Digest Sha256::finish() {
    Digest digest{};
    if (!succeeded(BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0)))
        throw std::runtime_error("Windows' SHA-256 failed");
    return digest;
}

}  // namespace editdb::host::platform
