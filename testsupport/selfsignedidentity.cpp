/*
 * Builds a P-256 key and a certificate signed with that same key through OpenSSL, then hands both
 * to Qt as PEM text. make() runs the steps in order, and smart pointers free the OpenSSL objects
 * when it returns or when require() throws.
 */
#include "testsupport/selfsignedidentity.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace testsupport {

namespace {

template <class T, void (*Free)(T*)>
struct Freer {
    // The free function is part of the type, so the deleter holds no state; unique_ptr does not
    // call it for a null pointer.
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;

void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("making the test certificate failed: ") + what);
}

void addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate stands as both issuer and subject, as it signs itself. The "hash" key
    // identifier is computed from its public key, which must therefore be set already.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(extension);
}

QByteArray pem(const std::function<int(BIO*)>& write) {
    Bio bio(BIO_new(BIO_s_mem()));
    require(bio && write(bio.get()) == 1, "PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // Copies the bytes, which belong to the memory BIO and go when it is freed on return.
    return QByteArray(data, static_cast<qsizetype>(size));
}

}  // namespace

SelfSignedIdentity SelfSignedIdentity::make() {
    Key key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key");
    Certificate certificate(X509_new());
    require(certificate != nullptr, "certificate");
    X509* c = certificate.get();
    // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), 1);
    // Starts an hour in the past, so a clock slightly behind does not find the certificate not yet
    // valid.
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600);
    X509_set_pubkey(c, key.get());
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    X509_set_issuer_name(c, name);
    addExtension(c, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(c, NID_subject_key_identifier, "hash");
    // Clients that connect by address match it against this entry.
    addExtension(c, NID_subject_alt_name, "IP:127.0.0.1");
    // Must follow every change to the certificate, because the signature covers its contents.
    // Success returns the signature's size, hence the test for more than zero.
    require(X509_sign(c, key.get(), EVP_sha256()) > 0, "signature");

    SelfSignedIdentity identity;
    identity.certificate = QSslCertificate(pem([&](BIO* b) { return PEM_write_bio_X509(b, c); }));
    identity.key =
        QSslKey(pem([&](BIO* b) {
                    // No cipher and no passphrase: the key is written unencrypted, so QSslKey
                    // reads it without one.
                    return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
                }),
                QSsl::Ec);
    require(!identity.certificate.isNull() && !identity.key.isNull(), "reading it back");
    return identity;
}

}  // namespace testsupport
