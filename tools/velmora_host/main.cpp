// A stand-in for the host program that loads the platform core: it
// constructs the architect with a chosen run strategy, registers console
// message boxes, starts work, loads the user's cubes, and then follows the
// commands of its standard input (log in, install a cube from the
// catalogue, load, hand over a command id...) until end of input, "quit",
// SIGTERM, SIGINT or SIGHUP, when it stops the platform and exits with 0.
// Usage and the line protocol: --help and doc/velmora_host.md.
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <boost/any.hpp>
#include <boost/make_shared.hpp>
#include <boost/signals2/connection.hpp>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bus/brenmar/neo.h"
#include "cloud/cloud_services.h"
#include "cloud/curl_accessor.h"
#include "cloud/transfer_failure.h"
#include "common/orvia_err.h"
#include "core/architect/architect.h"
#include "core/cube/cube_download_task.h"
#include "core/host/morpheus.h"
#include "core/host/prompt_admin.h"
#include "core/login/login_nimbra_task.h"
#include "platform/context/context.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "tools/velmora_host/console.h"
#include "tools/velmora_host/host_input.h"

namespace velmora_host {
namespace {

constexpr const char kUsage[] =
    "Usage: Velmora [options]\n"
    "A stand-in for the host program: starts the platform core and follows\n"
    "commands on standard input, one per line:\n"
    "  login USER PASSWORD   log in through the login task; on success the\n"
    "                        new user's cubes are loaded\n"
    "  install KEY [VERSION] install a cube from the catalogue and load it\n"
    "  load | unload         load or unload every cube of the user's list\n"
    "  cubes                 list the loaded cubes\n"
    "  msg ID                hand a command id of the bar to the cube hosting\n"
    "  cloud_cubes           the size of the auto-upgrade task's list\n"
    "  sleep SECONDS         wait (a signal still stops at once)\n"
    "  quit                  stop (so do end of input, SIGTERM, SIGINT, SIGHUP)\n"
    "Status lines start with \"host: \"; the platform's logs share the output.\n"
    "Options:\n"
    "  --world=NAME          the world name (default velmora_brenmar)\n"
    "  --strategy=KIND       main (default), backend or test\n"
    "  --task-times=TIMES    the periodic tasks' times for the main strategy,\n"
    "                        entries TASK:PERIOD_S:FIRST_DELAY_S separated by\n"
    "                        ',', TASK cube_upgrade (designed 3600:120),\n"
    "                        host_upgrade (7200:60) or memctrl (5:0); the\n"
    "                        setting host_task_times gives the same, this wins\n"
    "  --answer=yes|no       what the console question box answers (default no)\n"
    "  --login-wait=SECONDS  how long login waits for its answer (1 to 3600,\n"
    "                        default 120)\n"
    "  --data-home=DIR       the common application-data folder to use\n"
    "  --help                this text\n";

struct options {
  std::wstring world = L"velmora_brenmar";
  std::string strategy = "main";
  std::string task_times;
  bool answer_yes = false;
  int login_wait_s = 120;
  bool help = false;
};

options read_options(int argc, char** argv) {
  options chosen;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value_of = [&arg](const char* name) -> const char* {
      const std::size_t length = std::strlen(name);
      return arg.compare(0, length, name) == 0 ? arg.c_str() + length : nullptr;
    };
    if (arg == "--help" || arg == "-h") {
      chosen.help = true;
    } else if (const char* world = value_of("--world=")) {
      if (*world == '\0') throw bad_input("--world needs a name");
      chosen.world = platform::utf8_to_wide(world);
    } else if (const char* kind = value_of("--strategy=")) {
      chosen.strategy = kind;
      if (chosen.strategy != "main" && chosen.strategy != "backend" && chosen.strategy != "test")
        throw bad_input("unknown strategy: " + chosen.strategy);
    } else if (const char* times = value_of("--task-times=")) {
      chosen.task_times = times;
    } else if (const char* answer = value_of("--answer=")) {
      if (std::strcmp(answer, "yes") != 0 && std::strcmp(answer, "no") != 0) throw bad_input("--answer is yes or no");
      chosen.answer_yes = std::strcmp(answer, "yes") == 0;
    } else if (const char* wait = value_of("--login-wait=")) {
      chosen.login_wait_s = static_cast<int>(parse_count(wait, 3600));
      if (chosen.login_wait_s < 1) throw bad_input("--login-wait is 1 to 3600 seconds");
    } else if (const char* home = value_of("--data-home=")) {
      ::setenv("VELMORA_COMMON_APPDATA", home, 1);
    } else {
      throw bad_input("unknown option: " + arg);
    }
  }
  return chosen;
}

std::unique_ptr<orvia::brenmar_run_stg> strategy_of(const options& chosen) {
  if (chosen.strategy == "backend") return std::make_unique<orvia::backend_run_stg>();
  if (chosen.strategy == "test") return std::make_unique<orvia::test_run_stg>();
  orvia::main_run_schedule schedule;
  apply_task_times(platform::setting("host_task_times"), schedule);
  apply_task_times(chosen.task_times, schedule);
  return std::make_unique<orvia::main_run_stg>(schedule);
}

// Status lines quote texts of others (a cloud reply may be 200 KB of any
// bytes) as an excerpt of at most this many characters.
constexpr std::size_t kExcerptChars = 160;

// An error in a status line: a cloud that could not be reached as the
// address tried and why, any other error as its own text.
std::string describe(const std::exception& e) {
  const orvia::transfer_failure* failure = orvia::transfer_failure_of(e);
  if (failure != nullptr && failure->kind != orvia::transfer_failure::none)
    return printable_excerpt(failure->address, kExcerptChars) + ": " + printable_excerpt(failure->reason(), kExcerptChars);
  return printable_excerpt(platform::wide_to_utf8(orvia::error_text(e)), kExcerptChars);
}

// The outcome of the login under way, set by the hub's login signals on the
// real-time unit's thread.
struct login_outcome {
  std::mutex mutex;  // guards text
  std::string text;  // "" while under way

  void set(const std::string& outcome) {
    std::lock_guard<std::mutex> guard(mutex);
    text = outcome;
  }
  std::string get() {
    std::lock_guard<std::mutex> guard(mutex);
    return text;
  }
};

// One login: the profile lent to its task, owned here so that it lives as
// long as the task, whether the task has ended and, once it has, why it
// failed ("" when it did not end in an error).
struct login_attempt {
  orvia::user_profile profile;
  std::atomic<bool> ended{false};
  std::string failure;  // written before `ended`, read after it
};

// The login task that says when it has ended, and keeps its attempt (and
// so its profile) alive as long as it exists.
class tracked_login_task : public orvia::login_nimbra_task {
 public:
  tracked_login_task(std::shared_ptr<login_attempt> attempt, orvia::nimbra::user_svc* users)
      : login_nimbra_task(&attempt->profile, users), attempt_(std::move(attempt)) {}
  bool execute(xlogger_holder* log) override {
    struct ending {
      login_attempt& attempt;
      ~ending() { attempt.ended = true; }
    } end{*attempt_};
    const bool done = login_nimbra_task::execute(log);
    attempt_->failure = failure();
    return done;
  }

 private:
  std::shared_ptr<login_attempt> attempt_;
};

class host {
 public:
  host(orvia::architect& arch, int signal_fd, int login_wait_s)
      : arch_(arch), signal_fd_(signal_fd), login_wait_s_(login_wait_s) {
    orvia::neo* hub = orvia::neo::ins();
    links_.emplace_back(hub->login_ok.connect([this](orvia::user_profile* profile) {
      login_.set("ok " + std::to_string(profile->id) + " " +
                 printable_excerpt(platform::wide_to_utf8(profile->username), kExcerptChars));
    }));
    links_.emplace_back(hub->login_refused.connect([this](std::wstring* text) {
      login_.set("refused " +
                 (text != nullptr ? printable_excerpt(platform::wide_to_utf8(*text), kExcerptChars) : std::string()));
    }));
    links_.emplace_back(hub->login_failed.connect([this] { login_.set("failed"); }));
  }

  // Follows standard input until it ends, "quit" or a signal.
  void serve() {
    std::string pending;
    while (!stopping_) {
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_fd_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        say("poll failed: " + std::string(std::strerror(errno)));
        return;
      }
      if (fds[1].revents & POLLIN) {
        take_signal();
        return;
      }
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          say("end of input");
          return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; !stopping_ && (end = pending.find('\n')) != std::string::npos;) {
          const std::string line = pending.substr(0, end);
          pending.erase(0, end + 1);
          run(command_words(line));
        }
      }
    }
  }

  void report_cubes() {
    std::string keys;
    int count = 0;
    for (const orvia::cube_ins_box::sptr& box : arch_.get_morpheus()->get_cubes()->places()) {
      if (!box || box->is_free() || !box->cube) continue;
      const orvia::cube_run_status* status = box->cube->status();
      if (status == nullptr || !status->loaded) continue;
      ++count;
      keys +=
          " " + platform::wide_to_utf8(box->name) + (box->conf ? "-" + platform::wide_to_utf8(box->conf->version) : "");
    }
    say("cubes " + std::to_string(count) + keys);
  }

 private:
  void take_signal() {
    orvia::curl_accessor::abort_all_transfers();
    signalfd_siginfo info{};
    if (::read(signal_fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
      say("signal " + std::to_string(info.ssi_signo));
    stopping_ = true;
  }

  // Waits up to `limit`, or less when `done` holds; false when a signal
  // came first (and then stops).
  template <class Done>
  bool pause_until(std::chrono::milliseconds limit, Done done) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return true;
      pollfd fd{signal_fd_, POLLIN, 0};
      const int ready = ::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
      if (ready > 0) {
        take_signal();
        return false;
      }
    }
    return true;
  }

  void run(const std::vector<std::string>& words) {
    if (words.empty()) return;
    const std::string& name = words[0];
    const std::string usage = command_usage(name);
    if (usage.empty()) {
      say("unknown command: " + printable_excerpt(name, kExcerptChars) + " (see --help)");
      return;
    }
    const std::string problem = argument_problem(words);
    if (!problem.empty()) {
      say(name + " failed: " + problem + " (usage: " + usage + ")");
      return;
    }
    try {
      if (name == "quit") {
        stopping_ = true;
      } else if (name == "login") {
        login(words[1], words[2]);
      } else if (name == "install") {
        install(words[1], words.size() == 3 ? words[2] : "NULL");
      } else if (name == "load") {
        arch_.get_morpheus()->load_all_cubes();
        report_cubes();
      } else if (name == "unload") {
        arch_.get_morpheus()->unload_all_cubes();
        report_cubes();
      } else if (name == "cubes") {
        report_cubes();
      } else if (name == "msg") {
        const unsigned int id = static_cast<unsigned int>(parse_count(words[1], 0xFFFFFFFFL));
        say("msg " + words[1] + (arch_.get_morpheus()->respons_msg(id) ? " true" : " false"));
      } else if (name == "cloud_cubes") {
        say("cloud_cubes " + std::to_string(arch_.cloud_cubes().size()));
      } else if (name == "sleep") {
        const long seconds = parse_count(words[1], 86400);
        if (pause_until(std::chrono::seconds(seconds), [] { return false; })) say("slept " + words[1]);
      }
    } catch (const std::exception& e) {
      // The status line says it short; the log keeps the error's whole text.
      XLOG_ERR(log_ins(log_def::main_log)) << platform::utf8_to_wide(name) << L" failed: " << orvia::error_text(e);
      say(name + " failed: " + describe(e));
    }
  }

  void login(const std::string& user, const std::string& password) {
    auto* users = boost::any_cast<orvia::nimbra::user_svc*>(orvia::context::get(L"user_svc"));
    // One login runs at a time: a login whose answer came too late still
    // runs, and its outcome would be taken for this one's. Its late outcome
    // is dropped.
    if (last_login_ && !last_login_->ended) {
      const std::shared_ptr<login_attempt> last = last_login_;
      if (!pause_until(std::chrono::hours(1), [&last] { return last->ended.load(); })) return;
      if (!last->ended) {
        say("login failed: the last login still runs");
        return;
      }
    }
    auto attempt = std::make_shared<login_attempt>();
    attempt->profile.username = platform::utf8_to_wide(user);
    attempt->profile.password = platform::utf8_to_wide(password);
    login_.set("");
    last_login_ = attempt;
    arch_.accept_realtime_task(boost::make_shared<tracked_login_task>(attempt, users), orvia::task_def::realtime_run);
    if (!pause_until(std::chrono::seconds(login_wait_s_), [this] { return !login_.get().empty(); })) return;
    const std::string outcome = login_.get();
    if (outcome.empty()) {
      say("login failed: no answer");
      return;
    }
    if (outcome == "failed") {
      // Why it failed is known once its task has ended, right after the signal.
      if (!pause_until(std::chrono::seconds(login_wait_s_), [&attempt] { return attempt->ended.load(); })) return;
      say("login failed" + (attempt->ended && !attempt->failure.empty()
                                ? ": " + printable_excerpt(attempt->failure, 2 * kExcerptChars)
                                : std::string()));
      return;
    }
    say("login " + outcome);
    if (outcome.compare(0, 3, "ok ") != 0) return;
    // The environment now holds the new user's list.
    arch_.get_morpheus()->unload_all_cubes();
    arch_.get_morpheus()->load_all_cubes();
    report_cubes();
  }

  void install(const std::string& key, const std::string& version) {
    auto* catalogue = boost::any_cast<orvia::nimbra::cube_svc*>(orvia::context::get(L"cube_svc"));
    std::wstring wide_key = platform::utf8_to_wide(key);
    std::wstring wide_version = platform::utf8_to_wide(version);
    orvia::cube_item::sptr item;
    std::string err;
    if (!catalogue->find(wide_key, wide_version, item, err) || !item) {
      say("install failed: not in the catalogue: " + printable_excerpt(key, kExcerptChars) +
          (err.empty() ? "" : " (" + printable_excerpt(err, kExcerptChars) + ")"));
      return;
    }
    orvia::cube_download_task download(item.get(), true);
    download.execute(log_ins(log_def::main_log));
    orvia::cubes_nav* bar = arch_.get_morpheus()->get_cubes();
    const orvia::cube_ins_box::sptr before = bar->get_cube_ins(item->key);
    arch_.get_morpheus()->install_cube(item.get());
    const orvia::cube_ins_box::sptr after = bar->get_cube_ins(item->key);
    if (!after || after == before) {
      // The platform refused it and said so in its error box.
      say("install refused " + platform::wide_to_utf8(item->key) + (before ? ": installed already" : ": not placed"));
    } else {
      say("installed " + platform::wide_to_utf8(item->key) + " " + platform::wide_to_utf8(item->version));
    }
    report_cubes();
  }

  orvia::architect& arch_;
  const int signal_fd_;
  const int login_wait_s_;
  bool stopping_ = false;
  std::shared_ptr<login_attempt> last_login_;
  login_outcome login_;
  std::vector<boost::signals2::scoped_connection> links_;
};

// Watches the stop signals on a thread of its own, for the moments the
// command loop does not (a command waiting for a cloud call): a signal ends
// every cloud call under way or to come, so the stop never waits for a cloud
// that does not answer. It only looks; the command loop reads the signal.
class stop_watcher {
 public:
  explicit stop_watcher(int signal_fd) : done_fd_(::eventfd(0, EFD_CLOEXEC)) {
    if (done_fd_ < 0) return;
    thread_ = std::thread([this, signal_fd] {
      pollfd fds[2] = {{signal_fd, POLLIN, 0}, {done_fd_, POLLIN, 0}};
      while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
      }
      if (fds[0].revents & POLLIN) orvia::curl_accessor::abort_all_transfers();
    });
  }
  ~stop_watcher() {
    if (done_fd_ < 0) return;
    const std::uint64_t one = 1;
    while (::write(done_fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
    ::close(done_fd_);
  }
  stop_watcher(const stop_watcher&) = delete;
  stop_watcher& operator=(const stop_watcher&) = delete;

 private:
  const int done_fd_;
  std::thread thread_;
};

int run_host(int argc, char** argv) {
  options chosen;
  try {
    chosen = read_options(argc, argv);
  } catch (const bad_input& e) {
    std::cerr << "Velmora: " << e.what() << "\n" << kUsage;
    return 2;
  }
  if (chosen.help) {
    std::cout << kUsage;
    return 0;
  }

  // The stop signals are read from a descriptor by the command loop; every
  // thread the platform starts inherits the blocked mask (programs it
  // starts get the default one back).
  sigset_t stops;
  sigemptyset(&stops);
  for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, number);
  ::sigprocmask(SIG_BLOCK, &stops, nullptr);
  const int signal_fd = ::signalfd(-1, &stops, SFD_CLOEXEC);
  if (signal_fd < 0) {
    std::cerr << "Velmora: signalfd: " << std::strerror(errno) << "\n";
    return 1;
  }
  ::signal(SIGPIPE, SIG_IGN);
  auto watcher = std::make_unique<stop_watcher>(signal_fd);

  std::unique_ptr<orvia::brenmar_run_stg> strategy;
  try {
    strategy = strategy_of(chosen);
  } catch (const bad_input& e) {
    std::cerr << "Velmora: " << e.what() << "\n" << kUsage;
    return 2;
  }

  console_prompt question_box(chosen.answer_yes);
  console_err_prompt error_box;
  orvia::prompt_admin::regist_msg_box(&question_box);
  orvia::prompt_admin::regist_err_box(&error_box);

  int status = 0;
  try {
    orvia::architect arch(chosen.world, strategy.get());
    arch.start_work();
    say("started " + platform::wide_to_utf8(chosen.world) + " " + chosen.strategy +
        " need_login=" + (arch.need_login() ? "1" : "0"));
    {
      host stand_in(arch, signal_fd, chosen.login_wait_s);
      try {
        arch.get_morpheus()->load_all_cubes();
        stand_in.report_cubes();
      } catch (const std::exception& e) {
        say("load failed: " + describe(e));
      }
      stand_in.serve();
      say("stopping");
      arch.stop_work();
    }
  } catch (const std::exception& e) {
    say("start failed: " + describe(e));
    status = 1;
  }
  orvia::prompt_admin::regist_msg_box(nullptr);
  orvia::prompt_admin::regist_err_box(nullptr);
  watcher.reset();
  ::close(signal_fd);
  if (status == 0) say("stopped");
  return status;
}

}  // namespace
}  // namespace velmora_host

int main(int argc, char** argv) {
  ::setvbuf(stdout, nullptr, _IOLBF, 0);
  return velmora_host::run_host(argc, argv);
}
