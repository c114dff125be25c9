// respons_msg of the hosting facade over ten loaded cubes, against a plain
// map from id to function that makes the same cube calls: the price of the
// signal table. The cubes are the recording test cube, copied ten times into
// a temporary data home; their call log is off.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <unordered_map>

#include "bus/brenmar/brenmar_env.h"
#include "cloud/cloud_services.h"
#include "common/brenmar_conf.h"
#include "core/host/cubes_nav.h"
#include "core/host/morpheus.h"
#include "platform/context/context.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

constexpr int kCubes = 10;

class memory_catalogue : public orvia::nimbra::cube_svc {
 public:
  int list_cubes(cube_type, orvia::cube_item::sptr_vector_t&, std::string&) override { return 0; }
  int set_cube(orvia::cube_item&, std::string, std::string&) override { return 0; }
  bool find(std::wstring& key, std::wstring& version, orvia::cube_item::sptr& out, std::string&) override {
    out = boost::make_shared<orvia::cube_item>();
    out->key = key;
    out->version = version;
    return true;
  }
};

// Ten cubes loaded through the facade, in a data home of their own.
struct loaded_cubes {
  std::string home;
  orvia::brenmar_conf conf;
  memory_catalogue catalogue;
  std::unique_ptr<orvia::morpheus> facade;

  loaded_cubes() {
    ::unsetenv("VELMORA_TEST_CUBE_LOG");
    char pattern[] = "/tmp/cube-host-bench-XXXXXX";
    home = ::mkdtemp(pattern);
    conf.appdata_home = platform::utf8_to_wide(home);
    conf.make_dirs();
    orvia::context::set(L"main_conf", &conf);
    orvia::context::set(L"cube_svc", static_cast<orvia::nimbra::cube_svc*>(&catalogue));
    auto* list = orvia::brenmar_env::ins()->get_my_cubes();
    for (int i = 0; i < kCubes; ++i) {
      const std::wstring key = L"c" + std::to_wstring(i);
      auto entry = boost::make_shared<orvia::cube_conf>();
      entry->key = key;
      entry->version = L"1.0";
      entry->pos_index = i;
      list->cubes[key] = entry;
      std::filesystem::copy_file(BENCH_CUBE_FILE, platform::native_path(conf.runtime_path()) + "/" +
                                                      platform::wide_to_utf8(platform::program_file_name(key + L"_1.0.dll")));
    }
    facade = std::make_unique<orvia::morpheus>(nullptr, nullptr);
    facade->load_all_cubes();
  }
  ~loaded_cubes() {
    facade->unload_all_cubes();
    facade.reset();
    std::filesystem::remove_all(home);
  }
  // The active id of the cube at place i.
  unsigned int active_id(int i) const {
    return static_cast<unsigned int>(orvia::cubes_nav::ins()->places()[i]->cube->ctrl().active_id);
  }
};

loaded_cubes& cubes() {
  static loaded_cubes loaded;
  return loaded;
}

void BM_respons_msg_bound(benchmark::State& state) {
  loaded_cubes& c = cubes();
  unsigned int ids[kCubes];
  for (int i = 0; i < kCubes; ++i) ids[i] = c.active_id(i);
  int next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(c.facade->respons_msg(ids[next]));
    next = (next + 1) % kCubes;
  }
}
BENCHMARK(BM_respons_msg_bound);

void BM_plain_map_bound(benchmark::State& state) {
  loaded_cubes& c = cubes();
  std::unordered_map<std::uint16_t, std::function<bool()>> table;
  unsigned int ids[kCubes];
  for (int i = 0; i < kCubes; ++i) {
    ids[i] = c.active_id(i);
    orvia::cube* hosted = orvia::cubes_nav::ins()->places()[i]->cube.get();
    table[static_cast<std::uint16_t>(ids[i] & 0xFFFF)] = [hosted] {
      return hosted->active(nullptr, orvia::ctrl_args::show_normal);
    };
  }
  int next = 0;
  for (auto _ : state) {
    auto found = table.find(static_cast<std::uint16_t>(ids[next] & 0xFFFF));
    benchmark::DoNotOptimize(found == table.end() ? true : found->second());
    next = (next + 1) % kCubes;
  }
}
BENCHMARK(BM_plain_map_bound);

// An id no cube holds: the facade's default route against a map miss.
void BM_respons_msg_unbound(benchmark::State& state) {
  loaded_cubes& c = cubes();
  for (auto _ : state) benchmark::DoNotOptimize(c.facade->respons_msg(30000));
}
BENCHMARK(BM_respons_msg_unbound);

void BM_plain_map_unbound(benchmark::State& state) {
  std::unordered_map<std::uint16_t, std::function<bool()>> table;
  for (int i = 0; i < kCubes * 3; ++i) table[static_cast<std::uint16_t>(10001 + i)] = [] { return true; };
  for (auto _ : state) {
    auto found = table.find(static_cast<std::uint16_t>(30000));
    benchmark::DoNotOptimize(found == table.end() ? true : found->second());
  }
}
BENCHMARK(BM_plain_map_unbound);

}  // namespace

BENCHMARK_MAIN();
