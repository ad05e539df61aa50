#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace vek::server {

/// A keyed hash of a user and a password (BLAKE2b under a random key of this object), so that
/// what is remembered of a login says nothing of its password, in memory or in a core dump.
/// The length of the user goes first, so that no other split of the same bytes gives the same
/// hash. The key is wiped when the object goes. Throws std::runtime_error when libsodium
/// cannot start. Safe to use from several threads.
class CredentialHash
{
public:
    static constexpr std::size_t kBytes = 32;
    using Value = std::array<unsigned char, kBytes>;

    CredentialHash();
    ~CredentialHash();
    CredentialHash(const CredentialHash&) = delete;
    CredentialHash& operator=(const CredentialHash&) = delete;

    Value of(const std::string& user, const std::string& password) const;

private:
    std::array<unsigned char, 32> m_key{};
};

} // namespace vek::server
