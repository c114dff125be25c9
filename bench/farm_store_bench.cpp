// The farm store against the sqlite3 command-line shell running the same SQL
// on a database file of its own, in one run:
//   - 10k friend_info::save (an update finding no row, then an insert: 2
//     statements a row),
//     each row committed on its own as the farm rules save them, and all
//     rows in one transaction, the batching a rule could do for its list;
//   - the will-ripe query on a 10k-plot table (200 friends, 50 plots each);
//   - the friend-list rule on the 300-friend reply of bench/proxy_bench.sh
//     (parse, then 300 updates in one transaction), over a store that holds
//     those friends already as after the first list: the work of the
//     capture's rules thread per list, so lists a second it can keep up with.
// The shell's figures include starting the shell; sqlite3_shell_start is
// that cost alone (one "SELECT 1").
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <fstream>
#include <mutex>
#include <string>

#include <boost/make_shared.hpp>

#include "browser/farm_query.h"
#include "browser/farm_rules.h"
#include "browser/farm_store.h"
#include "platform/process.h"

namespace {

constexpr int kRows = 10000;
constexpr std::int64_t kNow = 1300000000;

const std::string& bench_folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/farm_store_bench.XXXXXX";
    return std::string(::mkdtemp(pattern));
  }();
  static const struct cleanup {
    ~cleanup() { boost::filesystem::remove_all(folder); }
  } remove_at_exit;
  return folder;
}

std::string fresh_database(const std::string& name) {
  const std::string path = bench_folder() + "/" + name;
  boost::filesystem::remove(path);
  return path;
}

orvia::friend_info friend_row(int n) {
  orvia::friend_info row;
  row.uid = 100000 + n;
  row.platform = n % 2;
  row.qq = L"q" + std::to_wstring(n);
  row.name = L"friend " + std::to_wstring(n);
  row.headpic = L"http://head/" + std::to_wstring(n);
  row.exp = n;
  return row;
}

void save_friends(bool one_transaction) {
  if (one_transaction) {
    std::lock_guard<std::mutex> hold(orvia::farm_store_mutex());
    orvia::farm_db().exec_dml("BEGIN");
  }
  for (int n = 0; n < kRows; ++n) friend_row(n).save();
  if (one_transaction) {
    std::lock_guard<std::mutex> hold(orvia::farm_store_mutex());
    orvia::farm_db().exec_dml("COMMIT");
  }
}

// The same statements with the values written into the SQL, as the shell
// takes them.
std::string friends_script(bool one_transaction) {
  std::string sql =
      "CREATE TABLE friend_info (createtime timestamp, qq varchar(20), uid int, platform int, "
      "name varchar(50), headpic varchar(50), yellowlevel int, yellowstatus int, exp int, money int, "
      "have_pasture int);\n";
  if (one_transaction) sql += "BEGIN;\n";
  for (int n = 0; n < kRows; ++n) {
    const std::string uid = std::to_string(100000 + n);
    const std::string platform = std::to_string(n % 2);
    sql += "UPDATE friend_info SET name = 'ZnJpZW5k', headpic = 'http://head/" + std::to_string(n) +
           "', yellowlevel = 0, yellowstatus = 0, exp = " + std::to_string(n) +
           ", money = 0, have_pasture = 0 WHERE uid = " + uid + " AND platform = " + platform + ";\n";
    sql +=
        "INSERT INTO friend_info (createtime, qq, uid, platform, name, headpic, yellowlevel, yellowstatus, exp, "
        "money, have_pasture) VALUES (" +
        std::to_string(kNow) + ", 'q" + std::to_string(n) + "', " + uid + ", " + platform +
        ", 'ZnJpZW5k', 'http://head/" + std::to_string(n) + "', 0, 0, " + std::to_string(n) + ", 0, 0);\n";
  }
  if (one_transaction) sql += "COMMIT;\n";
  return sql;
}

void run_shell(benchmark::State& state, const std::string& database, const std::string& script_path) {
  std::string out;
  const auto result = platform::run_and_wait("sqlite3", {database, ".read " + script_path}, &out);
  if (!result.failure_text("sqlite3").empty()) state.SkipWithError(result.failure_text("sqlite3").c_str());
}

std::string write_script(const std::string& name, const std::string& sql) {
  const std::string path = bench_folder() + "/" + name;
  std::ofstream(path, std::ios::binary) << sql;
  return path;
}

void BM_friend_save(benchmark::State& state) {
  const bool one_transaction = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    orvia::open_farm_db(fresh_database("farm.db"));
    state.ResumeTiming();
    save_friends(one_transaction);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.SetLabel(one_transaction ? "one transaction" : "autocommit");
}
BENCHMARK(BM_friend_save)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_sqlite3_shell_friend_save(benchmark::State& state) {
  const bool one_transaction = state.range(0) != 0;
  const std::string script = write_script("friends.sql", friends_script(one_transaction));
  for (auto _ : state) {
    state.PauseTiming();
    const std::string database = fresh_database("shell.db");
    state.ResumeTiming();
    run_shell(state, database, script);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.SetLabel(one_transaction ? "one transaction" : "autocommit");
}
BENCHMARK(BM_sqlite3_shell_friend_save)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// 200 friends of platform 1 with 50 planted plots each, ripening over the
// next hours, in both databases.
void fill_plots() {
  std::lock_guard<std::mutex> hold(orvia::farm_store_mutex());
  orvia::farm_db().exec_dml("BEGIN");
  for (int f = 0; f < 200; ++f) {
    CppSQLite3Statement insert = orvia::farm_db().compile_statement(
        "INSERT INTO friend_info (createtime, qq, uid, platform) VALUES (0, ?, ?, 1)");
    insert.bind(1, "q" + std::to_string(f));
    insert.bind(2, f);
    insert.exec_dml();
    for (int p = 0; p < 50; ++p) {
      CppSQLite3Statement plot = orvia::farm_db().compile_statement(
          "INSERT INTO farmland_info (createtime, qq, uid, farmlandindex, cropid, plant_time, ripe_time) "
          "VALUES (0, ?, ?, ?, ?, ?, ?)");
      plot.bind(1, "q" + std::to_string(f));
      plot.bind(2, f);
      plot.bind(3, p);
      plot.bind(4, 1 + p % 7);
      plot.bind(5, kNow - 3600);
      plot.bind(6, static_cast<std::int64_t>(kNow + 60 + (f * 50 + p) * 7 % 36000));
      plot.exec_dml();
    }
  }
  orvia::farm_db().exec_dml("COMMIT");
}

const std::string& plots_database() {
  static const std::string path = [] {
    const std::string database = fresh_database("plots.db");
    orvia::open_farm_db(database);
    fill_plots();
    return database;
  }();
  return path;
}

void BM_will_ripe_query(benchmark::State& state) {
  orvia::open_farm_db(plots_database());
  for (auto _ : state) benchmark::DoNotOptimize(orvia::farm_query::ins().query_will_ripe(L"qzone", kNow));
}
BENCHMARK(BM_will_ripe_query)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_sqlite3_shell_will_ripe(benchmark::State& state) {
  const std::string database = plots_database();
  std::string sql = orvia::farm_query::will_ripe_sql();
  for (std::string::size_type at; (at = sql.find("?1")) != std::string::npos;) sql.replace(at, 2, std::to_string(kNow));
  for (std::string::size_type at; (at = sql.find("?2")) != std::string::npos;) sql.replace(at, 2, "1");
  const std::string script = write_script("will_ripe.sql", sql + ";\n");
  for (auto _ : state) run_shell(state, database, script);
}
BENCHMARK(BM_sqlite3_shell_will_ripe)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_sqlite3_shell_start(benchmark::State& state) {
  const std::string script = write_script("select1.sql", "SELECT 1;\n");
  const std::string database = fresh_database("empty.db");
  for (auto _ : state) run_shell(state, database, script);
}
BENCHMARK(BM_sqlite3_shell_start)->UseRealTime()->Unit(benchmark::kMillisecond);

// The reply of the proxy bench's game origin: 300 friends, about 31 KB.
std::string friend_list_reply() {
  std::string text = "[";
  for (int i = 0; i < 300; ++i) {
    text += std::string(i > 0 ? "," : "") + "{\"uId\":" + std::to_string(500000 + i) +
            ",\"uin\":" + std::to_string(3000000000LL + i) + ",\"userName\":\"\xE5\x8F\x8B" + std::to_string(i) +
            "\",\"yellowlevel\":" + std::to_string(i % 8) + ",\"money\":" + std::to_string(100 + i) +
            ",\"exp\":" + std::to_string(i) + ",\"pf\":" + std::to_string(i % 2) +
            (i % 2 ? ",\"yellowstatus\":1}" : "}");
  }
  return text + "]";
}

void BM_friend_list_rule(benchmark::State& state) {
  ::setenv("VELMORA_SETTING_QZONE_GAME_HOST", "127.0.0.2", 1);
  auto requ = boost::make_shared<http::request>();
  requ->method = "POST";
  requ->uri = "http://127.0.0.2/cgi-bin/cgi_farm_getFriendList?mod=friend";
  auto resp = boost::make_shared<http::response>();
  resp->body = boost::make_shared<http::fix_buf_t>();
  const std::string reply = friend_list_reply();
  resp->body->put(reply.begin(), reply.end());
  orvia::open_farm_db(fresh_database("lists.db"));
  orvia::friendlist_rule rule;
  rule.handle(requ, resp);  // the friends are in the store from here on
  for (auto _ : state) rule.handle(requ, resp);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("items: lists");
}
BENCHMARK(BM_friend_list_rule)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
