// Reading the server's RSA public key for password sealing: PEM text to DER, the RSAPublicKey
// inside it, and the checks of its modulus and exponent before rsa_seal_openssl.cpp seals.
// Called by the MariaDB/MySQL engine's login through encrypt_rsa.
#include "zevod/rsa_seal.h"

#include <algorithm>

#include "base/base64.h"

namespace zevod {

bool read_der(std::string_view bytes, uint8_t tag, der_element_t& element) {
    if (bytes.size() < 2 || (uint8_t)bytes[0] != tag) return false;
    uint8_t first = (uint8_t)bytes[1];
    size_t at = 2, length = first;
    if (first >= 0x80) {
        size_t count = first & 0x7f;
        if (count < 1 || count > 4 || bytes.size() - at < count) return false;
        length = 0;
        for (size_t i = 0; i < count; i++) length = length << 8 | (uint8_t)bytes[at + i];
        at += count;
    }
    if (bytes.size() - at < length) return false;
    element.content = bytes.substr(at, length);
    element.rest = bytes.substr(at + length);
    return true;
}

std::string_view p_read_rsa_key(std::string_view der) {
    der_element_t outer;
    if (!read_der(der, DER_SEQUENCE, outer)) return {};
    // PKCS#1 RSAPublicKey: SEQUENCE { INTEGER modulus, INTEGER exponent }.
    if (!outer.content.empty() && (uint8_t)outer.content[0] == DER_INTEGER) return der;
    // SubjectPublicKeyInfo: SEQUENCE { SEQUENCE algorithm, BIT STRING key }.
    der_element_t algorithm, key;
    if (!read_der(outer.content, DER_SEQUENCE, algorithm)) return {};
    if (!read_der(algorithm.rest, DER_BIT_STRING, key)) return {};
    if (key.content.size() < 2 || key.content[0] != 0) return {};  // whole bytes only
    return key.content.substr(1);
}

static bool p_base64_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

bool read_pem_rsa_key(std::string_view pem, std::string& der, std::string& error) {
    der.clear();
    // The body: every line but the "-----" markers, trimmed and joined.
    std::string body;
    while (!pem.empty()) {
        size_t end = pem.find('\n');
        std::string_view line = pem.substr(0, end);
        pem.remove_prefix(end == std::string_view::npos ? pem.size() : end + 1);
        if (line.substr(0, 5) == "-----") continue;
        size_t first = line.find_first_not_of(" \t\r\n"), last = line.find_last_not_of(" \t\r\n");
        if (first != std::string_view::npos) body.append(line.substr(first, last - first + 1));
    }
    // "=" ends the data; anything outside the alphabet before it is not Base64.
    body.resize(std::min(body.size(), body.find('=')));
    std::string decoded;
    bool letters_only = true;
    for (char c : body) letters_only = letters_only && p_base64_letter(c);
    if (!letters_only || !base::base64_decode(body, decoded)) {
        error = "the server's key is not PEM";
        return false;
    }
    std::string_view key = p_read_rsa_key(decoded);
    if (key.empty()) {
        error = "the server's key is not an RSA key";
        return false;
    }
    der.assign(key);
    return true;
}

static std::string_view without_leading_zeros(std::string_view number) {
    while (number.size() > 1 && number[0] == 0) number.remove_prefix(1);
    return number;
}

bool encrypt_rsa(std::string_view pem_key, std::string_view bytes, std::string& sealed, std::string& error) {
    sealed.clear();
    std::string der;
    if (!read_pem_rsa_key(pem_key, der, error)) return false;
    der_element_t key, modulus, exponent;
    if (!read_der(der, DER_SEQUENCE, key)) {
        error = "the server's key is not an RSA key";
        return false;
    }
    if (key.content.size() < 2 || !read_der(key.content, DER_INTEGER, modulus)) {
        error = "invalid RSA modulus";
        return false;
    }
    if (!read_der(modulus.rest, DER_INTEGER, exponent) || modulus.content.empty() || exponent.content.empty()) {
        error = "invalid RSA public key";
        return false;
    }
    std::string_view n = without_leading_zeros(modulus.content), e = without_leading_zeros(exponent.content);
    if (n.size() > RSA_MAX_MODULUS_BYTES || e.size() > RSA_MAX_EXPONENT_BYTES || bytes.size() >= ((uint64_t)1 << 32)) {
        error = "unsupported RSA key size";
        return false;
    }
    return seal_rsa_oaep_sha1(n, e, bytes, sealed, error);
}

}  // namespace zevod
