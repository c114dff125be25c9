// Notices added per second through the notice store, beside a plain loop of
// one prepared insert with the raw SQLite API, on the same database file in
// one run. Both commit each row on its own, as the store does.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <memory>
#include <string>

#include "bus/base64.h"
#include "bus/brenmar/notice_store_svc.h"
#include "platform/text.h"

namespace {

const std::wstring kTitle = L"\u65b0\u7248\u672c\u63d0\u9192";
const std::wstring kContent = L"\u8bf7\u5347\u7ea7\u5230\u6700\u65b0\u7248\u672c\uff0c\u65b0\u529f\u80fd\u5df2\u7ecf\u4e0a\u7ebf";

// One database file for the whole run, removed at exit.
const std::string& database_path() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/notice_bench.XXXXXX";
    return std::string(::mkdtemp(pattern));
  }();
  static const std::string path = folder + "/notice_msg.db";
  static const struct cleanup {
    ~cleanup() { boost::filesystem::remove_all(folder); }
  } remove_at_exit;
  return path;
}

void BM_notice_store_add(benchmark::State& state) {
  orvia::notice_store_svc store(database_path(), nullptr);
  orvia::notice_msg notice(L"brenmar", 1, kTitle, kContent, L"");
  for (auto _ : state) benchmark::DoNotOptimize(store.add(&notice));
  state.SetItemsProcessed(state.iterations());
}

void BM_raw_prepared_insert(benchmark::State& state) {
  { orvia::notice_store_svc create_table(database_path(), nullptr); }
  sqlite3* db = nullptr;
  sqlite3_open_v2(database_path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "insert into notice_msg(`from`, level, title, content, occur_time) values(?, ?, ?, ?, ?);",
                     -1, &insert, nullptr);
  // The same stored texts the store writes, encoded once.
  const std::string title = orvia::base64_encode(platform::wide_to_utf8(kTitle));
  const std::string content = orvia::base64_encode(platform::wide_to_utf8(kContent));
  for (auto _ : state) {
    sqlite3_bind_text(insert, 1, "brenmar", -1, SQLITE_STATIC);
    sqlite3_bind_int(insert, 2, 1);
    sqlite3_bind_text(insert, 3, title.c_str(), static_cast<int>(title.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, content.c_str(), static_cast<int>(content.size()), SQLITE_STATIC);
    sqlite3_bind_int64(insert, 5, 1700000000);
    if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
    sqlite3_reset(insert);
  }
  state.SetItemsProcessed(state.iterations());
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

BENCHMARK(BM_notice_store_add)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_raw_prepared_insert)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
