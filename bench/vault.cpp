// The frames a master password holds: unlocking a vault sealed with one (read_vault: PBKDF2 at
// 600,000 iterations, then the decryption of five connections) and setting one (derive_vault_key
// at the same cost), both on the UI thread, beside OpenSSL's PKCS5_PBKDF2_HMAC at that cost; then
// the ratios ours / OpenSSL.
#include "app/vault.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "app/connection_store.h"
#include "app/sources.h"

namespace {

const std::string PASSWORD = "correct horse battery staple";

// A vault of five connections sealed with the master password, in a folder of its own.
const std::string& sealed_vault() {
    static std::string path;
    if (!path.empty()) return path;
    char folder[] = "/tmp/vornel-bench-vault-XXXXXX";
    path = std::string(mkdtemp(folder)) + "/connections.vault";
    for (int i = 0; i < 5; i++)
        vornel::add_connection("Connection " + std::to_string(i), zevod::engine_t::POSTGRES, "db.example", 5432, "user",
                               "password", false, false, true, "");
    vornel::vault_key_t key = vornel::derive_vault_key(PASSWORD, vornel::VAULT_PASSWORD_COST, false);
    vornel::write_vault(path, key, vornel::serialize_connections());
    return path;
}

void unlock(benchmark::State& state) {
    const std::string& path = sealed_vault();
    for (auto _ : state) {
        vornel::vault_read_t read = vornel::read_vault(path, PASSWORD);
        if (!read.ok) return state.SkipWithError(read.error.c_str());
        benchmark::DoNotOptimize(read.text.data());
    }
}

void set_password(benchmark::State& state) {
    for (auto _ : state) {
        vornel::vault_key_t key = vornel::derive_vault_key(PASSWORD, vornel::VAULT_PASSWORD_COST, false);
        benchmark::DoNotOptimize(key.key.data());
    }
}

void openssl_pbkdf2(benchmark::State& state) {
    unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, key[32];
    for (auto _ : state) {
        PKCS5_PBKDF2_HMAC(PASSWORD.data(), static_cast<int>(PASSWORD.size()), salt, sizeof salt,
                          static_cast<int>(vornel::VAULT_PASSWORD_COST), EVP_sha256(), sizeof key, key);
        benchmark::DoNotOptimize(key);
    }
}

BENCHMARK(unlock)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(set_password)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(openssl_pbkdf2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints as usual and keeps each benchmark's time per iteration for the ratios.
class ratio_reporter_t : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) seconds[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ratio_reporter_t reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    double openssl = reporter.seconds["openssl_pbkdf2/min_time:2.000"];
    for (const char* ours : {"unlock/min_time:2.000", "set_password/min_time:2.000"})
        if (openssl > 0 && reporter.seconds.count(ours))
            std::cout << ours << " / OpenSSL: " << reporter.seconds[ours] / openssl << "\n";
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(sealed_vault()).parent_path(), ec);
    return 0;
}
