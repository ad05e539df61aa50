/*
 * Makes P-256 keys and X.509 certificates with OpenSSL and writes them as PEM files. The
 * TestAuthority constructor creates a key and signs a certificate for it with that same key;
 * issue() later signs server certificates with the key kept in m_keys. Both go the same way:
 * newCertificate() fills in the basic fields, then issuer and extensions are set, and the
 * signature comes last because it covers them. Failures that check() sees become
 * std::runtime_error, and the unique_ptr aliases free the OpenSSL objects and close the files on
 * the way out.
 */
#include "support/TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace vek::test {
namespace {

struct KeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree
{
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct ExtensionFree
{
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};
struct FileClose
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;
using Extension = std::unique_ptr<X509_EXTENSION, ExtensionFree>;
using File = std::unique_ptr<std::FILE, FileClose>;

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what + " failed");
}

Key newKey()
{
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

// The context lets OpenSSL fill in values that depend on the certificates, so the certificate must
// already have its public key: "hash" is computed from it. X509_add_ext stores a copy, so the
// local extension is freed here.
void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
    check(extension != nullptr, "extension");
    check(X509_add_ext(certificate, extension.get(), -1) == 1, "adding an extension");
}

Certificate newCertificate(const std::string& commonName, long serial, int fromDays, int toDays,
                           EVP_PKEY* key)
{
    Certificate certificate(X509_new());
    check(certificate != nullptr, "certificate");
    // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    // Offsets are seconds from now: -1 day gives -86400, a start that already lies in the past.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), static_cast<long>(fromDays) * 86400);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), static_cast<long>(toDays) * 86400);
    check(X509_set_pubkey(certificate.get(), key) == 1, "public key");
    // This name belongs to the certificate, so the entry is added in place and nothing is freed.
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    return certificate;
}

void writeCertificate(const std::string& path, X509* certificate)
{
    File file(std::fopen(path.c_str(), "wb"));
    check(file != nullptr, "opening the certificate file");
    check(PEM_write_X509(file.get(), certificate) == 1, "writing the certificate");
}

// With no cipher or passphrase given, the key is written unencrypted and can be loaded without a
// prompt.
void writeKey(const std::string& path, EVP_PKEY* key)
{
    File file(std::fopen(path.c_str(), "wb"));
    check(file != nullptr, "opening the key file");
    check(PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "writing the key");
}

} // namespace

// Defined here so that the header needs no OpenSSL types.
struct TestAuthority::Keys
{
    Key key;
    Certificate certificate;
};

TestAuthority::TestAuthority(std::string folder, std::string name)
    : m_folder(std::move(folder)), m_name(std::move(name)), m_keys(std::make_unique<Keys>())
{
    m_keys->key = newKey();
    m_keys->certificate = newCertificate(m_name + " test authority", 1, -1, 365, m_keys->key.get());
    X509* certificate = m_keys->certificate.get();
    // Self-signed: the issuer is the certificate's own subject.
    check(X509_set_issuer_name(certificate, X509_get_subject_name(certificate)) == 1, "issuer");
    addExtension(certificate, certificate, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate, certificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(certificate, certificate, NID_subject_key_identifier, "hash");
    check(X509_sign(certificate, m_keys->key.get(), EVP_sha256()) > 0, "signing");
    m_certificateFile = m_folder + "/" + m_name + "-ca.pem";
    writeCertificate(m_certificateFile, certificate);
}

// Defaulted here, where Keys is complete, as unique_ptr needs to delete it.
TestAuthority::~TestAuthority() = default;

CertificateFiles TestAuthority::issue(const std::string& stem,
                                      const CertificateRequest& request) const
{
    // Shared by all authorities in the process and incremented before use: the first issued
    // certificate gets 101.
    static long serial = 100;
    const Key key = newKey();
    const std::string commonName = request.dnsNames.empty() ? stem : request.dnsNames.front();
    Certificate certificate =
        newCertificate(commonName, ++serial, request.validFromDays, request.validToDays, key.get());
    check(X509_set_issuer_name(certificate.get(),
                               X509_get_subject_name(m_keys->certificate.get())) == 1,
          "issuer");
    std::string names;
    for (const std::string& dns : request.dnsNames)
        names += (names.empty() ? "DNS:" : ",DNS:") + dns;
    for (const std::string& ip : request.ipAddresses)
        names += (names.empty() ? "IP:" : ",IP:") + ip;
    addExtension(certificate.get(), m_keys->certificate.get(), NID_basic_constraints,
                 "critical,CA:FALSE");
    addExtension(certificate.get(), m_keys->certificate.get(), NID_ext_key_usage, "serverAuth");
    // A request that names nothing gets no such extension.
    if (!names.empty())
        addExtension(certificate.get(), m_keys->certificate.get(), NID_subject_alt_name, names);
    check(X509_sign(certificate.get(), m_keys->key.get(), EVP_sha256()) > 0, "signing");
    CertificateFiles files{m_folder + "/" + stem + ".pem", m_folder + "/" + stem + "-key.pem"};
    writeCertificate(files.certificate, certificate.get());
    writeKey(files.key, key.get());
    return files;
}

} // namespace vek::test
