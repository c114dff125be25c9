// json_parse beside jsoncpp's reader on the same texts: a cloud cube
// catalogue reply of about 1 MB and a small main.json. Bytes per second are
// reported for each, so the two readers compare directly in one run.
#include <benchmark/benchmark.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "bus/json/json_parse.h"

namespace {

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

const std::string kMainJson =
    "{  \"auto_hide\" : 0, \"auto_login\" : 1, \"auto_start\" : 1, \"pos_x\" : 120, \"pos_y\" : 340, "
    "\"remind_typ\" : 0, \"if_remind\" : 1, \"if_sound\" : 0, \"appdata_home\" : \"C:\\\\ProgramData\\\\Velmora\" , "
    "\"sound_name\" : \"ding.wav\" , \"brenmar_home\" : \"C:\\\\Program Files\\\\Velmora\"  }";

const std::string& catalogue() {
  static const std::string text = catalogue_reply(1 << 20);
  return text;
}

void ours(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    json::value root = json::json_parse(text);
    if (root->empty()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void jsoncpp(benchmark::State& state, const std::string& text) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  for (auto _ : state) {
    Json::Value root;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void json_parse_catalogue(benchmark::State& state) { ours(state, catalogue()); }
void jsoncpp_catalogue(benchmark::State& state) { jsoncpp(state, catalogue()); }
void json_parse_main_json(benchmark::State& state) { ours(state, kMainJson); }
void jsoncpp_main_json(benchmark::State& state) { jsoncpp(state, kMainJson); }

BENCHMARK(json_parse_catalogue)->Unit(benchmark::kMillisecond);
BENCHMARK(jsoncpp_catalogue)->Unit(benchmark::kMillisecond);
BENCHMARK(json_parse_main_json)->Unit(benchmark::kMicrosecond);
BENCHMARK(jsoncpp_main_json)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
