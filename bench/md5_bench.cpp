// CMD5 throughput on 64 KiB buffers beside OpenSSL's MD5 in the same run, and their ratio.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "digest/md5.h"

namespace {

// A whole number of MD5's 64-byte blocks (1,024), so no update leaves a partial block for the next
// one to finish.
constexpr std::size_t kBufferSize = 64 * 1024;

std::vector<unsigned char> Buffer() {
    std::vector<unsigned char> buffer(kBufferSize);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        // The cast keeps the low byte: 7, 138, then 13 (269 - 256). As 131 is odd, the pattern
        // takes all 256 values before it repeats.
        buffer[i] = static_cast<unsigned char>(i * 131 + 7);
    }
    return buffer;
}

void BM_CMD5(benchmark::State& state) {
    const std::vector<unsigned char> buffer = Buffer();
    CMD5 md5;
    // One digest runs through all iterations, so the loop times Update alone; set-up and Final
    // stay outside it.
    for (auto _ : state) {
        md5.Update(buffer.data(), static_cast<unsigned int>(buffer.size()));
    }
    benchmark::DoNotOptimize(md5.Final());
    // Gives the run its bytes_per_second counter, which RateReporter reads.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

void BM_OpenSSL_MD5(benchmark::State& state) {
    const std::vector<unsigned char> buffer = Buffer();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_md5(), nullptr);
    for (auto _ : state) {
        EVP_DigestUpdate(context, buffer.data(), buffer.size());
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    benchmark::DoNotOptimize(digest);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

// The console output, plus the throughput of each benchmark for the ratio.
class RateReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Skips aggregate rows such as means. A later run of the same name replaces the
            // earlier rate, and at() throws for a benchmark that set no byte count.
            if (run.run_type == Run::RT_Iteration) {
                m_rates[run.benchmark_name()] = run.counters.at("bytes_per_second");
            }
        }
    }
    double Rate(const std::string& name) const {
        auto found = m_rates.find(name);
        // Zero stands for a benchmark that did not run, for instance because a filter left it out;
        // main then prints no ratio.
        return found == m_rates.end() ? 0 : found->second.value;
    }

  private:
    std::map<std::string, benchmark::Counter> m_rates;
};

}  // namespace

// MinTime also adds "/min_time:1.000" to the benchmark's name, so changing it here means changing
// the names main looks up.
BENCHMARK(BM_CMD5)->MinTime(1.0);
BENCHMARK(BM_OpenSSL_MD5)->MinTime(1.0);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.Rate("BM_CMD5/min_time:1.000");
    const double openssl = reporter.Rate("BM_OpenSSL_MD5/min_time:1.000");
    if (ours > 0 && openssl > 0) {
        std::printf("CMD5 / OpenSSL MD5 throughput: %.3f (%.0f vs %.0f MB/s)\n", ours / openssl,
                    ours / 1e6, openssl / 1e6);
    }
    return 0;
}
