// json_parse beside jsoncpp, nlohmann-json and RapidJSON on the same texts,
// in one run: a configuration file of about 300 bytes (main.json), a cloud
// cube catalogue reply of 1 MB and a reply of 1 MB of mixed records (an array
// wrapped in an object). Each parse includes dropping the tree, as a caller
// does.
//
// Besides time, every reader's heap is counted for every text: this program
// replaces malloc and its companions (every reader allocates through them:
// operator new, jsoncpp's string copies, RapidJSON's pools), and counts, for
// one parse with the tree still held, the bytes the heap gave up (each
// block's usable size plus glibc's 8-byte header), the blocks and the peak.
// A summary at the end sets each reader against jsoncpp: speed ratio (median
// times) and heap ratio, and the tree's bytes per JSON value.
//
// By default the run repeats each benchmark 5 times in random interleaving;
// pass Google Benchmark flags to change that.
#include <benchmark/benchmark.h>
#include <json/json.h>
#include <malloc.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bus/json/json_parse.h"

// ---- heap accounting -------------------------------------------------------

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace heap {

// The benchmark runs on one thread; counting is switched on only around the
// one parse that is measured.
bool counting = false;
std::int64_t live = 0;  // bytes given up since counting began, minus those given back
std::int64_t peak = 0;
std::int64_t blocks = 0;

std::int64_t footprint(void* block) { return static_cast<std::int64_t>(malloc_usable_size(block)) + 8; }

void taken(void* block) {
  if (!counting || block == nullptr) return;
  live += footprint(block);
  ++blocks;
  peak = std::max(peak, live);
}

void given_back(void* block) {
  if (!counting || block == nullptr) return;
  live -= footprint(block);
  --blocks;
}

struct figures {
  std::int64_t bytes = 0;   // held by the result
  std::int64_t blocks = 0;  // held by the result
  std::int64_t peak = 0;    // during the parse
};

// Runs `parse` once with counting on; `parse` keeps its result alive until
// `measure` has taken the figures, through the callback it is given.
figures measure(const std::function<void(const std::function<void()>&)>& parse) {
  figures result;
  live = peak = blocks = 0;
  counting = true;
  parse([&] {
    result.bytes = live;
    result.blocks = blocks;
    result.peak = peak;
  });
  counting = false;
  return result;
}

}  // namespace heap

extern "C" {
void* malloc(std::size_t size) {
  void* block = __libc_malloc(size);
  heap::taken(block);
  return block;
}
void* calloc(std::size_t count, std::size_t size) {
  void* block = __libc_calloc(count, size);
  heap::taken(block);
  return block;
}
void* realloc(void* old_block, std::size_t size) {
  heap::given_back(old_block);
  void* block = __libc_realloc(old_block, size);
  heap::taken(block != nullptr ? block : (size != 0 ? old_block : nullptr));
  return block;
}
void* memalign(std::size_t alignment, std::size_t size) {
  void* block = __libc_memalign(alignment, size);
  heap::taken(block);
  return block;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  void* block = memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}
void free(void* block) {
  heap::given_back(block);
  __libc_free(block);
}
}

namespace {

// ---- the texts -------------------------------------------------------------

const std::string kMainJson =
    "{  \"auto_hide\" : 0, \"auto_login\" : 1, \"auto_start\" : 1, \"pos_x\" : 120, \"pos_y\" : 340, "
    "\"remind_typ\" : 0, \"if_remind\" : 1, \"if_sound\" : 0, \"appdata_home\" : \"C:\\\\ProgramData\\\\Velmora\" , "
    "\"sound_name\" : \"ding.wav\" , \"brenmar_home\" : \"C:\\\\Program Files\\\\Velmora\"  }";

// A reply of the cube catalogue service ("result" and "data", the data an
// array of catalogue entries), grown to at least `bytes`.
std::string catalogue_reply(std::size_t bytes) {
  std::string text = "{\"result\":1,\"data\":[";
  for (int id = 1; text.size() < bytes; ++id) {
    const std::string n = std::to_string(id);
    if (id > 1) text += ",";
    text += "{\"id\":\"" + n + "\",\"key\":\"cube." + n + "\",\"name\":\"\xE9\xAD\x94\xE6\x96\xB9 " + n +
            "\",\"desc\":\"A cube that does useful things, \\\"quoted\\\" \\u4e2d\\u6587 text, line\\nnext\","
            "\"developer\":\"Velmora Labs\",\"dll_path\":\"bin\\\\cube" + n + ".dll\",\"version\":\"1.0." + n +
            ".3\",\"pkg_url\":\"http://dl.example.cn/cubes/" + n + ".7z\",\"icon_url\":\"http://dl.example.cn/icons/" +
            n + ".png\",\"lifestatus\":\"1\",\"upgradeforced\":" + std::to_string(id % 2) +
            ",\"upgradeinfo\":\"\",\"size\":" + std::to_string(id * 1024.5) + ",\"beta\":false}";
  }
  return text + "]}";
}

std::string shortest(double d) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, d).ptr);
}

// A reply of records of every kind of value (ints, whole numbers beyond 32
// bits, doubles, short and escaped strings, booleans, null, a small array and
// a small object), as the game and the cloud services send, grown to at least
// `bytes`.
std::string mixed_records(std::size_t bytes) {
  std::string text = "{\"result\":1,\"records\":[";
  for (int id = 1; text.size() < bytes; ++id) {
    const std::string n = std::to_string(id);
    if (id > 1) text += ",";
    text += "{\"id\":" + n + ",\"uin\":" + std::to_string(1700000000000LL + id * 7919LL) + ",\"name\":\"farmer " + n +
            "\",\"nick\":\"\\u519c\\u592b" + n + "\",\"level\":" + std::to_string(id % 60) +
            ",\"exp\":" + shortest(id * 0.37 + 0.001) + ",\"ratio\":" + shortest(1.0 / (id + 2)) +
            ",\"vip\":" + (id % 3 ? "false" : "true") + ",\"note\":null,\"tags\":[\"lv" + std::to_string(id % 9) +
            "\",\"friend\"],\"pos\":{\"x\":" + std::to_string(id % 800) + ",\"y\":" + std::to_string(id % 600) +
            "},\"crops\":[" + std::to_string(id % 17) + "," + std::to_string(id % 23) + "," +
            std::to_string(id % 31) + "]}";
  }
  return text + "]}";
}

struct text_case {
  const char* name;
  std::string text;
};

const std::vector<text_case>& texts() {
  static const std::vector<text_case> cases = {
      {"config_300B", kMainJson},
      {"catalogue_1MB", catalogue_reply(1 << 20)},
      {"records_1MB", mixed_records(1 << 20)},
  };
  return cases;
}

// The JSON values of a text (objects, arrays, strings, numbers, true, false,
// null; keys are part of their member, not values of their own).
std::int64_t count_values(const json::value& node) {
  std::int64_t count = 1;
  if (const auto* members = boost::any_cast<json::object>(node.get())) {
    for (const auto& member : *members) count += count_values(member.second);
  } else if (const auto* elements = boost::any_cast<json::array>(node.get())) {
    for (const auto& element : *elements) count += count_values(element);
  }
  return count;
}

// ---- the readers -----------------------------------------------------------

// Each reader parses the text, checks it took it, and calls `hold` while the
// tree is still alive; the tree is dropped when the reader returns.
using reader_fn = bool (*)(const std::string& text, const std::function<void()>& hold);

bool read_json_parse(const std::string& text, const std::function<void()>& hold) {
  json::value root = json::json_parse(text);
  hold();
  benchmark::DoNotOptimize(root);
  return !root->empty();
}

bool read_jsoncpp(const std::string& text, const std::function<void()>& hold) {
  // One reader for the run, as a caller that reads many texts keeps it.
  static const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  Json::Value root;
  std::string errors;
  const bool ok = reader->parse(text.data(), text.data() + text.size(), &root, &errors);
  hold();
  benchmark::DoNotOptimize(root);
  return ok;
}

bool read_nlohmann(const std::string& text, const std::function<void()>& hold) {
  nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
  hold();
  benchmark::DoNotOptimize(root);
  return !root.is_discarded();
}

bool read_rapidjson(const std::string& text, const std::function<void()>& hold) {
  rapidjson::Document root;
  root.Parse(text.data(), text.size());
  hold();
  benchmark::DoNotOptimize(root);
  return !root.HasParseError();
}

struct reader_case {
  const char* name;
  reader_fn read;
};

const std::vector<reader_case> kReaders = {
    {"json_parse", read_json_parse},
    {"jsoncpp", read_jsoncpp},
    {"nlohmann", read_nlohmann},
    {"rapidjson", read_rapidjson},
};

const std::function<void()> kNothing = [] {};

void parse(benchmark::State& state, reader_fn read, const std::string* text, heap::figures heap_figures,
           std::int64_t values) {
  // Each run starts from a trimmed heap, whatever reader ran before it (runs
  // interleave), so no reader pays for the free lists another one left.
  malloc_trim(0);
  for (auto _ : state) {
    if (!read(*text, kNothing)) state.SkipWithError("parse failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
  state.counters["heap_B"] = static_cast<double>(heap_figures.bytes);
  state.counters["heap_peak_B"] = static_cast<double>(heap_figures.peak);
  state.counters["blocks"] = static_cast<double>(heap_figures.blocks);
  state.counters["B_per_value"] = static_cast<double>(heap_figures.bytes) / static_cast<double>(values);
}

// ---- summary ---------------------------------------------------------------

// Console output as usual; keeps each benchmark's median time (or its only
// time, without repetitions) for the summary.
class summary_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.run_name.function_name;
      const double ns = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        median_ns_[name] = ns;
      } else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1 && !run.error_occurred) {
        median_ns_[name] = ns;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double time_of(const std::string& name) const {
    const auto found = median_ns_.find(name);
    return found == median_ns_.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, double> median_ns_;
};

std::string benchmark_name(const text_case& text, const reader_case& reader) {
  return std::string(text.name) + "/" + reader.name;
}

// Bytes one more value of each kind costs each reader: the heap of a text
// with it less the heap of the text without it. Shows where a tree's bytes
// go (RapidJSON is left out: its pool grows in 64 KiB chunks).
void print_bytes_per_kind() {
  struct kind_case {
    const char* kind;
    std::string without;
    std::string with;
    int count;  // values the difference holds
  };
  const std::string ints32 = [] {
    std::string list = "1";
    for (int i = 1; i < 32; ++i) list += ",1";
    return list;
  }();
  const std::vector<kind_case> kinds = {
      {"member int", "{}", "{\"k\":7}", 1},
      {"member double", "{}", "{\"k\":0.5}", 1},
      {"member bool", "{}", "{\"k\":true}", 1},
      {"member null", "{}", "{\"k\":null}", 1},
      {"member string 8", "{}", "{\"k\":\"abcdefgh\"}", 1},
      {"member string 40", "{}", "{\"k\":\"" + std::string(40, 'x') + "\"}", 1},
      {"member key 20", "{}", "{\"" + std::string(20, 'k') + "\":7}", 1},
      {"member {}", "{}", "{\"k\":{}}", 1},
      {"member []", "{}", "{\"k\":[]}", 1},
      {"member [1]", "{}", "{\"k\":[1]}", 2},
      {"element int", "{\"k\":[]}", "{\"k\":[" + ints32 + "]}", 32},
  };
  std::printf("\nheap bytes per value, by kind (text with the value less text without it)\n%-18s", "kind");
  for (std::size_t r = 0; r + 1 < kReaders.size(); ++r) std::printf(" %11s", kReaders[r].name);
  std::printf("\n");
  for (const kind_case& kind : kinds) {
    std::printf("%-18s", kind.kind);
    for (std::size_t r = 0; r + 1 < kReaders.size(); ++r) {
      const reader_case& reader = kReaders[r];
      reader.read(kind.with, kNothing);
      const auto measure_text = [&](const std::string& text) {
        return heap::measure([&](const std::function<void()>& hold) { reader.read(text, hold); }).bytes;
      };
      const double bytes = static_cast<double>(measure_text(kind.with) - measure_text(kind.without));
      std::printf(" %11.1f", bytes / kind.count);
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=5";
  char interleaving[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  if (argc == 1) args.insert(args.end(), {repetitions, interleaving, aggregates});
  int arg_count = static_cast<int>(args.size());
  benchmark::Initialize(&arg_count, args.data());
  if (benchmark::ReportUnrecognizedArguments(arg_count, args.data())) return 1;

  std::map<std::string, heap::figures> heap_of;
  std::map<std::string, std::int64_t> values_of;
  for (const text_case& text : texts()) {
    const std::int64_t values = count_values(json::json_parse(text.text));
    values_of[text.name] = values;
    for (const reader_case& reader : kReaders) {
      // A first parse outside the count, so a reader's own state (its
      // grammar, its buffers) is built and only the tree is counted.
      reader.read(text.text, kNothing);
      const heap::figures figures = heap::measure([&](const std::function<void()>& hold) { reader.read(text.text, hold); });
      heap_of[benchmark_name(text, reader)] = figures;
      benchmark::RegisterBenchmark(benchmark_name(text, reader).c_str(), parse, reader.read, &text.text, figures, values)
          ->Unit(text.text.size() < 4096 ? benchmark::kMicrosecond : benchmark::kMillisecond);
    }
  }

  summary_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-14s %-11s %12s %9s %12s %9s %9s %10s %11s\n", "text", "reader", "time_ns", "speed_x", "heap_B",
              "heap_x", "blocks", "B_per_val", "heap/text");
  for (const text_case& text : texts()) {
    const double jsoncpp_ns = reporter.time_of(benchmark_name(text, kReaders[1]));
    const heap::figures jsoncpp_heap = heap_of[benchmark_name(text, kReaders[1])];
    for (const reader_case& reader : kReaders) {
      const std::string name = benchmark_name(text, reader);
      const double ns = reporter.time_of(name);
      const heap::figures figures = heap_of[name];
      std::printf("%-14s %-11s %12.0f %9.2f %12lld %9.2f %9lld %10.1f %11.1f\n", text.name, reader.name, ns,
                  ns > 0 ? jsoncpp_ns / ns : 0.0, static_cast<long long>(figures.bytes),
                  static_cast<double>(figures.bytes) / static_cast<double>(jsoncpp_heap.bytes),
                  static_cast<long long>(figures.blocks),
                  static_cast<double>(figures.bytes) / static_cast<double>(values_of[text.name]),
                  static_cast<double>(figures.bytes) / static_cast<double>(text.text.size()));
    }
    std::printf("%-14s %zu bytes, %lld values\n", text.name, text.text.size(),
                static_cast<long long>(values_of[text.name]));
  }
  std::printf("speed_x: jsoncpp's median time / the reader's (above 1: faster than jsoncpp); heap_x: the reader's\n"
              "heap / jsoncpp's, the tree held; B_per_val: heap bytes per JSON value of the text.\n");
  print_bytes_per_kind();
  benchmark::Shutdown();
  return 0;
}
