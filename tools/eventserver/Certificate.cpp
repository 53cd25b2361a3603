// A throw-away certificate for serving TLS on loopback.
#include "tools/eventserver/EventServer.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace eventserver {

namespace {

// Makes a C library's release function into a unique_ptr deleter with no state, so each early
// return below frees what was made so far.
template <auto Free> struct Deleter {
    template <typename T> void operator()(T* p) const { Free(p); }
};

// False when the file cannot be opened or the writer returns anything but 1. The file is closed on
// return.
bool writePEM(const std::filesystem::path& path, const std::function<int(FILE*)>& write) {
    std::unique_ptr<FILE, Deleter<std::fclose>> file(std::fopen(path.c_str(), "wb"));
    return file && write(file.get()) == 1;
}

} // namespace

// Signs a fresh P-256 key's certificate with that same key and writes both as PEM. A failure on
// the key file leaves the certificate file already written.
bool makeSelfSignedCertificate(const std::filesystem::path& certificateFile,
                               const std::filesystem::path& privateKeyFile, std::string* error) {
    auto fail = [&](const char* what) {
        if (error)
            *error = what;
        return false;
    };
    std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, Deleter<X509_free>> certificate(X509_new());
    if (!key || !certificate)
        return fail("cannot make a key");
    // The field counts from zero, so 2 means X.509 version 3, which extensions require.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    // Starting a minute in the past tolerates a slightly slower clock on the checking side; it
    // ends a day from now.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    // Subject and issuer are the same name, as a self-signed certificate needs.
    X509_set_issuer_name(certificate.get(), name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
    // A client that connects by address looks for it among the alternative names, and CA:TRUE lets
    // the certificate be installed as its own trust root.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>> extension(
            X509V3_EXT_conf_nid(nullptr, &context, nid, value));
        if (!extension || !X509_add_ext(certificate.get(), extension.get(), -1))
            return fail("cannot describe the certificate");
    }
    // The signature covers the fields and extensions, so it comes after the last of them is set.
    if (!X509_sign(certificate.get(), key.get(), EVP_sha256()))
        return fail("cannot sign the certificate");
    if (!writePEM(certificateFile, [&](FILE* f) { return PEM_write_X509(f, certificate.get()); }) ||
        !writePEM(privateKeyFile, [&](FILE* f) {
            // With no cipher given, the key is written unencrypted and the server can load it
            // without a passphrase.
            return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        }))
        return fail("cannot write the certificate or its key");
    return true;
}

} // namespace eventserver
