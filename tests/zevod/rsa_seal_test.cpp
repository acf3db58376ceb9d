// RSA password sealing: passwords sealed by our code open with OpenSSL and the private key in
// every PEM form we accept, and each refusal gives its exact text.
#include "zevod/rsa_seal.h"

#include <gtest/gtest.h>
#include <openssl/encoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <random>
#include <string>

#include "base/base64.h"

using namespace zevod;

// ---- fixtures: keys from OpenSSL, DER and PEM built by hand -----------------------------------

static std::string der(uint8_t tag, std::string_view content) {
    std::string out(1, (char)tag);
    size_t n = content.size();
    if (n < 0x80) {
        out += (char)n;
    } else {
        std::string length;
        for (; n; n >>= 8) length.insert(length.begin(), (char)(n & 0xff));
        out += (char)(0x80 | length.size());
        out += length;
    }
    return out.append(content);
}

static std::string pem(std::string_view label, std::string_view der_bytes, std::string_view line_end = "\n",
                       std::string_view indent = "") {
    std::string body = base::base64_encode(der_bytes), out = "-----BEGIN " + std::string(label) + "-----";
    out += line_end;
    for (size_t at = 0; at < body.size(); at += 64) {
        out += indent;
        out += body.substr(at, 64);
        out += line_end;
    }
    return out + "-----END " + std::string(label) + "-----" + std::string(line_end);
}

static std::string pkcs1(std::string_view modulus, std::string_view exponent) {
    return der(DER_SEQUENCE, der(DER_INTEGER, modulus) + der(DER_INTEGER, exponent));
}

// The public key in one of OpenSSL's encodings: "SubjectPublicKeyInfo" or "type-specific"
// (PKCS#1 for RSA), as "PEM" or "DER".
static std::string encode(EVP_PKEY* key, const char* format, const char* structure) {
    OSSL_ENCODER_CTX* ctx = OSSL_ENCODER_CTX_new_for_pkey(key, EVP_PKEY_PUBLIC_KEY, format, structure, nullptr);
    unsigned char* data = nullptr;
    size_t size = 0;
    bool ok = ctx && OSSL_ENCODER_to_data(ctx, &data, &size);
    OSSL_ENCODER_CTX_free(ctx);
    EXPECT_TRUE(ok) << format << " " << structure;
    std::string out(ok ? (const char*)data : "", ok ? size : 0);
    OPENSSL_free(data);
    return out;
}

struct RsaSeal : testing::Test {
    static inline EVP_PKEY* key = nullptr;
    static void SetUpTestSuite() { key = EVP_RSA_gen(2048); }
    static void TearDownTestSuite() { EVP_PKEY_free(key); }

    // The sealed bytes opened with OpenSSL and the private key (OAEP, SHA-1, MGF1-SHA-1).
    static std::string open(std::string_view sealed) {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
        size_t size = 0;
        std::string out;
        if (EVP_PKEY_decrypt_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) > 0 &&
            EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha1()) > 0 && EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha1()) > 0 &&
            EVP_PKEY_decrypt(ctx, nullptr, &size, (const unsigned char*)sealed.data(), sealed.size()) > 0) {
            out.resize(size);
            if (EVP_PKEY_decrypt(ctx, (unsigned char*)out.data(), &size, (const unsigned char*)sealed.data(),
                                 sealed.size()) > 0)
                out.resize(size);
            else
                out = "(refused)";
        }
        EVP_PKEY_CTX_free(ctx);
        return out;
    }

    static std::string refusal(std::string_view pem_key, std::string_view bytes = "secret") {
        std::string sealed, error;
        if (encrypt_rsa(pem_key, bytes, sealed, error)) return "(sealed)";
        EXPECT_EQ(sealed, "");
        // No OpenSSL error is left behind for this thread's next TLS call to mistake as its own.
        EXPECT_EQ(ERR_peek_error(), 0u) << error;
        return error;
    }
};

// ---- sealing --------------------------------------------------------------------------------

TEST_F(RsaSeal, OpensWithThePrivateKeyInEveryPemForm) {
    ASSERT_NE(key, nullptr);
    std::string spki = encode(key, "PEM", "SubjectPublicKeyInfo");
    std::string rsa = encode(key, "PEM", "type-specific");
    ASSERT_NE(spki.find("BEGIN PUBLIC KEY"), std::string::npos);
    ASSERT_NE(rsa.find("BEGIN RSA PUBLIC KEY"), std::string::npos);
    std::string spki_der = encode(key, "DER", "SubjectPublicKeyInfo");
    std::string rsa_der = encode(key, "DER", "type-specific");
    std::string no_final_line_feed = pem("PUBLIC KEY", spki_der);
    no_final_line_feed.pop_back();
    const std::string forms[] = {
        spki,
        rsa,
        pem("PUBLIC KEY", spki_der, "\r\n"),            // carriage returns
        pem("RSA PUBLIC KEY", rsa_der, " \t\n", "  "),  // indented lines, trailing blanks
        no_final_line_feed,
    };
    // A MySQL-style password: the bytes XOR a scramble, with the final zero byte.
    const std::string password = std::string("p\xe4ssw\0rd", 8) + '\0';
    for (const auto& form : forms) {
        std::string sealed, error;
        ASSERT_TRUE(encrypt_rsa(form, password, sealed, error)) << error << "\n" << form;
        EXPECT_EQ(sealed.size(), 256u);
        EXPECT_EQ(open(sealed), password) << form;
    }
    // OAEP is randomised: sealing twice gives two texts.
    std::string first, second, error;
    ASSERT_TRUE(encrypt_rsa(spki, "x", first, error));
    ASSERT_TRUE(encrypt_rsa(spki, "x", second, error));
    EXPECT_NE(first, second);
    EXPECT_EQ(open(first), "x");
    // Nothing to seal is still a valid OAEP message.
    ASSERT_TRUE(encrypt_rsa(rsa, "", first, error)) << error;
    EXPECT_EQ(open(first), "");
}

TEST_F(RsaSeal, KeySizeLimits) {
    std::mt19937_64 rng(3);
    auto modulus = [&](size_t bytes) {
        std::string n(bytes, '\0');
        for (auto& c : n) c = (char)rng();
        n[0] |= (char)0x80;  // the full bit length
        n.back() |= 1;
        return n;
    };
    std::string e65537("\x01\x00\x01", 3), sealed, error;
    // 16384 bits is accepted, with the leading zero byte DER puts before a high bit.
    std::string largest = pkcs1(std::string(1, '\0') + modulus(2048), e65537);
    ASSERT_TRUE(encrypt_rsa(pem("RSA PUBLIC KEY", largest), "secret", sealed, error)) << error;
    EXPECT_EQ(sealed.size(), 2048u);
    // Leading zeros beyond that do not count either; an 8-byte exponent is still accepted.
    std::string padded =
        pkcs1(std::string(3, '\0') + modulus(256), std::string(5, '\0') + "\x01\x00\x00\x00\x00\x00\x00\x01");
    EXPECT_EQ(refusal(pem("RSA PUBLIC KEY", padded)), "(sealed)");
    EXPECT_EQ(refusal(pem("RSA PUBLIC KEY", pkcs1(modulus(2049), e65537))), "unsupported RSA key size");
    EXPECT_EQ(
        refusal(pem("RSA PUBLIC KEY", pkcs1(modulus(256), std::string("\x01\x00\x00\x00\x00\x00\x00\x00\x01", 9)))),
        "unsupported RSA key size");
}

// ---- refusals -------------------------------------------------------------------------------

TEST_F(RsaSeal, RefusalsGiveTheirTexts) {
    std::string good_modulus(256, '\x9b');
    std::string e65537("\x01\x00\x01", 3);
    std::string algorithm = der(DER_SEQUENCE, der(0x06, "\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01") + der(0x05, ""));
    EVP_PKEY* ec = EVP_EC_gen("P-256");
    std::string ec_pem = encode(ec, "PEM", "SubjectPublicKeyInfo");
    EVP_PKEY_free(ec);

    struct row_t {
        const char* what;
        std::string pem_key;
        std::string bytes;
        const char* error;
    };
    const row_t rows[] = {
        {"blank inside a line", "-----BEGIN PUBLIC KEY-----\nMIIB IjAN\n-----END PUBLIC KEY-----\n", "x",
         "the server's key is not PEM"},
        {"character outside the alphabet", "-----BEGIN PUBLIC KEY-----\nMIIB*jAN\n-----END PUBLIC KEY-----\n", "x",
         "the server's key is not PEM"},
        {"a stray Base64 letter", "-----BEGIN PUBLIC KEY-----\nMIIBI\n-----END PUBLIC KEY-----\n", "x",
         "the server's key is not PEM"},
        {"empty text", "", "x", "the server's key is not an RSA key"},
        {"elliptic-curve key", ec_pem, "x", "the server's key is not an RSA key"},
        {"not a SEQUENCE", pem("PUBLIC KEY", der(DER_INTEGER, "\x05")), "x", "the server's key is not an RSA key"},
        {"SubjectPublicKeyInfo with unused bits",
         pem("PUBLIC KEY", der(DER_SEQUENCE, algorithm + der(DER_BIT_STRING, "\x01" + pkcs1(good_modulus, e65537)))),
         "x", "the server's key is not an RSA key"},
        {"SubjectPublicKeyInfo without its BIT STRING", pem("PUBLIC KEY", der(DER_SEQUENCE, algorithm)), "x",
         "the server's key is not an RSA key"},
        {"modulus longer than the key",
         pem("RSA PUBLIC KEY", der(DER_SEQUENCE, std::string("\x02\x82\x01\x00\x01", 5))), "x", "invalid RSA modulus"},
        {"no exponent", pem("RSA PUBLIC KEY", der(DER_SEQUENCE, der(DER_INTEGER, good_modulus))), "x",
         "invalid RSA public key"},
        {"empty modulus", pem("RSA PUBLIC KEY", pkcs1("", e65537)), "x", "invalid RSA public key"},
        {"empty exponent", pem("RSA PUBLIC KEY", pkcs1(good_modulus, "")), "x", "invalid RSA public key"},
        {"too long for OAEP with this key", encode(key, "PEM", "SubjectPublicKeyInfo"), std::string(215, 'x'),
         "could not seal the password with the server's key"},
        {"a modulus of zero", pem("RSA PUBLIC KEY", pkcs1(std::string(3, '\0'), e65537)), "x",
         "could not seal the password with the server's key"},
    };
    for (const auto& row : rows) EXPECT_EQ(refusal(row.pem_key, row.bytes), row.error) << row.what;
    // 214 bytes is the most OAEP with SHA-1 takes under a 2048-bit key.
    EXPECT_EQ(refusal(encode(key, "PEM", "SubjectPublicKeyInfo"), std::string(214, 'x')), "(sealed)");
}

TEST(Der, ReadsTagLengthAndContent) {
    struct row_t {
        std::string bytes;
        bool ok;
        std::string content, rest;
    };
    const row_t rows[] = {
        {std::string("\x30\x03"
                     "abc"
                     "de",
                     7),
         true, "abc", "de"},
        {std::string("\x30\x81\x03"
                     "abc",
                     6),
         true, "abc", ""},  // long form, one byte
        {std::string("\x30\x84\x00\x00\x00\x02"
                     "ab",
                     8),
         true, "ab", ""},  // four length bytes
        {std::string("\x30\x00", 2), true, "", ""},
        {std::string("\x30\x85\x00\x00\x00\x00\x01"
                     "a",
                     8),
         false, "", ""},  // five length bytes
        {std::string("\x30\x80"
                     "ab",
                     4),
         false, "", ""},  // indefinite length
        {std::string("\x30\x04"
                     "abc",
                     5),
         false, "", ""},                                  // content cut short
        {std::string("\x30\x82\x01", 3), false, "", ""},  // length cut short
        {std::string("\x02\x01"
                     "a",
                     3),
         false, "", ""},  // another tag
        {std::string("\x30", 1), false, "", ""},
    };
    for (const auto& row : rows) {
        der_element_t element;
        ASSERT_EQ(read_der(row.bytes, DER_SEQUENCE, element), row.ok) << testing::PrintToString(row.bytes);
        if (!row.ok) continue;
        EXPECT_EQ(element.content, row.content);
        EXPECT_EQ(element.rest, row.rest);
    }
}
