// What the memory-control task's trim costs every five seconds:
// trim_working_set on a fragmented heap of 64 MB and 512 MB (a quarter of
// the blocks kept alive, scattered, so the heap cannot shrink from its top
// and only the free pages inside it can go back), the same trim on a heap
// already trimmed (the usual case between two runs), next to an empty call.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "common/file_utls.h"

namespace {

// The resident size of this process in bytes (/proc/self/statm).
double resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long long size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// A heap of `total` bytes in blocks of 1 to 8 KiB (below the mmap threshold,
// so they come from the heap), each touched; then three blocks of every four
// freed. The kept blocks are returned for the caller to free.
std::vector<void*> fragmented_heap(std::size_t total) {
  std::vector<void*> blocks;
  std::size_t allocated = 0;
  for (std::size_t i = 0; allocated < total; ++i) {
    const std::size_t size = 1024 * (1 + i % 8);
    void* block = std::malloc(size);
    std::memset(block, 0x5a, size);
    blocks.push_back(block);
    allocated += size;
  }
  std::vector<void*> kept;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i % 4 == 0)
      kept.push_back(blocks[i]);
    else
      std::free(blocks[i]);
  }
  return kept;
}

void free_all(std::vector<void*>& blocks) {
  for (void* block : blocks) std::free(block);
  blocks.clear();
  orvia::trim_working_set();
}

void BM_trim_fragmented_heap(benchmark::State& state) {
  const std::size_t total = static_cast<std::size_t>(state.range(0)) << 20;
  double freed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<void*> kept = fragmented_heap(total);
    const double before = resident_bytes();
    state.ResumeTiming();
    benchmark::DoNotOptimize(orvia::trim_working_set());
    state.PauseTiming();
    freed += before - resident_bytes();
    free_all(kept);
    state.ResumeTiming();
  }
  state.counters["freed_MB"] = freed / static_cast<double>(state.iterations()) / (1 << 20);
}
BENCHMARK(BM_trim_fragmented_heap)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_trim_already_trimmed_heap(benchmark::State& state) {
  std::vector<void*> kept = fragmented_heap(static_cast<std::size_t>(state.range(0)) << 20);
  orvia::trim_working_set();
  for (auto _ : state) benchmark::DoNotOptimize(orvia::trim_working_set());
  free_all(kept);
}
BENCHMARK(BM_trim_already_trimmed_heap)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

__attribute__((noinline)) bool empty_call() {
  benchmark::ClobberMemory();
  return true;
}

void BM_empty_call(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(empty_call());
}
BENCHMARK(BM_empty_call);

}  // namespace

BENCHMARK_MAIN();
