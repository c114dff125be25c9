// The platform's architect on a private data home, against a local cloud
// server: what it publishes and sets up at construction, the ping at start,
// its units, refusals, the hub signals it listens to, and its end. Every case
// runs in a process of its own (the logs, the hub and the environment are
// process-wide).
#include "core/architect/architect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/any.hpp>
#include <boost/make_shared.hpp>
#include <boost/signals2/connection.hpp>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <type_traits>

#include "bus/brenmar/brenmar_env.h"
#include "bus/brenmar/neo.h"
#include "cloud/cloud_services.h"
#include "common/orvia_err.h"
#include "core/cube/cube_svc_agent.h"
#include "core/host/morpheus.h"
#include "platform/context/context.h"
#include "platform/paths.h"
#include "tests/cloud/cloud_test_env.h"
#include "tests/core/task/task_test_kit.h"
#include "tests/support/hang_guard.h"

namespace {

using task_test::journal;
using task_test::noting;

// The architect owns its implementation: a copy would free it twice.
static_assert(!std::is_copy_constructible<orvia::architect>::value, "architect_is_not_copyable");
static_assert(!std::is_copy_assignable<orvia::architect>::value, "architect_is_not_copy_assignable");

// The journal and the local cloud are members of the fixture, while each case's architect is a
// local of its test body. The architect is therefore destroyed first, and its threads can use the
// server and the journal until then.
struct architect_env : ::testing::Test {
  cloud_test::cloud_env cloud;
  std::shared_ptr<journal> runs = std::make_shared<journal>();

  void SetUp() override { cloud.server.route("/live.html", test_support::http_reply::text(200, "gg")); }

  // Puts the cube `key` at `version` into the user's list of the environment.
  static void list_cube(const std::wstring& key, const std::wstring& version) {
    orvia::brenmar_env* env = orvia::brenmar_env::ins();
    // Held until the function returns, so the entry goes in under the record lock while other
    // threads may read the list. Both callers construct the architect first, because its
    // constructor starts the environment. An entry already under the key is replaced.
    auto records = env->lock_records();
    auto entry = boost::make_shared<orvia::cube_conf>();
    entry->key = key;
    entry->version = version;
    env->get_my_cubes()->cubes[entry->key] = entry;
  }

  static std::string data_home() { return platform::native_path(platform::common_appdata_folder() + L"/velmora"); }
  static std::string main_log() { return test_support::read_file(data_home() + "/logs/velmora_brenmar_main.log"); }

  // Waits until `done` holds, for at most 20 s.
  template <class Done>
  static bool eventually(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the deadline, so one that already holds returns without a
    // sleep. It runs on the calling thread and may change locals of the caller. The 20 s are
    // checked only between calls, so a condition that blocks is not cut short.
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
};

TEST_F(architect_env, construction_publishes_the_three_services_with_their_exact_types_and_sets_up_the_logs) {
  // Declared before the architect, which gets only its address: locals are destroyed in reverse
  // order, so the strategy stays valid until the architect is gone.
  orvia::test_run_stg stg;
  orvia::architect arch(L"velmora_brenmar", &stg);

  // any_cast by value succeeds only for the exact stored type. A service published as a pointer to
  // its implementation class would throw here, although that class derives from the interface.
  EXPECT_NO_THROW(boost::any_cast<orvia::nimbra::stat_svc*>(orvia::context::get(L"stat_svc")));
  EXPECT_NO_THROW(boost::any_cast<orvia::nimbra::user_svc*>(orvia::context::get(L"user_svc")));
  auto* catalogue = boost::any_cast<orvia::nimbra::cube_svc*>(orvia::context::get(L"cube_svc"));
  // The stored type is the interface pointer, so which class stands behind it has to be asked with
  // dynamic_cast.
  EXPECT_NE(dynamic_cast<orvia::cube_svc_agent*>(catalogue), nullptr) << "the cube service agent";
  EXPECT_NE(arch.get_morpheus(), nullptr);

  for (const char* file : {"velmora_brenmar_main.log", "velmora_brenmar_rt.log", "velmora_brenmar_auto.log"})
    EXPECT_TRUE(std::filesystem::exists(data_home() + "/logs/" + file)) << file;
  EXPECT_TRUE(cloud.server.requests().empty()) << "the ping waits for start_work";
}

TEST_F(architect_env,
       start_work_pings_the_stat_server_once_with_the_host_version_and_test_strategy_runs_nothing_periodic) {
  orvia::test_run_stg stg;
  orvia::architect arch(L"velmora_brenmar", &stg);
  arch.start_work();
  // The request may reach the server after start_work has returned, so the case waits for it
  // before stopping.
  ASSERT_TRUE(eventually([&] { return cloud.server.hits("/live.html") == 1; }));
  arch.stop_work();

  const auto requests = cloud.server.requests();
  // Counts requests to every path, so a second ping or any other call fails the case. The
  // assertion also guards the index 0 below.
  ASSERT_EQ(requests.size(), 1u);
  std::string version = platform::wide_to_utf8(orvia::brenmar_env::ins()->get_main_version());
  // Each pass escapes the first dot left, so 1.2.3 becomes 1%2E2%2E3. The replacement holds no
  // dot, so the loop ends.
  for (std::size_t dot; (dot = version.find('.')) != std::string::npos;) version.replace(dot, 1, "%2E");
  EXPECT_EQ(requests[0].request_line, "GET /live.html?version=" + version + " HTTP/1.1");
  EXPECT_EQ(arch.periodic_unit_count(), 0u);
}

TEST_F(architect_env, main_strategy_makes_three_periodic_units_and_stop_work_wakes_them_promptly) {
  orvia::main_run_stg stg;
  orvia::architect arch(L"velmora_brenmar", &stg);
  arch.start_work();
  EXPECT_EQ(arch.periodic_unit_count(), 3u);
  // The memory control runs at once, then sleeps 5 s; the two upgrade
  // units sleep for their first delays (60 s and 120 s).
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto before = std::chrono::steady_clock::now();
  arch.stop_work();
  // The limit of 30 s lies below the shorter first delay of 60 s, so a stop that waited for an
  // upgrade unit to sleep out its delay would fail.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
}

TEST_F(architect_env, realtime_task_of_run_kind_0_is_refused_with_the_designed_line_and_never_runs) {
  orvia::test_run_stg stg;
  orvia::architect arch(L"velmora_brenmar", &stg);
  arch.start_work();
  // The handle is kept so that the task's state can be read after the stop.
  auto refused = noting(runs, "refused");
  arch.accept_realtime_task(refused, orvia::task_def::task_run_t(0));
  arch.accept_realtime_task(noting(runs, "accepted"), orvia::task_def::realtime_run);
  // The refused task was handed in first. Once the later one has run, the first has had its chance
  // to run too, and its count of 0 means something.
  runs->wait_for("accepted");
  arch.stop_work();

  EXPECT_EQ(runs->count("refused"), 0u);
  // Still in its first state: the refusal did not start the task or mark it in some other way.
  EXPECT_EQ(refused->run_state(), orvia::task::state_new);
  EXPECT_NE(main_log().find("[err: orvia::architect_impl::accept_task] : auto task, but not accept\n"),
            std::string::npos)
      << main_log();
}

TEST_F(architect_env, hub_signals_20_and_21_hand_tasks_over_like_the_facade) {
  orvia::test_run_stg stg;
  orvia::architect arch(L"velmora_brenmar", &stg);
  arch.start_work();
  orvia::neo* hub = orvia::neo::ins();

  // The arguments are the period, the task and the first delay. The unit count is read right after
  // the signal, which works because the hub calls its listeners on the firing thread before
  // returning.
  hub->accept_auto_task(30, noting(runs, "by signal"), 10);
  EXPECT_EQ(arch.periodic_unit_count(), 1u);
  arch.accept_auto_task(30, noting(runs, "by facade"), 10);
  EXPECT_EQ(arch.periodic_unit_count(), 1u) << "the same period, the same unit";
  // The period alone picks the unit: the two tasks of period 30 share one, and 31 opens a second.
  arch.accept_auto_task(31, noting(runs, "other period"), 10);
  EXPECT_EQ(arch.periodic_unit_count(), 2u);

  hub->accept_realtime_task(noting(runs, "realtime by signal"), orvia::task_def::realtime_run);
  runs->wait_for("realtime by signal");
  // After the first delay of 10 s the signal's task runs on its unit.
  runs->wait_for("by signal");
  arch.stop_work();
}

TEST_F(architect_env, login_signal_restarts_the_environment_for_the_user) {
  orvia::test_run_stg stg;
  orvia::architect arch(L"velmora_brenmar", &stg);
  std::atomic<int> restarts{0};
  // The hub outlives this case's locals and the listener refers to the counter. The scoped
  // connection is declared after the counter, so it disconnects before the counter is destroyed.
  boost::signals2::scoped_connection counting = orvia::neo::ins()->env_restarted.connect([&restarts] { ++restarts; });
  orvia::user_profile profile;
  profile.id = 42;
  profile.username = L"u42";
  // No start_work comes before this, so the login listener must be connected by the constructor.
  // The profile is a local passed by address, and both checks below rely on the signal being
  // handled before it returns.
  orvia::neo::ins()->login_ok(&profile);
  EXPECT_EQ(restarts.load(), 1);
  EXPECT_EQ(orvia::brenmar_env::ins()->user_profile_copy().id, 42);
}

TEST_F(architect_env, hub_signals_after_destruction_reach_nothing) {
  std::atomic<int> restarts{0};
  boost::signals2::scoped_connection counting = orvia::neo::ins()->env_restarted.connect([&restarts] { ++restarts; });
  {
    // The inner block ends the architect's life before the signals below are fired, while the
    // counting connection made outside it stays.
    orvia::test_run_stg stg;
    orvia::architect arch(L"velmora_brenmar", &stg);
    arch.start_work();
  }
  orvia::neo* hub = orvia::neo::ins();
  orvia::user_profile profile;
  profile.id = 43;
  hub->login_ok(&profile);
  hub->stop_request();
  auto late = noting(runs, "late");
  hub->accept_realtime_task(late, orvia::task_def::realtime_run);
  // With a first delay of 0, a periodic unit that had outlived the architect would run this task
  // at once, within the wait below.
  hub->accept_auto_task(1, noting(runs, "late periodic"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(restarts.load(), 0);
  EXPECT_TRUE(runs->entries().empty());
  // The local handle must be the only owner. A queue that still held the task would raise the
  // count even if it never ran it.
  EXPECT_EQ(late.use_count(), 1) << "nobody kept the task";
}

TEST_F(architect_env, destruction_unpublishes_its_services_and_leaves_replaced_keys) {
  // A null pointer of the published type is enough as the replacement, since only the presence of
  // the key is checked and a key holding null still counts as present.
  orvia::nimbra::user_svc* other_user_svc = nullptr;
  {
    orvia::test_run_stg stg;
    orvia::architect arch(L"velmora_brenmar", &stg);
    // Another writer replaced "user_svc" meanwhile; that one is not ours to take.
    orvia::context::set(L"user_svc", other_user_svc);
  }
  EXPECT_FALSE(orvia::context::has(L"stat_svc"));
  EXPECT_FALSE(orvia::context::has(L"cube_svc"));
  EXPECT_TRUE(orvia::context::has(L"user_svc"));
  // Asking for the withdrawn service ends in bad_any_cast, so a caller does not go on with a
  // dangling pointer.
  EXPECT_THROW(boost::any_cast<orvia::nimbra::cube_svc*>(orvia::context::get(L"cube_svc")), boost::bad_any_cast);
}

TEST_F(architect_env, null_strategy_is_refused_with_logic_err_before_anything_starts) {
  // The null check has to come before the logs are set up and the services are published, as the
  // two checks below show.
  EXPECT_THROW(orvia::architect(L"velmora_brenmar", nullptr), orvia::logic_err);
  EXPECT_FALSE(orvia::context::has(L"stat_svc"));
  EXPECT_FALSE(std::filesystem::exists(data_home() + "/logs"));
}

TEST_F(architect_env, environment_start_failure_leaves_the_constructor_with_nothing_published_or_connected) {
  std::filesystem::create_directories(data_home() + "/conf");
  // The array and the object are never closed, so the JSON cannot be parsed. The temporary stream
  // is closed at the end of the statement, so the text is on disk before the constructor reads it.
  std::ofstream(data_home() + "/conf/current_user.json") << "{\"id\": [";
  std::atomic<int> restarts{0};
  boost::signals2::scoped_connection counting = orvia::neo::ins()->env_restarted.connect([&restarts] { ++restarts; });
  orvia::test_run_stg stg;
  // C++ runs no destructor for an object whose constructor threw. Whatever was published or
  // connected before the failure must be undone on the way out of the constructor, which the rest
  // of the case checks.
  EXPECT_THROW(orvia::architect(L"velmora_brenmar", &stg), orvia::conf_err);
  EXPECT_FALSE(orvia::context::has(L"stat_svc"));
  EXPECT_FALSE(orvia::context::has(L"cube_svc"));
  EXPECT_FALSE(orvia::context::has(L"user_svc"));
  orvia::user_profile profile;
  profile.id = 44;
  orvia::neo::ins()->login_ok(&profile);
  EXPECT_EQ(restarts.load(), 0);
}

TEST_F(architect_env, stop_request_fired_on_a_task_thread_does_not_join_that_thread) {
  orvia::test_run_stg stg;
  orvia::architect arch(L"velmora_brenmar", &stg);
  arch.start_work();
  // The first delay of 0 makes the task run at once and the period of 600 s keeps a second run out
  // of the case, so the count of 1 at the end is exact.
  arch.accept_auto_task(600, noting(runs, "periodic"), 0);
  runs->wait_for("periodic");
  arch.accept_realtime_task(noting(runs, "stopper",
                                   [this] {
                                     // This runs on the architect's own real-time thread. A stop
                                     // that joined its units here would wait for the thread it
                                     // runs on, and the note below would never be written.
                                     orvia::neo::ins()->stop_request();
                                     runs->note("stop returned");
                                   }),
                            orvia::task_def::realtime_run);
  runs->wait_for("stop returned");
  // The stop reached every unit: later tasks stay queued.
  arch.accept_realtime_task(noting(runs, "after the stop"), orvia::task_def::realtime_run);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Called from the test's thread after the signal has already stopped the units, so stopping a
  // second time must work.
  arch.stop_work();
  EXPECT_EQ(runs->count("after the stop"), 0u);
  EXPECT_EQ(runs->count("periodic"), 1u);
}

TEST_F(architect_env, cloud_cube_list_read_by_the_host_while_the_upgrade_task_fills_it) {
  cloud.server.route("/svc.php",
                     test_support::http_reply::text(
                         200, R"({"result":"true","data":[{"id":3,"key":"Alpha","name":"NAlpha","version":"1.0",)"
                              R"("pkg_url":"","icon_url":"","lifestatus":"normal","upgradeforced":0}]})"));
  orvia::main_run_schedule schedule;
  // Replaces the cube upgrade's default timing. The default first delays are 60 s and more, while
  // the polling below gives up after 20 s.
  schedule.cube_upgrade = {1, 0};
  orvia::main_run_stg stg(schedule);
  orvia::architect arch(L"velmora_brenmar", &stg);
  list_cube(L"Alpha", L"1.0");
  arch.start_work();
  // The host reads on its thread while the periodic unit replaces the list.
  std::size_t seen = 0;
  EXPECT_TRUE(eventually([&] {
    // Each read adds one for each matching entry, and an empty pointer adds nothing. With one cube
    // in the catalogue, reaching 3 takes at least three separate reads that saw Alpha.
    for (const auto& item : arch.cloud_cubes()) seen += item && item->key == L"Alpha";
    return seen >= 3;
  }));
  arch.stop_work();
  // With the units stopped, the last list stays readable and no longer changes. The assertion
  // guards the index below.
  ASSERT_EQ(arch.cloud_cubes().size(), 1u);
  EXPECT_EQ(arch.cloud_cubes()[0]->install_state, 0) << "installed, no newer version";
}

// A catalogue that holds its answer until it is released (or for 15 s, less
// than the catalogue's time-out), and tells when it was asked.
struct stalled_catalogue {
  std::mutex mutex;  // guards asked and released
  std::condition_variable changed;
  bool asked = false;
  bool released = false;

  test_support::http_reply answer() {
    std::unique_lock<std::mutex> lock(mutex);
    asked = true;
    // One condition variable serves both directions, so all waiters are woken and each checks its
    // own flag.
    changed.notify_all();
    // Waiting gives up the mutex, which lets wait_until_asked and release take it meanwhile. The
    // flag stays set after the release, so later questions are answered without delay.
    changed.wait_for(lock, std::chrono::seconds(15), [this] { return released; });
    return test_support::http_reply::text(200, R"({"result":"false","data":"no cube"})");
  }
  bool wait_until_asked() {
    std::unique_lock<std::mutex> lock(mutex);
    // The flag is looked at before sleeping, so a question that came earlier is not missed. The
    // result is false if 20 s pass without one.
    return changed.wait_for(lock, std::chrono::seconds(20), [this] { return asked; });
  }
  void release() {
    std::lock_guard<std::mutex> guard(mutex);
    released = true;
    changed.notify_all();
  }
};

// While loading the cubes waits for the catalogue, another thread (a login,
// the upgrade comparison, a cube reading its context) reads the records.
TEST_F(architect_env, records_are_readable_while_load_all_cubes_waits_for_the_catalogue) {
  auto catalogue = std::make_shared<stalled_catalogue>();
  // The route shares ownership of the catalogue, because the server belongs to the fixture and
  // outlives the locals of this case.
  cloud.server.route("/svc.php", [catalogue](const test_support::http_request_record&) { return catalogue->answer(); });
  orvia::test_run_stg stg;
  orvia::architect arch(L"velmora_brenmar", &stg);
  orvia::brenmar_env* env = orvia::brenmar_env::ins();
  list_cube(L"Slow", L"1.0");
  std::thread loader([&arch] { arch.get_morpheus()->load_all_cubes(); });
  const bool asked = catalogue->wait_until_asked();
  // A plain expectation, not an assertion: returning here would destroy a thread that is still
  // joinable, which terminates the process.
  EXPECT_TRUE(asked) << "the catalogue was asked for the listed cube";
  if (asked) {
    // The catalogue stalls for up to 15 s. If loading held the record lock during its request,
    // this read would be stuck for longer than the 8 s allowed.
    test_support::must_finish_within(std::chrono::seconds(8), "a record read while the catalogue stalls",
                                     [env] { EXPECT_EQ(env->my_cubes_copy().cubes.size(), 1u); });
  }
  // Must come before the join, which would otherwise sit out the rest of the 15 s stall.
  catalogue->release();
  loader.join();
  EXPECT_TRUE(arch.get_morpheus()->get_cubes()->get_cube_ins(L"Slow") == nullptr) << "not in the catalogue";
}

}  // namespace
