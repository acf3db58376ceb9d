// PBKDF2-HMAC-SHA-256 at the vault's work factor of 600,000 iterations: ours against OpenSSL's
// PKCS5_PBKDF2_HMAC in one run, then the ratio ours / OpenSSL (the vault pays this on every
// unlock, so it should stay at 1.5 or below). Also SHA-256 over 64 KiB for the raw
// compression speed.
#include "zevod/crypto.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>

static constexpr int ITERATIONS = 600000;
static const std::string PASSWORD = "correct horse battery staple";
static const std::string SALT = "vault salt 16 by";

static void pbkdf2_ours(benchmark::State& state) {
    for (auto _ : state) {
        std::string key = zevod::pbkdf2_sha256(PASSWORD, SALT, ITERATIONS, 32);
        benchmark::DoNotOptimize(key.data());
    }
}

static void pbkdf2_openssl(benchmark::State& state) {
    unsigned char key[32];
    for (auto _ : state) {
        PKCS5_PBKDF2_HMAC(PASSWORD.data(), (int)PASSWORD.size(), (const unsigned char*)SALT.data(), (int)SALT.size(),
                          ITERATIONS, EVP_sha256(), sizeof key, key);
        benchmark::DoNotOptimize(key);
    }
}

static void sha256_ours(benchmark::State& state) {
    std::string data(65536, 'x');
    for (auto _ : state) benchmark::DoNotOptimize(zevod::sha256(data));
    state.SetBytesProcessed(state.iterations() * (int64_t)data.size());
}

static void sha256_openssl(benchmark::State& state) {
    std::string data(65536, 'x');
    unsigned char out[32];
    unsigned int n;
    for (auto _ : state) {
        EVP_Digest(data.data(), data.size(), out, &n, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)data.size());
}

BENCHMARK(pbkdf2_ours)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(pbkdf2_openssl)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(sha256_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(sha256_openssl)->Unit(benchmark::kMicrosecond);

// Prints as usual and keeps each benchmark's time per iteration for the ratios.
class ratio_reporter_t : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration) seconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ratio_reporter_t reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* ours, const char* theirs) {
        auto a = reporter.seconds.find(ours), b = reporter.seconds.find(theirs);
        if (a != reporter.seconds.end() && b != reporter.seconds.end() && b->second > 0)
            std::printf("%s / %s: %.2f\n", ours, theirs, a->second / b->second);
    };
    std::cout.flush();
    std::printf("\n");
    ratio("pbkdf2_ours", "pbkdf2_openssl");
    ratio("sha256_ours", "sha256_openssl");
    return 0;
}
