#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vek::test {

/// A certificate and its private key written as PEM files.
struct CertificateFiles
{
    std::string certificate;
    std::string key;
};

/// What a server certificate is made for: the host names (DNS) and addresses (IP) it names,
/// and its validity in days from now (negative: in the past).
struct CertificateRequest
{
    std::vector<std::string> dnsNames = {"localhost"};
    std::vector<std::string> ipAddresses = {"127.0.0.1"};
    int validFromDays = -1;
    int validToDays = 30;
};

/// A certificate authority made for one test run: its own key and self-signed certificate,
/// written into a folder, and server certificates it issues there. Keys are P-256.
class TestAuthority
{
public:
    /// Makes the authority called name and writes name-ca.pem into folder. Throws
    /// std::runtime_error on any failure of the TLS library.
    TestAuthority(std::string folder, std::string name);
    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    /// The PEM file of the authority's certificate (what a client trusts).
    const std::string& certificateFile() const { return m_certificateFile; }

    /// Issues a server certificate for request, written as stem.pem and stem-key.pem.
    CertificateFiles issue(const std::string& stem, const CertificateRequest& request) const;

private:
    struct Keys;
    std::string m_folder;
    std::string m_name;
    std::string m_certificateFile;
    std::unique_ptr<Keys> m_keys;
};

} // namespace vek::test
