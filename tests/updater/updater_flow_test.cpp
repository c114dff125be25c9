// The updater end to end: the real program against local clouds, a host
// stand-in and a stand-in installer, its boxes answered with real clicks.
#include "tests/updater/updater_flow_env.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "platform/named_lock.h"
#include "platform/named_mapping.h"
#include "updater/update_flag.h"

namespace {

using namespace updater_test;

TEST_F(flow, version_table_decides_whether_to_ask) {
  struct version_case {
    const char* what;
    std::string host;  // "" for a host without a version block
    std::string cloud;
    bool asked;  // else "暂无升级"
    const char* logged;
  };
  const version_case cases[] = {
      {"older host: asked", "1.0.0.9", "1.0.0.10", true, "当前版本 : 1.0.0.9云端版本 : 1.0.0.10"},
      {"equal: nothing to do", "1.0.0.10", "1.0.0.10", false, "当前版本 : 1.0.0.10云端版本 : 1.0.0.10"},
      {"newer host: nothing to do", "1.0.0.11", "1.0.0.10", false, "当前版本 : 1.0.0.11云端版本 : 1.0.0.10"},
      {"unreadable host version: any listed version is newer", "", "1.0.0.10", true,
       "当前版本 : none云端版本 : 1.0.0.10"},
  };
  for (const version_case& c : cases) {
    host_version(c.host);
    {
      // The cloud's route handlers take this same mutex, so the block ends before the updater
      // starts and asks for the list.
      std::lock_guard<std::mutex> guard(cloud().mutex);
      // The older first entry would give a different answer in the first and last cases if it were
      // the one used.
      cloud().listed = {"0.9.0.1", c.cloud};  // the last entry counts
    }
    start_host();
    auto updater = start_updater();
    if (c.asked) {
      ASSERT_TRUE(answer_box(question(c.cloud), answer::no)) << c.what << updater_output();
    } else {
      ASSERT_TRUE(answer_box(L"暂无升级", answer::ok)) << c.what << updater_output();
    }
    EXPECT_EQ(updater->wait(60000), std::optional<int>(0)) << c.what;
    // The version pair differs from case to case, so a line left in the log by an earlier case
    // can't satisfy this check.
    EXPECT_NE(update_log().find(c.logged), std::string::npos) << c.what << update_log();
    EXPECT_NE(update_log().find(c.asked ? "选择取消下载,退出程序" : "暂无升级，退出程序"), std::string::npos)
        << c.what;
    EXPECT_TRUE(host_running()) << c.what;
    EXPECT_EQ(host_lines("closed"), 0) << c.what;
    EXPECT_EQ(cloud().hits_under("/vl/"), 0u) << c.what;
    TearDown();
  }
}

TEST_F(flow, ping_failure_shows_the_error_box_and_marks_the_platform_offline) {
  {
    std::lock_guard<std::mutex> guard(cloud().mutex);
    // The reply still has status 200, so it is the body that tells the updater the service is
    // down.
    cloud().ping_answer = "down for maintenance";
  }
  start_host();
  auto updater = start_updater();
  ASSERT_TRUE(answer_box(L"不能连接Velmora的服务,无法获取最新版本", answer::ok)) << updater_output();
  EXPECT_EQ(updater->wait(60000), std::optional<int>(0));
  EXPECT_NE(update_log().find("云端服务不可使用！"), std::string::npos) << update_log();
  // A failed ping ends the run before the version list is requested.
  EXPECT_EQ(cloud().server.hits("/svc.php"), 0u);
  EXPECT_EQ(host_lines("closed"), 0);
  EXPECT_TRUE(host_running());
}

TEST_F(flow, listing_failure_is_logged_and_ends_the_updater_in_order) {
  struct listing_case {
    const char* what;
    bool ok;
    std::string version;
    const char* logged;
  };
  // The second version begins like a valid one and goes on with path steps. As the version becomes
  // part of the installer's path, it has to be refused before any download, which the zero count
  // under /vl/ checks.
  const listing_case cases[] = {
      {"the cloud refuses the list", false, "1.0.0.10", "获取云端组件列表失败"},
      {"a version that is no dotted version", true, "1.0.0.10/../../../x", "云端版本格式错误"},
  };
  for (const listing_case& c : cases) {
    {
      std::lock_guard<std::mutex> guard(cloud().mutex);
      cloud().listing_ok = c.ok;
      cloud().listed = {c.version};
    }
    start_host();
    auto updater = start_updater();
    // Nobody answers a box in this test, so an updater that opened one would still be waiting when
    // the 20 seconds are over.
    EXPECT_EQ(updater->wait(20000), std::optional<int>(0)) << c.what;
    EXPECT_NE(update_log().find(c.logged), std::string::npos) << c.what << update_log();
    EXPECT_EQ(host_lines("closed"), 0) << c.what;
    EXPECT_EQ(cloud().hits_under("/vl/"), 0u) << c.what;
    EXPECT_TRUE(windows_titled(kBoxTitle).empty()) << c.what;
    TearDown();
  }
}

TEST_F(flow, mapping_and_answer_decide_the_update) {
  // `stale` is a mapping file without a holder, as a starter that has gone might leave it. Its
  // zero byte must not suppress the question, unlike the same byte in `held_0`.
  enum class flag { absent, held_1, held_0, stale };
  struct mapping_case {
    const char* what;
    flag mapping;
    std::optional<answer> reply;  // none: no question expected
    bool updates;
  };
  const mapping_case cases[] = {
      {"absent, yes", flag::absent, answer::yes, true},
      {"absent, no", flag::absent, answer::no, false},
      {"absent, close", flag::absent, answer::close, false},
      {"held 1, yes", flag::held_1, answer::yes, true},
      {"held 1, no", flag::held_1, answer::no, false},
      {"held 1, close", flag::held_1, answer::close, false},
      {"held 0: no question", flag::held_0, std::nullopt, true},
      {"stale 0, yes", flag::stale, answer::yes, true},
      {"stale 0, no", flag::stale, answer::no, false},
      {"stale 0, close", flag::stale, answer::close, false},
  };
  for (const mapping_case& c : cases) {
    std::unique_ptr<platform::named_mapping> held;
    const std::string file = platform::named_mapping::file_for(pallisk::kAskFlagMapping);
    if (c.mapping == flag::held_1) held = std::make_unique<platform::named_mapping>(pallisk::kAskFlagMapping, "\x01");
    // The length is spelled out because a string built from the literal "\0" would be empty. The
    // byte 1 above has no such trouble.
    if (c.mapping == flag::held_0) held = std::make_unique<platform::named_mapping>(pallisk::kAskFlagMapping, std::string(1, '\0'));
    // Writes the file directly, without a mapping object, so the byte is there but nobody holds
    // it.
    if (c.mapping == flag::stale) std::ofstream(file, std::ios::binary) << '\0';
    fs::remove(work.path() + "/installer-ran");
    start_host();
    // Read after the host is up and before the updater runs, so a later rise can only come from a
    // restart.
    const long starts = host_lines("started");
    auto updater = start_updater();
    if (c.reply) {
      ASSERT_TRUE(answer_box(question("1.0.0.10"), *c.reply)) << c.what << updater_output();
    }
    EXPECT_EQ(updater->wait(30000), std::optional<int>(0)) << c.what << updater_output();
    // Waits up to about a minute for the marker when an update is expected, else just 200 ms
    // before looking.
    const std::string ran = installer_ran(c.updates);
    if (c.updates) {
      EXPECT_EQ(ran, installed_setup() + "\n") << c.what;
      EXPECT_EQ(host_lines("closed"), 1) << c.what;
      EXPECT_FALSE(host_running()) << c.what;
      // After a successful hand-over the updater leaves the host down.
      EXPECT_EQ(host_lines("started"), starts) << c.what;
    } else {
      EXPECT_EQ(ran, "") << c.what;
      EXPECT_EQ(host_lines("closed"), 0) << c.what;
      EXPECT_TRUE(host_running()) << c.what;
    }
    // The mapping is released before its file is removed, so the next case starts with neither a
    // holder nor a file.
    held.reset();
    fs::remove(file);
    TearDown();
    // Removed once the host is dead, so that the next case may again expect exactly one "closed"
    // line.
    fs::remove(work.path() + "/host.log");
  }
}

TEST_F(flow, env_dat_word_chooses_channel_and_addresses) {
  struct env_case {
    std::optional<std::string> word;
    const char* channel;
  };
  // "Dev" falls back to release because the word is matched with its case; a missing file does the
  // same.
  const env_case cases[] = {{"dev", "dev"}, {"alpha", "alpha"}, {"Dev", "release"}, {std::nullopt, "release"}};
  // Held for the whole loop, so no run asks anything. No host is started either: the updater has
  // to work without one.
  platform::named_mapping no_question(pallisk::kAskFlagMapping, std::string(1, '\0'));
  for (const env_case& c : cases) {
    const std::string what = c.word ? *c.word : "missing";
    env_word(c.word);
    // Without this, hits from earlier cases would add up and the exact counts of 1 and 0 below
    // would fail.
    for (auto& [channel, cloud] : clouds) cloud->server.clear_requests();
    fs::remove(work.path() + "/installer-ran");
    auto updater = start_updater();
    EXPECT_EQ(updater->wait(30000), std::optional<int>(0)) << what << updater_output();
    EXPECT_EQ(installer_ran(true), installed_setup() + "\n") << what;
    for (auto& [channel, cloud] : clouds) {
      // The other two clouds must see no request, so a mix of one channel's list with another's
      // download would show.
      const bool chosen = channel == c.channel;
      EXPECT_EQ(cloud->server.hits("/live.html"), chosen ? 1u : 0u) << what << " on " << channel;
      EXPECT_EQ(cloud->server.hits("/svc.php"), chosen ? 1u : 0u) << what << " on " << channel;
      EXPECT_EQ(cloud->server.hits(installer_path(channel, "1.0.0.10")), chosen ? 1u : 0u) << what << " on " << channel;
    }
  }
}

TEST_F(flow, drassel_system_lists_its_own_hosts) {
  const std::string conf = platform::native_path(platform::common_appdata_folder() + L"/velmora/conf");
  fs::create_directories(conf);
  std::ofstream(conf + "/system_conf.json") << R"({"need_login":1,"sys_type":"drassel"})";
  {
    std::lock_guard<std::mutex> guard(cloud().mutex);
    // The cloud now refuses lists of type 2, so the question appears only if the updater read the
    // configuration and asked for type 3.
    cloud().list_type = "3";
  }
  start_host();
  auto updater = start_updater();
  ASSERT_TRUE(answer_box(question("1.0.0.10"), answer::no)) << updater_output();
  EXPECT_EQ(updater->wait(60000), std::optional<int>(0));
  // A copy of the requests, so that both ends of the search and the found entry belong to one
  // list.
  const auto requests = cloud().server.requests();
  const auto listing = std::find_if(requests.begin(), requests.end(),
                                    [](const auto& r) { return r.query_value("fun") == "getCubeList"; });
  ASSERT_NE(listing, requests.end());
  EXPECT_EQ(listing->query_value("type"), "3");
}

TEST_F(flow, second_updater_exits_at_once_without_a_window) {
  start_host();
  auto first = start_updater();
  const std::optional<gfx::rect> box = wait_for_box(question("1.0.0.10"));
  ASSERT_TRUE(box.has_value()) << updater_output();
  // Counted once the box is up, so the first updater's windows are all included and an added one
  // would show.
  const std::size_t windows = top_levels().size();
  // The first waits on its box for ever, so a second that waited for it
  // would never end.
  updater_process second(updater_path(), work.path() + "/second.out");
  EXPECT_EQ(second.wait(60000), std::optional<int>(0));
  EXPECT_EQ(top_levels().size(), windows);
  EXPECT_EQ(windows_titled(kMainTitle).size(), 1u);
  EXPECT_TRUE(windows_titled(L"Pallisk").empty());
  click_box(*box, answer::no);
  EXPECT_EQ(first->wait(60000), std::optional<int>(0));
  // One ping in total: the second updater left before it contacted the cloud.
  EXPECT_EQ(cloud().server.hits("/live.html"), 1u);
}

TEST_F(flow, tampered_installer_is_never_run) {
  struct signature_case {
    const char* what;
    std::string bytes;
    std::string signature;
    bool runs;
  };
  install_test::publisher stranger;
  std::string tampered = installer;
  // Flips a single bit in the middle and keeps the length, so a size check alone would not notice.
  tampered[tampered.size() / 2] ^= 0x20;
  const signature_case cases[] = {
      {"signed by the trusted key", installer, signer.sign(installer), true},
      {"one byte changed", tampered, signer.sign(installer), false},
      {"signed by another key", installer, stranger.sign(installer), false},
      {"no signature", installer, "", false},
  };
  platform::named_mapping no_question(pallisk::kAskFlagMapping, std::string(1, '\0'));
  for (const signature_case& c : cases) {
    serve_installer("release", "1.0.0.10", c.bytes, c.signature);
    // serve_installer has just offered an empty signature with status 200; this second route for
    // the same path turns it into a missing file.
    if (c.signature.empty())
      cloud().server.route(installer_path("release", "1.0.0.10") + ".sig", test_support::http_reply::text(404, ""));
    fs::remove(work.path() + "/installer-ran");
    start_host();
    const long starts = host_lines("started");
    auto updater = start_updater();
    // A signature that doesn't match is reported as a failed check, while one that can't be
    // fetched is reported as a download error.
    if (!c.runs && !c.signature.empty()) {
      ASSERT_TRUE(answer_box(L"安装包校验失败,无法升级", answer::ok)) << c.what << updater_output();
    } else if (!c.runs) {
      ASSERT_TRUE(answer_box(L"下载文件出错", answer::ok)) << c.what << updater_output();
    }
    EXPECT_EQ(updater->wait(30000), std::optional<int>(0)) << c.what;
    EXPECT_EQ(installer_ran(c.runs) != "", c.runs) << c.what;
    // The host is closed before the outcome is known, so it is 1 for failures too. That is why the
    // failing cases go on to expect a restart.
    EXPECT_EQ(host_lines("closed"), 1) << c.what;
    if (c.runs) {
      EXPECT_FALSE(host_running()) << c.what;
    } else {
      EXPECT_TRUE(host_restarted(starts)) << c.what;
      // The first case ran through to the installer, so this also shows that no copy from that run
      // is left behind.
      EXPECT_FALSE(fs::exists(installed_setup())) << c.what;
    }
    TearDown();
    fs::remove(work.path() + "/host.log");
  }
}

TEST_F(flow, download_variants_run_the_installer_or_restart_the_host) {
  struct download_case {
    const char* what;
    std::optional<test_support::http_reply> reply;  // none: no route (404)
    bool runs;
  };
  test_support::http_reply no_length = test_support::http_reply::text(200, installer);
  // The updater can't learn the total size in advance here and still has to recognise a complete
  // file.
  no_length.send_content_length = false;
  test_support::http_reply redirect = test_support::http_reply::text(302, "");
  // A location without a host name, to be resolved against the cloud that sent it.
  redirect.headers = {{"Location", "/mirror/velmora_setup.exe"}};
  cloud().server.route("/mirror/velmora_setup.exe", test_support::http_reply::text(200, installer));
  const download_case cases[] = {
      {"without Content-Length", no_length, true},
      {"redirected to a mirror", redirect, true},
      {"404", test_support::http_reply::text(404, "not here"), false},
  };
  platform::named_mapping no_question(pallisk::kAskFlagMapping, std::string(1, '\0'));
  for (const download_case& c : cases) {
    // Replaces the installer's reply alone. The signature served by SetUp stays and still fits, as
    // both successful cases deliver the same bytes.
    serve_installer_reply("release", "1.0.0.10", *c.reply);
    fs::remove(work.path() + "/installer-ran");
    start_host();
    const long starts = host_lines("started");
    auto updater = start_updater();
    if (!c.runs) {
      ASSERT_TRUE(answer_box(L"下载文件出错", answer::ok)) << c.what << updater_output();
    }
    EXPECT_EQ(updater->wait(30000), std::optional<int>(0)) << c.what;
    EXPECT_EQ(installer_ran(c.runs) != "", c.runs) << c.what;
    if (!c.runs) {
      EXPECT_TRUE(host_restarted(starts)) << c.what;
      // Neither the cache nor the data folder may keep a file after a failed download.
      EXPECT_FALSE(fs::exists(cached_setup())) << c.what;
      EXPECT_FALSE(fs::exists(installed_setup())) << c.what;
      EXPECT_NE(update_log().find("下载安装包失败!"), std::string::npos) << c.what;
    }
    TearDown();
    fs::remove(work.path() + "/host.log");
  }
}

TEST_F(flow, download_folder_others_may_write_gets_no_installer) {
  const std::string data = platform::native_path(platform::common_appdata_folder() + L"/velmora/data");
  // The mode of a created folder is narrowed by the umask, so the chmod that follows is what
  // really opens it to others.
  fs::create_directories(data);
  ::chmod(data.c_str(), 0777);
  platform::named_mapping no_question(pallisk::kAskFlagMapping, std::string(1, '\0'));
  start_host();
  const long starts = host_lines("started");
  auto updater = start_updater();
  ASSERT_TRUE(answer_box(L"下载文件出错", answer::ok)) << updater_output();
  EXPECT_EQ(updater->wait(60000), std::optional<int>(0)) << updater_output();
  EXPECT_NE(update_log().find("may be written by others"), std::string::npos) << update_log();
  // The folder is judged before the transfer: no installer or signature is requested.
  EXPECT_EQ(cloud().hits_under("/vl/"), 0u);
  EXPECT_TRUE(host_restarted(starts));
  EXPECT_EQ(installer_ran(false), "");
  ::chmod(data.c_str(), 0700);
}

// Runs the updater without a question into a slow download (2 MiB in
// 16 KiB pieces every 40 ms: about five seconds) and waits until the bar
// shows; the main window's rectangle and the screen at that moment.
struct mid_download {
  gfx::rect window;
  gfx::image shot;
  bool setup_cached;  // whether the download's file was there right after the shot
};

class slow_flow : public flow {
 protected:
  // Optional so that the mapping is published in SetUp, after the base fixture has prepared the
  // environment, and not when the members are built.
  std::optional<platform::named_mapping> no_question;
  void SetUp() override {
    flow::SetUp();
    // About 40 s of transfer: still under way when a busy machine has
    // taken its look at the window.
    test_support::http_reply slow = test_support::http_reply::text(200, std::string(16 * 1048576, 'x'));
    slow.how = test_support::http_reply::delivery::slow;
    slow.piece_bytes = 16384;
    slow.pause_ms = 40;
    serve_installer_reply("release", "1.0.0.10", slow);
    no_question.emplace(pallisk::kAskFlagMapping, std::string(1, '\0'));
  }
  static constexpr gfx::colour kFilled = gfx::rgb(0x2F, 0xA7, 0xEB);
  // `fill_x`: how far into the bar its filled colour must show.
  std::optional<mid_download> until_mid_download(int fill_x = 20) {
    std::optional<gfx::rect> main_window;
    if (!gui_test::pump_until(
            [&] {
              const auto found = windows_titled(kMainTitle);
              if (!found.empty()) main_window = found[0].rect;
              return main_window.has_value() && host_lines("closed") == 1;
            },
            60000))
      return std::nullopt;
    const int client_x = main_window->left + kEdgeWidth, client_y = main_window->top + kTitleHeight;
    gfx::image shot;
    bool setup_cached = false;
    // The bar's filled colour shows a little way in once the download runs.
    if (!gui_test::pump_until(
            [&] {
              // The picture and the file check are taken in the same pass, so the returned values
              // describe one moment and not two.
              shot = gui_test::screenshot();
              setup_cached = fs::exists(cached_setup());
              // The bar's inside starts 55 px into the client area; with the default of 20 the
              // probe is 75 px in, on a row 161 px down.
              return shot.pixel(client_x + 55 + fill_x, client_y + 155 + 6) == kFilled;
            },
            60000))
      return std::nullopt;
    return mid_download{*main_window, shot, setup_cached};
  }
};

TEST_F(slow_flow, screenshot_mid_download_shows_the_bar_and_its_texts) {
  start_host();
  auto updater = start_updater();
  const std::optional<mid_download> mid = until_mid_download();
  ASSERT_TRUE(mid.has_value()) << updater_output();
  const gfx::image& shot = mid->shot;
  const int client_x = mid->window.left + kEdgeWidth, client_y = mid->window.top + kTitleHeight;
  const std::string saved = gui_test::save_shot(shot, "pallisk_mid_download");
  EXPECT_TRUE(fs::exists(saved));
  // The cap lies left of the inside, from 50 px on, and must be filled as well.
  EXPECT_EQ(shot.pixel(client_x + 50 + 2, client_y + 155 + 6), kFilled) << "the left cap";
  // Guards the meaning of the picture: a bar already filled near its right end would not be
  // mid-download.
  EXPECT_NE(shot.pixel(client_x + 55 + 298, client_y + 155 + 6), kFilled) << "not yet full";
  EXPECT_EQ(shot.pixel(client_x + 10, client_y + 10), gfx::rgb(0xD8, 0xEE, 0xFC)) << "the background picture";
  EXPECT_EQ(shot.pixel(client_x + 380, client_y + 130), gfx::rgb(255, 255, 255)) << "white beside it";
  EXPECT_EQ(shot.pixel(client_x, client_y + 130), gfx::rgb(0x0C, 0x5B, 0xCE)) << "the client's frame";
  // "正在升级至..." and "当前已下载：..." in black (anti-aliased: dark).
  const auto dark_pixels = [&](int top) {
    int dark = 0;
    for (int y = client_y + top; y < client_y + top + 13; ++y)
      for (int x = client_x + 51; x < client_x + 200; ++x) {
        const gfx::colour p = shot.pixel(x, y);
        // A pixel counts when all three channels are below 0x60, so blue frame or bar colours
        // don't pass for text. The area is 149 by 13 px, and 60 dark pixels are enough.
        dark += (p & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && ((p >> 16) & 0xFF) < 0x60;
      }
    return dark;
  };
  EXPECT_GT(dark_pixels(137), 60) << "正在升级至";
  EXPECT_GT(dark_pixels(175), 60) << "当前已下载：";
  EXPECT_TRUE(mid->setup_cached);
}

TEST_F(slow_flow, cancel_mid_download_restarts_the_host_and_exits_2) {
  struct cancel_case {
    const char* what;
    std::function<void(const gfx::rect&)> act;
    int code;
  };
  const cancel_case cases[] = {
      {"取 消",
       [](const gfx::rect& r) { gui_test::click_at(r.left + kEdgeWidth + 330 + 20, r.top + kTitleHeight + 212 + 10); },
       2},
      {"the frame's close button", [](const gfx::rect& r) { gui_test::click_at(r.right - 39 + 8, r.top + 6 + 8); }, 2},
      {"Esc",
       [](const gfx::rect&) {
         // Keys go to the window with the focus, so it is set first. A failed assertion leaves
         // just this lambda, not the test.
         ASSERT_TRUE(focus_top_level(platform::wide_to_utf8(kMainTitle)));
         gui_test::tap_key(0xff1b);
       },
       2},
      {"Enter gives up too, with its own code",
       [](const gfx::rect&) {
         ASSERT_TRUE(focus_top_level(platform::wide_to_utf8(kMainTitle)));
         gui_test::tap_key(0xff0d);
       },
       1},
  };
  // A download of about two minutes: an updater that waited for the
  // transfer instead of stopping it would outlast the wait below.
  test_support::http_reply long_download = test_support::http_reply::text(200, std::string(48 * 1048576, 'x'));
  long_download.how = test_support::http_reply::delivery::slow;
  long_download.piece_bytes = 16384;
  long_download.pause_ms = 40;
  serve_installer_reply("release", "1.0.0.10", long_download);
  for (const cancel_case& c : cases) {
    start_host();
    auto updater = start_updater();
    // Waits for just the first column of the bar, as this download fills it three times more
    // slowly than the fixture's.
    const std::optional<mid_download> mid = until_mid_download(1);
    ASSERT_TRUE(mid.has_value()) << c.what << updater_output();
    // Read before the cancel, since the restart may follow it at once.
    const long starts = host_lines("started");
    // Like a person who acts again when a busy machine let the first try
    // land before the window took input; all tries together stay far
    // below the transfer's length.
    std::optional<int> code;
    // Five tries of 10 seconds make 50 at most, well under the 123 of the transfer, so an exit
    // within them can't be the download's natural end. The loop stops as soon as a code is there.
    for (int attempt = 0; attempt < 5 && !code; ++attempt) {
      c.act(mid->window);
      code = updater->wait(10000);
    }
    EXPECT_EQ(code, std::optional<int>(c.code)) << c.what << updater_output();
    EXPECT_TRUE(host_restarted(starts)) << c.what;
    // The partly written file was in the cache while the bar moved; giving up has to remove it.
    EXPECT_FALSE(fs::exists(cached_setup())) << c.what;
    EXPECT_FALSE(fs::exists(installed_setup())) << c.what;
    EXPECT_EQ(installer_ran(false), "") << c.what;
    TearDown();
    fs::remove(work.path() + "/host.log");
  }
}

// The signature's download once could not be cancelled: Esc waited for it,
// up to a minute, with the window frozen.
TEST_F(flow, cancel_while_the_signature_downloads_does_not_wait_for_it) {
  platform::named_mapping no_question(pallisk::kAskFlagMapping, std::string(1, '\0'));
  const std::string signature_path = installer_path("release", "1.0.0.10") + ".sig";
  // A few bytes, so the installer arrives at once and the updater goes on to the signature. The
  // empty signature set here is replaced below.
  serve_installer("release", "1.0.0.10", "installer bytes", "");
  test_support::http_reply stalled = test_support::http_reply::text(200, "never in time");
  stalled.how = test_support::http_reply::delivery::slow;
  stalled.pause_ms = 180000;  // far beyond the wait for the updater below
  cloud().server.route(signature_path, stalled);
  start_host();
  auto updater = start_updater();
  // The request's arrival shows that the updater is in the signature stage; an earlier Esc would
  // test the installer's download instead.
  ASSERT_TRUE(gui_test::pump_until([&] { return cloud().server.hits(signature_path) == 1; }, 60000))
      << updater_output();
  const long starts = host_lines("started");
  ASSERT_TRUE(focus_top_level(platform::wide_to_utf8(kMainTitle)));
  gui_test::tap_key(0xff1b);
  // The wait is a third of the server's 180 second pause, so an updater that sat out the signature
  // would miss it. The code is the same 2 that Esc gives during the installer's download.
  EXPECT_EQ(updater->wait(60000), std::optional<int>(2)) << updater_output();
  EXPECT_TRUE(host_restarted(starts));
  EXPECT_EQ(installer_ran(false), "");
}

}  // namespace
