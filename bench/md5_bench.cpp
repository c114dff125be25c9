// MD5 throughput over 64 MiB: our digest beside OpenSSL's MD5 on the same
// bytes in the same run. Bytes per second are what to compare.
#include <benchmark/benchmark.h>
#include <openssl/md5.h>

#include <cstdint>
#include <vector>

#include "common/md5.h"

namespace {

constexpr std::size_t kBytes = 64u << 20;

const std::vector<std::uint8_t>& sample() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> b(kBytes);
    std::uint32_t x = 2463534242u;  // xorshift: no pattern for the CPU to learn
    for (auto& byte : b) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      byte = static_cast<std::uint8_t>(x);
    }
    return b;
  }();
  return bytes;
}

void ours_md5(benchmark::State& state) {
  const auto& bytes = sample();
  for (auto _ : state) {
    orvia::md5 digest(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(digest.digest());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The EVP-less interface is deprecated in OpenSSL 3 but is still its plain
// MD5, with its assembly transform.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void openssl_md5(benchmark::State& state) {
  const auto& bytes = sample();
  unsigned char out[MD5_DIGEST_LENGTH];
  for (auto _ : state) {
    MD5_CTX context;
    MD5_Init(&context);
    MD5_Update(&context, bytes.data(), bytes.size());
    MD5_Final(out, &context);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
#pragma GCC diagnostic pop

}  // namespace

BENCHMARK(ours_md5)->Unit(benchmark::kMillisecond);
BENCHMARK(openssl_md5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
