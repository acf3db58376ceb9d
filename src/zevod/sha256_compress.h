// The SHA-256 compression function behind crypto.cpp: a portable implementation and, on x86-64
// processors that have them, one on the SHA extensions (chosen once at run time by CPUID, so
// the program runs on any x86-64 machine). Both give identical results; the tests hold them
// against each other. Callers other than crypto.cpp and its tests use crypto.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zevod {

// Compresses `count` consecutive 64-byte blocks into state (the eight words a..h).
void sha256_compress_blocks(uint32_t* state, const uint8_t* data, size_t count);

// Compresses one block given as its 16 message words (the block's bytes read big-endian):
// the PBKDF2 loop keeps its values as words and skips the byte conversions.
void sha256_compress_words(uint32_t* state, const uint32_t* words);

// The two implementations, for tests.
void sha256_compress_blocks_portable(uint32_t* state, const uint8_t* data, size_t count);
void sha256_compress_words_portable(uint32_t* state, const uint32_t* words);
bool p_sha256_extensions_available();
// Only when p_sha256_extensions_available(); otherwise a programmer error.
void sha256_compress_blocks_extensions(uint32_t* state, const uint8_t* data, size_t count);
void sha256_compress_words_extensions(uint32_t* state, const uint32_t* words);

}  // namespace zevod
