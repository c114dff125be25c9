// Installing a 100 MB cube package from a local download host, against the
// same work done by the programs themselves: `curl -o` of the package and
// `7zr x` of the file. Our install includes its designed one-second wait and
// the publisher signature check of the library.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <cstring>
#include <random>

#include "bus/brenmar/brenmar_env.h"
#include "core/cube/cube_download_task.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tests/core/cube/cube_package_kit.h"
#include "tests/support/http_test_server.h"

namespace {

namespace fs = std::filesystem;
// 100 << 20 is 104857600 bytes, a multiple of 8, so the eight-byte fill loop leaves no tail.
constexpr std::size_t kLibraryBytes = 100u << 20;

// Holds what both benchmarks share: the temporary folder, the signed package in memory and the
// server that hands it out.
struct bench_setup {
  std::string root;
  std::string package_bytes;
  install_test::publisher signer;
  std::unique_ptr<test_support::http_test_server> server;

  bench_setup() {
    char pattern[] = "/tmp/cube_install_bench.XXXXXX";
    root = ::mkdtemp(pattern);
    ::setenv("VELMORA_COMMON_APPDATA", (root + "/appdata").c_str(), 1);
    signer.trust();
    std::string library(kLibraryBytes, '\0');
    // Random words hardly compress, so the package stays close to the library's size and download
    // and unpacking both handle the full load. The fixed seed gives the same bytes in every run.
    std::mt19937_64 random(17);
    for (std::size_t i = 0; i + 8 <= library.size(); i += 8) {
      const std::uint64_t word = random();
      std::memcpy(&library[i], &word, 8);
    }
    package_bytes = install_test::package_of(install_test::signed_cube("Big", signer, library), root + "/work", {"-mx=1"});
    server = std::make_unique<test_support::http_test_server>();
    server->route("/pkg/Big-1.0.7z", test_support::http_reply::text(200, package_bytes));
    orvia::brenmar_env::ins()->start_init(L"velmora_brenmar", nullptr);
  }
  ~bench_setup() {
    // The server goes before its folder. The error_code overload keeps a failed removal from
    // throwing out of the destructor.
    server.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

// Built on the first call, which both benchmarks make before their loop, so the costly setup is
// never timed.
bench_setup& setup() {
  static bench_setup instance;
  return instance;
}

void BM_cube_download_task(benchmark::State& state) {
  bench_setup& s = setup();
  orvia::brenmar_conf* conf = orvia::brenmar_env::ins()->get_brenmar_conf();
  orvia::cube_item item;
  item.key = L"Big";
  item.version = L"1.0";
  item.pkg_url = platform::utf8_to_wide(s.server->url("/pkg/Big-1.0.7z"));
  for (auto _ : state) {
    state.PauseTiming();
    // Clears the previous iteration's unpacked folder and library with the clock paused, so each
    // pass starts without them.
    std::error_code ignored;
    fs::remove_all(platform::native_path(conf->modules_path() + L"Big-1.0"), ignored);
    fs::remove(platform::native_path(conf->runtime_path() + L"Big_1.0.so"), ignored);
    state.ResumeTiming();
    benchmark::DoNotOptimize(orvia::cube_download_task(&item, false).execute(nullptr));
  }
  // Counts the bytes of the compressed package, not of the library; the peer does the same, so the
  // two rates compare.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.package_bytes.size()));
}

void BM_curl_and_7zr(benchmark::State& state) {
  bench_setup& s = setup();
  const std::string file = s.root + "/peer.7z";
  const std::string folder = s.root + "/peer";
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ignored;
    // Only the unpacked folder is cleared; curl overwrites peer.7z itself.
    fs::remove_all(folder, ignored);
    state.ResumeTiming();
    std::string out;
    // The unpacking starts only if curl exited with 0, and either failure marks the benchmark as
    // failed.
    if (platform::run_and_wait("curl", {"-s", "-o", file, s.server->url("/pkg/Big-1.0.7z")}).exit_code != 0 ||
        platform::run_and_wait("7zr", {"x", file, "-o" + folder, "-y", "-bd"}, &out).exit_code != 0)
      state.SkipWithError("peer failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.package_bytes.size()));
}

}  // namespace

// Wall time is what counts, since child processes and waiting would not show in this thread's CPU
// time.
BENCHMARK(BM_curl_and_7zr)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_cube_download_task)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
