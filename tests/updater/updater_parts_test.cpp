// The updater's parts without windows: the progress arithmetic, the
// installer's address and folders, the one-byte mapping across processes,
// and ending a host program politely by its file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "cloud/curl_accessor.h"
#include "platform/named_mapping.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/process_control.h"
#include "platform/text.h"
#include "tests/support/child_process.h"
#include "tests/support/http_test_server.h"
#include "tests/updater/stub_host_log.h"
#include "updater/offline_notice.h"
#include "updater/update_files.h"
#include "updater/update_flag.h"
#include "updater/update_progress.h"

namespace {

namespace fs = std::filesystem;
// The 64-bit type makes products such as 3 * 1024 * MiB (3221225472) exceed the range of int
// without overflowing.
constexpr std::int64_t MiB = 1048576;

// Each row feeds its ticks to one fresh update_progress, so later ticks meet the state left by
// earlier ones. The bar is 3 px per percent: 150 of 1000 is 15 % and 45 px. In the shrinking row
// 500 of 1000 gives 50 %, and 600 of 100000 would be under 1 %, yet the bar stays at 50 % and 150
// px.
TEST(update_progress, ticks_follow_the_counts) {
  struct tick_case {
    const char* what;
    std::vector<std::pair<std::int64_t, std::int64_t>> ticks;  // total, received
    int percent, width;
    bool full;
  };
  const tick_case cases[] = {
      {"nothing yet: 0 of 0", {{0, 0}}, 0, 0, false},
      {"no Content-Length: the total stays 0", {{0, 5 * MiB}}, 0, 0, false},
      {"10 % then 15 %: 15 px at once", {{1000, 100}, {1000, 150}}, 15, 45, false},
      {"a tick with no gain widens nothing", {{1000, 100}, {1000, 100}}, 10, 30, false},
      {"100 %: exactly 300 px", {{1000, 1000}}, 100, 300, true},
      {"more than announced is still 100 %", {{1000, 5000}}, 100, 300, true},
      {"a smaller total later never shrinks or regrows the bar", {{1000, 500}, {100000, 600}}, 50, 150, false},
      {"past 2 GiB", {{3 * 1024 * MiB, 1536 * MiB}}, 50, 150, false},
      {"negative counts count as 0", {{-5, -7}}, 0, 0, false},
  };
  for (const tick_case& c : cases) {
    pallisk::update_progress p;
    bool full = false;
    // Only the last tick's return value survives the loop, so `full` says whether the final tick
    // filled the bar.
    for (const auto& [total, received] : c.ticks) full = p.tick(total, received);
    EXPECT_EQ(p.percent(), c.percent) << c.what;
    EXPECT_EQ(p.bar_width(), c.width) << c.what;
    EXPECT_EQ(full, c.full) << c.what;
  }
}

TEST(update_progress, text_shows_megabytes_without_trailing_zeros) {
  EXPECT_EQ(pallisk::update_progress::text_for(0, 0), L"当前已下载：0M/0M");
  EXPECT_EQ(pallisk::update_progress::text_for(3 * MiB, 1.5 * MiB), L"当前已下载：1.5M/3M");
  // 0.004 MiB is about 4194 bytes, too little to show, so the text reads 0M and not 0.004M, while
  // 12.25 keeps both decimals.
  EXPECT_EQ(pallisk::update_progress::text_for(12.25 * MiB, 0.004 * MiB), L"当前已下载：0M/12.25M");
  pallisk::update_progress p;
  // Integer division is exact here: 3145728 / 2 is 1572864 bytes, which is 1.5M. The member text()
  // must then agree with the static text_for() above.
  p.tick(3 * MiB, 3 * MiB / 2);
  EXPECT_EQ(p.text(), L"当前已下载：1.5M/3M");
}

TEST(offline_notice, detail_keeps_the_designed_words_and_adds_the_address_and_why) {
  using orvia::transfer_failure;
  const std::wstring designed = L"可能是您的网络问题,请检查您的网络是否正常！";
  // The wording follows the kind, not the code: refused and unreachable both carry curl code 7 but
  // read differently. For http_status the code is the HTTP status and stands without brackets; for
  // unexpected_reply no code is printed, just the detail.
  const struct {
    transfer_failure::kind_t kind;
    int code;
    std::string detail;
    std::wstring reason;
  } cases[] = {
      {transfer_failure::refused, 7, "Failed to connect", L"服务器拒绝连接（curl 7: Failed to connect）"},
      {transfer_failure::timed_out, 28, "Operation timed out", L"连接超时（curl 28: Operation timed out）"},
      {transfer_failure::name_not_found, 6, "Could not resolve host: h", L"找不到服务器的地址（curl 6: Could not resolve host: h）"},
      {transfer_failure::unreachable, 7, "x", L"网络不通（curl 7: x）"},
      {transfer_failure::tls, 60, "SSL certificate problem", L"安全连接（TLS）失败（curl 60: SSL certificate problem）"},
      {transfer_failure::http_status, 503, "", L"服务器回复HTTP状态 503"},
      {transfer_failure::unexpected_reply, 0, "4 bytes, not the liveness answer",
       L"服务器的回复无法识别（4 bytes, not the liveness answer）"},
      {transfer_failure::stopped, 42, "aborted", L"传输被中止（curl 42: aborted）"},
      {transfer_failure::other, 56, "Recv failure", L"网络传输失败（curl 56: Recv failure）"},
  };
  for (const auto& c : cases) {
    transfer_failure failure;
    failure.address = "http://127.0.0.1:9/live.html";
    failure.kind = c.kind;
    failure.code = c.code;
    failure.detail = c.detail;
    EXPECT_EQ(pallisk::offline_detail(failure),
              designed + L"\n尝试的地址：http://127.0.0.1:9/live.html\n原因：" + c.reason);
    // The expected line is built from describe() itself, so this checks the prefix and the
    // conversion to wide text, not the wording that describe() chooses.
    EXPECT_EQ(pallisk::offline_log_line(failure),
              L"云端服务不可使用: " + platform::utf8_to_wide(failure.describe()));
  }
  // An error that is no failed transfer: its own text, no address.
  const transfer_failure other = pallisk::failure_of(std::runtime_error("no curl handle"));
  // With no address the address line is left out altogether, and with no curl code the brackets
  // hold the exception's text alone.
  EXPECT_EQ(pallisk::offline_detail(other), designed + L"\n原因：网络传输失败（no curl handle）");
}

TEST(update_files, installer_url_replaces_the_setup_file_name) {
  // Only the last path component is replaced, by velmora-, the version, the channel and
  // -common.exe; scheme, port and folder stay as given. The two rows spell the setup file with a
  // capital and a small v, and both are replaced.
  EXPECT_EQ(pallisk::build_installer_url("http://127.0.0.1:80/vl/Velmora-setup.exe", L"1.0.0.10", "release"),
            "http://127.0.0.1:80/vl/velmora-1.0.0.10-release-common.exe");
  EXPECT_EQ(pallisk::build_installer_url("https://dl.velmora.net/vl/velmora-setup.exe", L"2.0.1.3", "dev"),
            "https://dl.velmora.net/vl/velmora-2.0.1.3-dev-common.exe");
  // An empty setup address must give an empty result, not a bare file name that looks like an
  // address.
  EXPECT_EQ(pallisk::build_installer_url("", L"1.0.0.10", "release"), "");
}

// The version becomes part of the installer's address and file name, so a slash, a query, a space
// or a letter must fail the check. Each of the four numbers needs 1 to 9 digits: 123456789 passes
// and 1234567890 does not. The full-width digit fails too, so only ASCII digits count.
TEST(update_files, cloud_version_must_be_four_dotted_numbers) {
  struct version_case {
    const wchar_t* text;
    bool ok;
  };
  const version_case cases[] = {
      {L"1.0.0.10", true},        {L"0.0.0.0", true},           {L"123456789.1.1.1", true},
      {L"1.0.0", false},          {L"1.0.0.10.1", false},       {L"", false},
      {L"1..0.1", false},         {L"1.0.0.", false},           {L".1.0.0", false},
      {L"1.0.0.1/../../x", false}, {L"1.0.0.1 ", false},        {L"1234567890.1.1.1", false},
      {L"1.0.0.1a", false},       {L"１.0.0.1", false},          {L"1.0.0.1?x=y", false},
  };
  for (const version_case& c : cases)
    EXPECT_EQ(pallisk::is_dotted_version(c.text), c.ok) << platform::native_path(std::wstring(c.text));
}

TEST(update_files, download_folders_are_the_users_alone) {
  test_support::temp_folder work;
  const std::string fresh = work.path() + "/velmora/cache";
  // The parent folder does not exist yet either, so the call has to create both levels. An empty
  // string means success; otherwise the returned text holds the reason.
  EXPECT_EQ(pallisk::make_private_folder(fresh), "");
  // The mask 077 keeps just the group and other bits, so this holds whatever the owner's bits are.
  EXPECT_EQ(test_support::file_mode(fresh) & 077, 0u);
  const std::string shared = work.path() + "/shared";
  // The mode is set separately afterwards, because the process umask can take write bits away from
  // a newly created folder.
  fs::create_directories(shared);
  ::chmod(shared.c_str(), 0777);
  EXPECT_NE(pallisk::make_private_folder(shared).find("written by others"), std::string::npos);
  const std::string link = work.path() + "/link";
  fs::create_directory_symlink(fresh, link);
  // The link leads to the folder accepted above, so it is refused for being a link and not for the
  // state of its target.
  EXPECT_NE(pallisk::make_private_folder(link).find("not a folder"), std::string::npos);
  EXPECT_EQ(pallisk::get_data_home(L"data", L"velmora_setup.exe"),
            platform::common_appdata_folder() + L"/velmora/data/velmora_setup.exe");
}

// The holder program of the build, holding the mapping with `byte`.
struct flag_holder {
  test_support::running_child child;
  explicit flag_holder(int byte)
      : child(test_support::binary_folder() + "/update_flag_holder", {std::to_string(byte)}) {
    // Waiting for this line keeps the caller from reading the flag before the child holds the
    // mapping.
    EXPECT_EQ(child.read_line(), "ready");
  }
};

// The answer is false in one case only: a live process holds the mapping and its byte is 0. An
// absent mapping, another byte, or a file that no process holds all mean asking first.
TEST(named_mapping, stale_file_counts_as_absent) {
  struct flag_case {
    const char* what;
    int held;  // -1 none, -2 a stale file holding 0
    bool ask_first;
  };
  const flag_case cases[] = {
      {"absent", -1, true},
      {"held by a live process, 1", 1, true},
      {"held by a live process, 0", 0, false},
      {"held by a live process, 7", 7, true},
      {"a stale file holding 0", -2, true},
  };
  for (const flag_case& c : cases) {
    std::unique_ptr<flag_holder> holder;
    if (c.held >= 0) holder = std::make_unique<flag_holder>(c.held);
    if (c.held == -2) {
      // This leaves one zero byte with no process holding it. The temporary stream closes at the
      // end of the statement, so the byte is in the file before it is read.
      std::ofstream(platform::named_mapping::file_for(pallisk::kAskFlagMapping), std::ios::binary) << '\0';
    }
    EXPECT_EQ(pallisk::read_ask_first(), c.ask_first) << c.what;
    // The holder goes before the file is removed, so neither its process nor its byte reaches the
    // next row. Removing a file that is already gone is no error.
    holder.reset();
    fs::remove(platform::named_mapping::file_for(pallisk::kAskFlagMapping));
  }
}

TEST(named_mapping, first_creator_keeps_its_bytes_and_the_last_holder_removes_the_file) {
  const std::wstring name = L"test mapping";
  {
    platform::named_mapping first(name, "A");
    EXPECT_FALSE(first.existed());
    EXPECT_EQ(test_support::file_mode(platform::named_mapping::file_for(name)), 0600u);
    {
      platform::named_mapping second(name, "B");
      EXPECT_TRUE(second.existed());
      // The second creator's "B" is dropped: it joins the existing mapping and reads "A".
      EXPECT_EQ(platform::named_mapping::read_existing(name, 1), std::optional<std::string>("A"));
    }
    // The second holder has gone by now, but the file must outlive it because the first still
    // holds the mapping.
    EXPECT_EQ(platform::named_mapping::read_existing(name, 1), std::optional<std::string>("A"));
  }
  EXPECT_FALSE(platform::named_mapping::read_existing(name, 1).has_value());
  EXPECT_FALSE(fs::exists(platform::named_mapping::file_for(name)));
}

// A host stand-in of the test's own, started detached from a folder of the
// test's own; the test kills what is left at the end.
struct host_folder {
  // The folder is declared before `host`, whose initializer uses its path. It is also destroyed
  // after the destructor's body, so the processes are killed before their folder goes.
  test_support::temp_folder folder;
  std::string host;
  // Copying the program gives it a path of its own, so a search by that path finds this object's
  // processes and no other test's.
  host_folder() : host(folder.path() + "/Velmora") {
    fs::copy_file(test_support::binary_folder() + "/updater_stub_host", host);
  }
  ~host_folder() {
    for (long pid : platform::processes_of_program(host)) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }
  long start() {
    ::setenv("UPDATER_TEST_DIR", folder.path().c_str(), 1);
    // The count is taken before the spawn so that a second start in the same folder waits for its
    // own new line. The wait lasts up to 60 s (6000 steps of 10 ms).
    const long before = lines("started");
    const auto started = platform::spawn_detached(host, {});
    EXPECT_TRUE(started.started);
    for (int i = 0; i < 6000 && lines("started") == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return started.pid;
  }
  long lines(const std::string& word) const { return updater_test::host_log_lines(folder.path(), word); }
};

TEST(process_control, host_is_asked_to_close_before_it_is_killed) {
  struct end_case {
    const char* what;
    bool stubborn;
    int grace_ms;  // long where the host closes, so a loaded machine can't make it look stubborn
    const char* how;
    long closed_lines;
  };
  const end_case cases[] = {{"a host that closes", false, 30000, "closed", 1},
                            {"a host that ignores the request", true, 400, "killed", 0}};
  for (const end_case& c : cases) {
    host_folder programs;
    // The child takes its environment when it is spawned, so the variable is set only around
    // start() and cannot make a later host stubborn.
    if (c.stubborn) ::setenv("UPDATER_TEST_HOST_STUBBORN", "1", 1);
    const long pid = programs.start();
    ::unsetenv("UPDATER_TEST_HOST_STUBBORN");
    const std::vector<long> found = platform::processes_of_program(programs.host);
    ASSERT_EQ(found, std::vector<long>{pid}) << c.what;
    auto handle = platform::process_handle::open(pid, programs.host);
    ASSERT_TRUE(handle.has_value()) << c.what;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(handle->end_politely(c.grace_ms)) << c.what;
    EXPECT_EQ(handle->how_it_ended(), c.how) << c.what;
    EXPECT_EQ(programs.lines("closed"), c.closed_lines) << c.what;
    if (c.stubborn) {
      // The stubborn host must be given its grace time before it is killed; 350 ms leaves some
      // slack below the 400 ms asked for.
      EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(350)) << c.what;
    }
    EXPECT_TRUE(platform::processes_of_program(programs.host).empty()) << c.what;
  }
}

TEST(process_control, only_the_program_beside_the_updater_is_found) {
  host_folder programs;
  host_folder elsewhere;  // the same program file under another folder
  programs.start();
  elsewhere.start();
  EXPECT_EQ(platform::processes_of_program(programs.host).size(), 1u);
  // The same path with a small v finds nothing, so the match is case-sensitive.
  EXPECT_EQ(platform::processes_of_program(programs.folder.path() + "/velmora").size(), 0u);
  // A live process id is not enough: this is the test's own process, which runs another program,
  // so no handle is given.
  EXPECT_FALSE(platform::process_handle::open(::getpid(), programs.host).has_value());
}

TEST(installer_download, cancelled_transfer_stops_at_once) {
  struct cancel_case {
    const char* what;
    std::size_t piece_bytes;
    int pause_ms;
  };
  // The first row sends 2 MiB in 128 pieces 40 ms apart, about 5 s in all, so the cancel lands
  // mid-transfer. In the second no further piece comes for 120 s, so the cancel must be noticed
  // while no data arrives.
  const cancel_case cases[] = {
      {"data flowing", 16384, 40},
      {"a server that stalls between pieces", 1024, 120000},
  };
  for (const cancel_case& c : cases) {
    test_support::http_test_server server;
    test_support::http_reply slow = test_support::http_reply::text(200, std::string(2 * 1048576, 'x'));
    slow.how = test_support::http_reply::delivery::slow;
    slow.piece_bytes = c.piece_bytes;
    slow.pause_ms = c.pause_ms;
    // Without a pause before the body the first piece comes at once, which lets the wait on
    // `received` below end.
    slow.head_pause_ms = 0;
    server.route("/setup.exe", slow);
    orvia::download_observer observer;
    std::ostringstream body;
    orvia::acs_result result;
    // The transfer thread writes `body` and `result`, so they are read only after join(). Until
    // then the two threads meet only through the observer's `received` and `cancelled`.
    std::thread transfer([&] {
      orvia::curl_accessor acs(&observer);
      result = acs.get(server.url("/setup.exe").c_str(), body, nullptr, 600);
    });
    while (observer.received.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto cancelled_at = std::chrono::steady_clock::now();
    observer.cancelled.store(true);
    transfer.join();
    // Far below the stalling server's pause, however busy the machine.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, std::chrono::seconds(30)) << c.what;
    EXPECT_FALSE(result.ok) << c.what;
    // Which code comes back depends on where curl meets the cancel: a write callback that refuses
    // data gives the first, a progress callback that aborts gives the second.
    EXPECT_TRUE(result.code == CURLE_WRITE_ERROR || result.code == CURLE_ABORTED_BY_CALLBACK) << c.what << result.code;
    EXPECT_LT(observer.received.load(), 2 * 1048576) << c.what;
  }
}

}  // namespace
