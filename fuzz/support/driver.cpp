// Runs a libFuzzer target without libFuzzer: every file of the corpus folder given as the
// first argument, then a fixed series of pseudo-random inputs (the same on every run), so
// the test build keeps each target compiled and exercised under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    size_t runs = 0;
    if (argc > 1) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(argv[1], ec)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            runs++;
        }
    }
    std::mt19937_64 rng(20261214);
    // Inputs are drawn from a small alphabet half of the time so that structure (quotes,
    // comments, keywords' letters) appears often enough to matter.
    static const char ALPHABET[] = "'\"`$-/*#\\;\n ()[]{}aAbBeEgGoO01NnXx_.,=!";
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 4000; i++) {
        size_t size = rng() % (i < 3000 ? 64 : 1024);
        bytes.resize(size);
        bool structured = rng() & 1;
        for (auto& b : bytes) b = structured ? (uint8_t)ALPHABET[rng() % (sizeof ALPHABET - 1)] : (uint8_t)rng();
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        runs++;
    }
    std::printf("%zu inputs ran\n", runs);
    return 0;
}
