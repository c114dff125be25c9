// The cube socket's split of a posted text at its last "@CALL_BACK@":
// linear in the text's length, against the greedy pattern match
// "(.*)@CALL_BACK@(.*)" over the whole text that the split replaces (both
// give the two texts).
#include <benchmark/benchmark.h>

#include <boost/regex.hpp>
#include <string>

#include "bus/socket/notice_callback.h"

namespace {

// A content of `size` characters with the marker in its middle and line
// breaks throughout.
std::wstring posted_text(size_t size) {
  std::wstring text;
  while (text.size() < size) text += L"notice text line\n";
  text.resize(size);
  text.insert(size / 2, L"@CALL_BACK@");
  return text;
}

void split_at_last_marker(benchmark::State& state) {
  const std::wstring text = posted_text(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(orvia::split_notice_callback(text));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(split_at_last_marker)->RangeMultiplier(8)->Range(64, 1 << 18)->Complexity();

void greedy_pattern_match(benchmark::State& state) {
  const std::wstring text = posted_text(static_cast<size_t>(state.range(0)));
  const boost::wregex pattern(L"(.*)@CALL_BACK@(.*)");
  for (auto _ : state) {
    boost::wsmatch groups;
    std::wstring content = text;
    std::wstring callback;
    if (boost::regex_match(text, groups, pattern)) {
      content = groups[1].str();
      callback = groups[2].str();
    }
    benchmark::DoNotOptimize(content);
    benchmark::DoNotOptimize(callback);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(greedy_pattern_match)->RangeMultiplier(8)->Range(64, 1 << 18)->Complexity();

}  // namespace

BENCHMARK_MAIN();
