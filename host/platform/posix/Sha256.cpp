#include "../Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace editdb::host::platform {

// One EVP digest context, freed with the object.
struct Sha256::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

// Wraps one OpenSSL EVP context for SHA-256: built and initialised here, fed by update, read out
// once by finish; every OpenSSL failure becomes std::runtime_error.
Sha256::Sha256() : state_(std::make_unique<State>()) {
    // EVP_MD_CTX_new can return null, which is caught here before any use.
    if (!state_->context || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available from OpenSSL");
}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
    if (EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1)
        throw std::runtime_error("OpenSSL's SHA-256 failed");
}

Sha256::Digest Sha256::finish() {
    Digest digest{};
    unsigned int length = 0;
    // The length check makes sure exactly 32 bytes were written.
    if (EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1 || length != digest.size())
        throw std::runtime_error("OpenSSL's SHA-256 failed");
    return digest;
}

}  // namespace editdb::host::platform
