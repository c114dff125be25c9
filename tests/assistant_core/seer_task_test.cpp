// The seer task: the caching proxy on a port of its own, served by the
// architect's real-time unit through the real cache chain, and stopped
// promptly.
#include "assistant_core/http_seer_task.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/system/system_error.hpp>
#include <filesystem>

#include "assistant_core/architect.h"
#include "bus/kestin/kestin_env.h"
#include "platform/text.h"
#include "tests/assistant_core/ostravel_test_kit.h"
#include "tests/support/build_tree_copy.h"
#include "tests/support/http_test_server.h"

namespace {

using namespace ostravel_test;
using test_support::http_reply;
namespace fs = std::filesystem;

std::string appdata(const std::string& below) { return test_support::tree() + "/brenmar_appdata" + below; }

// Asks the proxy for a page of `origin`. The request line carries the full URL, as a client sends
// it to a proxy, so the proxy learns from it which server to contact.
std::string get_through(unsigned short proxy_port, const test_support::http_test_server& origin,
                        const std::string& path) {
  return round_trip(proxy_port, "GET " + origin.url(path) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                    std::to_string(origin.port()) + "\r\nProxy-Connection: keep-alive\r\n\r\n");
}

bool ends_with(const std::string& text, const std::string& end) {
  // The size is compared first because the subtraction would wrap around for a text shorter than
  // `end`.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Files below `folder`, any depth.
int files_below(const std::string& folder) {
  int count = 0;
  std::error_code ignored;
  // A folder that does not exist yet counts as empty, so a test can poll before the cache has
  // written anything.
  if (!fs::is_directory(folder, ignored)) return 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
    if (entry.is_regular_file()) ++count;
  return count;
}

// Builds an architect with a seer task as its real-time work. Members are destroyed in reverse
// order, so the architect goes before the strategy it was given a pointer to.
struct seer_fixture : ::testing::Test {
  orvia::main_run_stg stg;
  std::unique_ptr<orvia::architect> arch;
  boost::shared_ptr<orvia::http_seer_task> seer;

  void start() {
    arch = std::make_unique<orvia::architect>(L"kestin", &stg);
    // Port "0" lets the system pick a free port, so test runs do not collide; the tests ask port()
    // for the real number.
    seer = boost::make_shared<orvia::http_seer_task>(orvia::kestin_env::ins()->get_kestin_conf(), "127.0.0.1", "0");
    // The task is queued before the workers exist and is picked up once start_work creates them.
    arch->accept_realtime_task(seer, orvia::task_def::realtime_run);
    arch->start_work();
  }
};

TEST_F(seer_fixture, serves_through_the_cache_chain_and_stop_work_returns_promptly) {
  IN_BUILD_TREE_WITH({});
  start();
  test_support::http_test_server origin;
  http_reply picture = http_reply::text(200, std::string(3000, 'p'));
  picture.headers = {{"Content-Type", "image/png"}};
  origin.route("/farm/crop.png", picture);

  const std::string first = get_through(seer->port(), origin, "/farm/crop.png?v=1");
  // rfind with position 0 looks at the start of the text alone, so this is a prefix test.
  EXPECT_EQ(first.rfind("HTTP/1.1 200", 0), 0u) << first;
  EXPECT_TRUE(ends_with(first, std::string(3000, 'p')));
  // The file layer keeps the picture under the seer's folder.
  const std::string cache_folder = appdata("/cache/seer");
  // Polled, so the test does not rely on the file being there the moment the reply is complete.
  ASSERT_TRUE(wait_until([&] { return files_below(cache_folder) > 0; })) << cache_folder;
  const std::string second = get_through(seer->port(), origin, "/farm/crop.png?v=1");
  EXPECT_TRUE(ends_with(second, std::string(3000, 'p'))) << second;
  // Two requests for the same URL but one hit at the origin: the second picture did not come from
  // there.
  EXPECT_EQ(origin.hits("/farm/crop.png"), 1u) << "the second answer came from the cache";

  // A client that stays connected does not hold the stop up.
  test_support::http_test_server slow;
  http_reply endless = http_reply::text(200, "x");
  endless.how = http_reply::delivery::endless;
  // The announced length is far beyond what is ever sent, so the proxy cannot take the reply for
  // finished.
  endless.announced_length = "100000000";
  slow.route("/big", endless);
  std::thread hanging([&] {
    // An exception that left the thread function would end the whole test program. How this
    // client's request ends does not matter here.
    try {
      get_through(seer->port(), slow, "/big");
    } catch (const std::exception&) {
    }
  });
  // The stop has to meet a transfer in progress, so the test waits until the origin has seen the
  // request.
  ASSERT_TRUE(wait_until([&] { return slow.hits("/big") == 1; }));
  const auto before = std::chrono::steady_clock::now();
  arch->stop_work();
  // The reply never ends: a stop that waited for it would never return.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
  hanging.join();
  // The port number can still be read after the stop, but connecting to it is refused, which
  // round_trip reports by throwing.
  EXPECT_THROW(round_trip(seer->port(), "GET / HTTP/1.1\r\n\r\n"), std::runtime_error) << "nobody listens";

  // The proxy's logs went to its own files beside the program logs.
  EXPECT_TRUE(file_exists(appdata("/logs/seer_main.log")));
  EXPECT_TRUE(file_exists(appdata("/logs/seer_fps.log")));
}

TEST_F(seer_fixture, stop_execute_false_leaves_the_proxy_running) {
  IN_BUILD_TREE_WITH({});
  start();
  test_support::http_test_server origin;
  origin.route("/a", http_reply::text(200, "alive"));
  // False means a stop that is not for good. The call reports success, and the next request has to
  // be served as before.
  EXPECT_TRUE(seer->stop_execute(false));
  const std::string reply = get_through(seer->port(), origin, "/a");
  EXPECT_TRUE(ends_with(reply, "alive")) << reply;
  arch->stop_work();
}

TEST(seer_task, cache_folder_is_the_conf_cache_folder_and_seer_joined_as_they_stand) {
  IN_BUILD_TREE_WITH({});
  orvia::kestin_conf conf;
  conf.appdata_home = platform::utf8_to_wide(test_support::tree() + "/home");
  // No architect is built in this test, so it makes the logs folder itself.
  fs::create_directories(test_support::tree() + "/home/logs");
  orvia::http_seer_task seer(&conf, "127.0.0.1", "0");
  // The parts are joined as plain text, with the slashes before and after "seer" kept.
  EXPECT_EQ(seer.cache_dir(), conf.cache_path() + L"/seer/");
  // Port "0" was asked for, yet port() gives the number really bound. The task was never executed,
  // so the binding happens in the constructor.
  EXPECT_NE(seer.port(), 0);
  EXPECT_TRUE(file_exists(test_support::tree() + "/home/logs/seer_data.log"));
}

TEST(seer_task, a_port_in_use_makes_the_constructor_throw) {
  IN_BUILD_TREE_WITH({});
  orvia::kestin_conf conf;
  conf.appdata_home = platform::utf8_to_wide(test_support::tree() + "/home");
  orvia::http_seer_task first(&conf, "127.0.0.1", "0");
  // `first` is still alive and holds its port, so a second task that asks for the same number
  // cannot bind it.
  EXPECT_THROW(orvia::http_seer_task(&conf, "127.0.0.1", std::to_string(first.port())), boost::system::system_error);
}

}  // namespace
