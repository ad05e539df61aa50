/*
 * Hashes a user name and password into a fixed-size value under a key drawn in the constructor, so
 * a value can be compared only with values from the same object.
 */
#include "server/CredentialHash.h"

#include <sodium.h>

#include <cstdint>
#include <stdexcept>

namespace vek::server {

static_assert(CredentialHash::kBytes == crypto_generichash_BYTES);

CredentialHash::CredentialHash()
{
    static_assert(sizeof m_key == crypto_generichash_KEYBYTES);
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not start");
    crypto_generichash_keygen(m_key.data());
}

CredentialHash::~CredentialHash()
{
    sodium_memzero(m_key.data(), m_key.size());
}

CredentialHash::Value CredentialHash::of(const std::string& user, const std::string& password) const
{
    crypto_generichash_state hashing;
    crypto_generichash_init(&hashing, m_key.data(), m_key.size(), crypto_generichash_BYTES);
    // Without the length, "ab" with "c" and "a" with "bc" would feed the same bytes; here 2 and 1
    // tell them apart.
    const std::uint64_t length = user.size();
    crypto_generichash_update(&hashing, reinterpret_cast<const unsigned char*>(&length),
                              sizeof length);
    crypto_generichash_update(&hashing, reinterpret_cast<const unsigned char*>(user.data()),
                              user.size());
    crypto_generichash_update(&hashing, reinterpret_cast<const unsigned char*>(password.data()),
                              password.size());
    Value value;
    crypto_generichash_final(&hashing, value.data(), value.size());
    return value;
}

} // namespace vek::server
