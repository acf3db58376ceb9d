// Our hashes, HMAC, PBKDF2 and ChaCha20-Poly1305: the published vectors, OpenSSL as a
// differential oracle on random inputs, and the ways an opening must fail.
#include "zevod/crypto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/crypto_oracle.h"
#include "zevod/sha1.h"
#include "zevod/sha256_compress.h"

using namespace zevod;
using crypto_oracle::hex;

static std::string unhex(std::string_view text) {
    std::string out;
    int high = -1;
    for (char c : text) {
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (v < 0) continue;  // separators (blanks, colons) in vectors copied from the RFCs
        if (high < 0) {
            high = v;
        } else {
            out += (char)(high << 4 | v);
            high = -1;
        }
    }
    return out;
}

template <size_t N>
static std::array<uint8_t, N> bytes_array(std::string_view hex_text) {
    std::string b = unhex(hex_text);
    EXPECT_EQ(b.size(), N);
    std::array<uint8_t, N> a{};
    std::memcpy(a.data(), b.data(), std::min(N, b.size()));
    return a;
}

static const std::string SUNSCREEN =
    "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would be "
    "it.";

// ---- published vectors ----------------------------------------------------------------------

TEST(CryptoVectors, Fips180Digests) {
    struct row_t {
        std::string message, sha1, sha256;
    };
    const row_t rows[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(hex(sha1(row.message)), row.sha1) << row.message.size() << " bytes";
        EXPECT_EQ(hex(sha256(row.message)), row.sha256) << row.message.size() << " bytes";
    }
}

TEST(CryptoVectors, Rfc4231Hmac) {
    struct row_t {
        std::string key, data, mac;
    };
    const std::string long_key(131, '\xaa');
    const row_t rows[] = {
        {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {unhex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {std::string(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},  // first 128 bits
        {long_key, "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {long_key,
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
         "hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& row : rows) {
        std::string mac = hex(hmac_sha256(row.key, row.data));
        EXPECT_EQ(mac.substr(0, row.mac.size()), row.mac) << row.data;
    }
}

TEST(CryptoVectors, Rfc7914Pbkdf2) {
    EXPECT_EQ(hex(pbkdf2_sha256("passwd", "salt", 1, 64)),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    EXPECT_EQ(hex(pbkdf2_sha256("Password", "NaCl", 80000, 64)),
              "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
              "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

TEST(CryptoVectors, Rfc8439ChaCha20Poly1305) {
    // 2.4.2: the cipher from counter 1.
    cipher_key_t key = bytes_array<32>("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    cipher_nonce_t nonce = bytes_array<12>("000000000000004a00000000");
    std::string text = SUNSCREEN;
    chacha20_xor(key, 1, nonce, std::span<uint8_t>((uint8_t*)text.data(), text.size()));
    EXPECT_EQ(hex(text),
              "6e2e359a2568f98041ba0728dd0d6981e97e7aec1d4360c20a27afccfd9fae0b"
              "f91b65c5524733ab8f593dabcd62b3571639d624e65152ab8f530c359f0861d8"
              "07ca0dbf500d6a6156a38e088a22b65e52bc514d16ccf806818ce91ab7793736"
              "5af90bbf74a35be6b40b8eedf2785e42874d");

    // 2.5.2: Poly1305.
    poly1305_key_t poly_key = bytes_array<32>(
        "85:d6:be:78:57:55:6d:33:7f:44:52:fe:42:d5:06:a8:01:03:80:8a:fb:0d:b2:fd:4a:bf:f6:af:41:49:f5:1b");
    EXPECT_EQ(hex(poly1305(poly_key, "Cryptographic Forum Research Group")), "a8061dc1305136c6c22b8baf0c0127a9");

    // 2.8.2: the AEAD, sealed and opened again.
    cipher_key_t aead_key = bytes_array<32>("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    cipher_nonce_t aead_nonce = bytes_array<12>("070000004041424344454647");
    std::string extra = unhex("50515253c0c1c2c3c4c5c6c7");
    std::string sealed = encrypt_authenticated(aead_key, aead_nonce, extra, SUNSCREEN);
    EXPECT_EQ(hex(sealed),
              "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d6"
              "3dbea45e8ca9671282fafb69da92728b1a71de0a9e060b2905d6a5b67ecd3b36"
              "92ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc"
              "3ff4def08e4b7a9de576d26586cec64b6116"
              "1ae10b594f09e26a7e902ecbd0600691");
    std::string opened;
    EXPECT_TRUE(decrypt_authenticated(aead_key, aead_nonce, extra, sealed, opened));
    EXPECT_EQ(opened, SUNSCREEN);
}

// ---- the edges of the block forms -----------------------------------------------------------

TEST(Sha256, FinishFromBlocksMatchesWholeMessage) {
    std::mt19937 rng(7);
    std::string message(300, '\0');
    for (auto& c : message) c = (char)rng();
    for (size_t blocks = 0; blocks <= 4; blocks++) {
        sha256_state_t state = SHA256_INITIAL;
        for (size_t k = 0; k < blocks; k++) hash_sha256_block(state, (const uint8_t*)message.data() + 64 * k);
        sha256_state_t before = state;
        EXPECT_EQ(finish_sha256(state, 64 * blocks, std::string_view(message).substr(64 * blocks)), sha256(message));
        EXPECT_EQ(state, before);  // one state serves many finishes
    }
}

TEST(Sha256, PortableAndExtensionCompressionsAgree) {
    // The machine uses one of them; both are run here on the same blocks, given as bytes and
    // as words, and the portable result is judged by OpenSSL's digest of those bytes.
    auto run = [](auto compress_blocks, auto compress_words) {
        return [=](const std::vector<uint8_t>& data) {
            std::vector<uint32_t> by_blocks(SHA256_INITIAL.begin(), SHA256_INITIAL.end()), by_words = by_blocks;
            compress_blocks(by_blocks.data(), data.data(), data.size() / 64);
            for (size_t at = 0; at < data.size(); at += 64) {
                uint32_t w[16];
                for (int i = 0; i < 16; i++)
                    w[i] = (uint32_t)data[at + 4 * i] << 24 | (uint32_t)data[at + 4 * i + 1] << 16 |
                           (uint32_t)data[at + 4 * i + 2] << 8 | data[at + 4 * i + 3];
                compress_words(by_words.data(), w);
            }
            EXPECT_EQ(by_blocks, by_words);
            return by_blocks;
        };
    };
    auto portable = run(sha256_compress_blocks_portable, sha256_compress_words_portable);
    auto extensions = run(sha256_compress_blocks_extensions, sha256_compress_words_extensions);
    std::mt19937 rng(11);
    for (size_t count : {1, 2, 5}) {
        std::vector<uint8_t> data(64 * count);
        for (auto& b : data) b = (uint8_t)rng();
        std::vector<uint32_t> state = portable(data);
        sha256_state_t finished;
        std::copy(state.begin(), state.end(), finished.begin());
        std::string as_text((const char*)data.data(), data.size());
        EXPECT_EQ(hex(finish_sha256(finished, as_text.size(), "")),
                  crypto_oracle::openssl_digest(EVP_sha256(), as_text));
        if (p_sha256_extensions_available()) {
            EXPECT_EQ(extensions(data), state);
        }
    }
}

TEST(Hmac, KeysUpToOneBlockAreUsedAsTheyAre) {
    std::string key64(64, 'k'), key65(65, 'k');
    auto digest_text = [](std::string_view key) {
        sha256_digest_t d = sha256(key);
        return std::string((const char*)d.data(), d.size());
    };
    // A longer key stands for its digest; a key of exactly one block does not.
    EXPECT_EQ(hmac_sha256(key65, "m"), hmac_sha256(digest_text(key65), "m"));
    EXPECT_NE(hmac_sha256(key64, "m"), hmac_sha256(digest_text(key64), "m"));
    // Zero-filling: a short key and the same key with trailing zeros up to 64 bytes agree.
    EXPECT_EQ(hmac_sha256("key", "m"), hmac_sha256(std::string("key") + std::string(61, '\0'), "m"));
}

TEST(Pbkdf2, LengthsAndIterationCounts) {
    std::string two_blocks = pbkdf2_sha256("pw", "salt", 3, 64);
    EXPECT_EQ(pbkdf2_sha256("pw", "salt", 3, 33), two_blocks.substr(0, 33));
    EXPECT_EQ(pbkdf2_sha256("pw", "salt", 3, 0), "");
    EXPECT_EQ(pbkdf2_sha256("pw", "salt", 0, 32), pbkdf2_sha256("pw", "salt", 1, 32));
    EXPECT_EQ(pbkdf2_sha256("pw", "salt", -5, 32), pbkdf2_sha256("pw", "salt", 1, 32));
    EXPECT_NE(pbkdf2_sha256("pw", "salt", 2, 32), pbkdf2_sha256("pw", "salt", 1, 32));
}

// ---- OpenSSL as the oracle ------------------------------------------------------------------

TEST(CryptoDifferential, AgreesWithOpenSslOnRandomInputs) {
    std::mt19937_64 rng(20261214);
    auto random_text = [&](size_t n) {
        std::string s(n, '\0');
        for (auto& c : s) c = (char)rng();
        return s;
    };
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; n++) lengths.push_back(n);
    // The block edges once more with other random keys, nonces and extra data.
    for (size_t n : {55, 56, 63, 64, 65, 129}) lengths.push_back(n);
    const size_t key_lengths[] = {0, 1, 31, 32, 63, 64, 65, 100, 200};
    for (size_t i = 0; i < lengths.size(); i++) {
        crypto_oracle::case_t c;
        c.message = random_text(lengths[i]);
        c.key = random_text(i % 3 == 0 ? key_lengths[i / 3 % 9] : rng() % 150);
        c.salt = random_text(rng() % 80);
        c.extra = random_text(i % 5 == 0 ? i / 5 % 70 : rng() % 40);
        for (auto& b : c.cipher_key) b = (uint8_t)rng();
        for (auto& b : c.nonce) b = (uint8_t)rng();
        // Counters from 0 to near the top, where the data just fits below 2^32 blocks.
        uint32_t blocks = (uint32_t)(c.message.size() + 63) / 64;
        c.counter = i % 4 == 3 ? (uint32_t)(0u - blocks) : (uint32_t)rng() % 1000;
        c.iterations = 1 + (int)(rng() % 40);
        c.length = (int)(rng() % 100);
        EXPECT_EQ(crypto_oracle::differences(c), "") << "case " << i << ", message of " << c.message.size() << " bytes";
    }
}

// ---- opening must fail ----------------------------------------------------------------------

struct AeadOpen : testing::Test {
    cipher_key_t key{};
    cipher_nonce_t nonce{};
    std::string extra = "header v1";
    std::string sealed;
    void SetUp() override {
        for (int i = 0; i < 32; i++) key[i] = (uint8_t)(i * 7 + 1);
        for (int i = 0; i < 12; i++) nonce[i] = (uint8_t)(i * 13 + 5);
        sealed = encrypt_authenticated(key, nonce, extra, "a secret of some forty bytes, more or so");
    }
    bool opens(std::string_view text, std::string_view with_extra, std::string& out) {
        out = "stale";
        return decrypt_authenticated(key, nonce, with_extra, text, out);
    }
};

TEST_F(AeadOpen, EmptyPlaintextIsJustTheTag) {
    std::string empty_sealed = encrypt_authenticated(key, nonce, extra, "");
    ASSERT_EQ(empty_sealed.size(), 16u);
    std::string out;
    EXPECT_TRUE(opens(empty_sealed, extra, out));
    EXPECT_EQ(out, "");
}

TEST_F(AeadOpen, ShortTextFails) {
    std::string out;
    EXPECT_FALSE(opens(std::string(15, '\0'), extra, out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(opens("", extra, out));
}

TEST_F(AeadOpen, AnyFlippedBitFails) {
    std::string out;
    for (size_t bit = 0; bit < sealed.size() * 8; bit++) {
        std::string changed = sealed;
        changed[bit / 8] ^= (char)(1 << bit % 8);
        EXPECT_FALSE(opens(changed, extra, out)) << "bit " << bit;
        EXPECT_EQ(out, "") << "bit " << bit;
    }
}

TEST_F(AeadOpen, OtherExtraDataKeyOrNonceFails) {
    std::string out;
    EXPECT_TRUE(opens(sealed, extra, out));
    EXPECT_FALSE(opens(sealed, "header v2", out));
    EXPECT_FALSE(opens(sealed, "", out));
    EXPECT_FALSE(opens(sealed, extra + '\0', out));  // zero padding must not hide a length change
    EXPECT_EQ(out, "");
    cipher_key_t other_key = key;
    other_key[31] ^= 0x80;
    EXPECT_FALSE(decrypt_authenticated(other_key, nonce, extra, sealed, out));
    cipher_nonce_t other_nonce = nonce;
    other_nonce[0] ^= 1;
    EXPECT_FALSE(decrypt_authenticated(key, other_nonce, extra, sealed, out));
}

TEST(TagComparison, ReadsAllSixteenBytesWhateverDiffers) {
    // The difference is the OR of every byte pair's XOR: bits from every differing byte show,
    // so the comparison cannot have stopped at the first difference.
    struct row_t {
        int first_byte, first_bit, second_byte, second_bit;
        uint8_t difference;
    };
    const row_t rows[] = {
        {0, 0, 15, 7, 0x81},  {0, 1, 1, 2, 0x06}, {7, 3, 8, 4, 0x18},
        {14, 5, 15, 6, 0x60}, {3, 0, 3, 0, 0x00},  // the same bit flipped twice: equal again
    };
    uint8_t a[16], b[16];
    for (int i = 0; i < 16; i++) a[i] = (uint8_t)(i * 37);
    for (const auto& row : rows) {
        std::memcpy(b, a, 16);
        b[row.first_byte] ^= (uint8_t)(1 << row.first_bit);
        b[row.second_byte] ^= (uint8_t)(1 << row.second_bit);
        EXPECT_EQ(p_tag_difference(a, b), row.difference) << row.first_byte << "/" << row.second_byte;
    }
    EXPECT_EQ(p_tag_difference(a, a), 0);
}

// ---- random bytes and misuse ----------------------------------------------------------------

TEST(RandomBytes, FillsWholeBuffers) {
    std::vector<uint8_t> big(1 << 20, 0), other(64, 0);
    random_bytes(big);
    random_bytes(other);
    // The last 64 bytes of a large request are filled too (getrandom may return short).
    EXPECT_NE(std::vector<uint8_t>(big.end() - 64, big.end()), std::vector<uint8_t>(64, 0));
    EXPECT_NE(std::vector<uint8_t>(big.begin(), big.begin() + 64), other);
    random_bytes(std::span<uint8_t>());
}

// Secret buffers are zeroed by a wipe the optimiser keeps (the library's); a string's whole
// buffer goes, the bytes past its size included, and the string stays in its buffer, empty.
TEST(WipeSecret, ZeroesWholeBuffers) {
    uint8_t raw[40];
    std::memset(raw, 0xA5, sizeof raw);
    wipe_secret(raw, sizeof raw);
    for (uint8_t b : raw) EXPECT_EQ(b, 0);
    wipe_secret(nullptr, 0);

    cipher_key_t key;
    key.fill(0x5A);
    wipe_secret(key);
    for (uint8_t b : key) EXPECT_EQ(b, 0);

    for (size_t size : {size_t(5), size_t(300)}) {
        std::string secret(size, 'p');
        secret.resize(size / 2);  // the rest of the password still lies past the size
        const char* buffer = secret.data();
        size_t capacity = secret.capacity();
        wipe_secret(secret);
        EXPECT_TRUE(secret.empty());
        ASSERT_EQ(secret.data(), buffer);
        for (size_t i = 0; i < capacity; i++) EXPECT_EQ(buffer[i], '\0') << size << " at " << i;
    }
}

TEST(CryptoMisuse, IsFatal) {
    cipher_key_t key{};
    cipher_nonce_t nonce{};
    std::string data(65, 'x');  // two blocks from the last counter value
    EXPECT_DEATH(chacha20_xor(key, 0xFFFFFFFF, nonce, std::span<uint8_t>((uint8_t*)data.data(), data.size())),
                 "past 2\\^32");
    EXPECT_DEATH(finish_sha256(SHA256_INITIAL, 10, "x"), "whole number of blocks");
    EXPECT_DEATH(pbkdf2_sha256("p", "s", 1, -1), "negative length");
}
