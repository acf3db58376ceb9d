// RSA password sealing: a MariaDB or MySQL server that wants the full password exchange of its
// SHA-256 based logins over a connection without TLS may take the password sealed with its RSA
// public key (RSAES-OAEP, SHA-1 with MGF1-SHA-1, empty label). The engine gets the key as PEM
// text from the server, prepares the bytes as its protocol wants and calls encrypt_rsa.
//
// This file reads and checks the key (PKCS#1 RSAPublicKey or X.509 SubjectPublicKeyInfo);
// rsa_seal_openssl.cpp does the sealing itself. Stateless; runs on the thread that logs in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zevod {

// DER tags read here.
inline constexpr uint8_t DER_SEQUENCE = 0x30;
inline constexpr uint8_t DER_INTEGER = 0x02;
inline constexpr uint8_t DER_BIT_STRING = 0x03;

// Limits of the key and the input, after leading zero bytes are dropped.
inline constexpr size_t RSA_MAX_MODULUS_BYTES = 2048;  // 16384 bits
inline constexpr size_t RSA_MAX_EXPONENT_BYTES = 8;

// One DER element at the start of some bytes: its content, and the bytes after it.
struct der_element_t {
    std::string_view content;
    std::string_view rest;
};

// Reads the element at the start of `bytes`: one tag byte that must equal `tag`, a length
// (below 0x80 itself; else its low 7 bits count 1 to 4 big-endian length bytes), and a content
// that fits in the bytes given. False otherwise.
bool read_der(std::string_view bytes, uint8_t tag, der_element_t& element);

// The RSAPublicKey DER inside `der`: `der` itself when it is one, the key inside the BIT STRING
// when it is a SubjectPublicKeyInfo (its algorithm identifier is not examined); else empty.
// A view into `der`.
std::string_view p_read_rsa_key(std::string_view der);

// The RSAPublicKey DER bytes of a PEM key. On failure false, with "the server's key is not PEM"
// or "the server's key is not an RSA key" in `error`.
bool read_pem_rsa_key(std::string_view pem, std::string& der, std::string& error);

// Seals `bytes` with the server's PEM key. The sealed bytes are as long as the modulus. On
// failure false, with one of these in `error`:
//   "the server's key is not PEM", "the server's key is not an RSA key", "invalid RSA modulus",
//   "invalid RSA public key", "unsupported RSA key size", "could not open the RSA provider",
//   "the server's RSA key was refused", "could not seal the password with the server's key".
bool encrypt_rsa(std::string_view pem_key, std::string_view bytes, std::string& sealed, std::string& error);

// The platform layer (rsa_seal_openssl.cpp): RSAES-OAEP with SHA-1, MGF1-SHA-1 and an empty
// label under the public key (modulus, exponent), both big-endian without leading zeros.
// Gives the last three texts of encrypt_rsa on failure.
bool seal_rsa_oaep_sha1(std::string_view modulus, std::string_view exponent, std::string_view bytes,
                        std::string& sealed, std::string& error);

}  // namespace zevod
