// RSAES-OAEP sealing of a password on OpenSSL 3's EVP interface: the public key is built from
// its modulus and exponent, and the bytes are sealed with SHA-1 for both the OAEP hash and
// MGF1 and an empty label, as MariaDB and MySQL servers expect. Called by encrypt_rsa.
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <memory>

#include "zevod/rsa_seal.h"

namespace zevod {

namespace {
struct openssl_free_t {
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
template <typename T>
using owned_t = std::unique_ptr<T, openssl_free_t>;
}  // namespace

// OpenSSL keeps its errors in a per-thread queue; ours are reported as text, and a stale entry
// would otherwise be read by this thread's next TLS call as that call's failure.
static bool fail(std::string& error, const char* text) {
    ERR_clear_error();
    error = text;
    return false;
}

bool seal_rsa_oaep_sha1(std::string_view modulus, std::string_view exponent, std::string_view bytes,
                        std::string& sealed, std::string& error) {
    sealed.clear();
    owned_t<BIGNUM> n(BN_bin2bn((const unsigned char*)modulus.data(), (int)modulus.size(), nullptr));
    owned_t<BIGNUM> e(BN_bin2bn((const unsigned char*)exponent.data(), (int)exponent.size(), nullptr));
    owned_t<OSSL_PARAM_BLD> build(OSSL_PARAM_BLD_new());
    if (!n || !e || !build || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get()))
        return fail(error, "could not open the RSA provider");
    owned_t<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(build.get()));
    owned_t<EVP_PKEY_CTX> import(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!params || !import || EVP_PKEY_fromdata_init(import.get()) <= 0)
        return fail(error, "could not open the RSA provider");

    EVP_PKEY* raw_key = nullptr;
    if (EVP_PKEY_fromdata(import.get(), &raw_key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
        return fail(error, "the server's RSA key was refused");
    owned_t<EVP_PKEY> key(raw_key);

    owned_t<EVP_PKEY_CTX> seal(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    size_t size = 0;
    const unsigned char* in = (const unsigned char*)bytes.data();
    static const unsigned char empty = 0;
    if (bytes.empty()) in = &empty;
    if (!seal || EVP_PKEY_encrypt_init(seal.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(seal.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(seal.get(), EVP_sha1()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(seal.get(), EVP_sha1()) <= 0 ||
        EVP_PKEY_encrypt(seal.get(), nullptr, &size, in, bytes.size()) <= 0)
        return fail(error, "could not seal the password with the server's key");
    sealed.resize(size);
    if (EVP_PKEY_encrypt(seal.get(), (unsigned char*)sealed.data(), &size, in, bytes.size()) <= 0) {
        sealed.clear();
        return fail(error, "could not seal the password with the server's key");
    }
    sealed.resize(size);
    return true;
}

}  // namespace zevod
