// The real-time unit of the task dispatcher (two workers) beside
// boost::asio::thread_pool with two threads running the same work (one task
// object per item, run through execute):
//
// - realtime_unit, asio_thread_pool: trivial tasks per second. Each iteration
//   hands over a batch of tasks and waits until the last of them has run;
//   items_per_second is the figure to compare.
// - push_to_start_latency/burst:1 (idle) and /burst:100: the time from just
//   before a push to the start of the task's execute, p50 and p99 over every
//   task. Each iteration is a session with a fresh dispatcher and pool that
//   runs rounds on the two in random order, so both see the same machine; a
//   round pushes one task (idle) or 100 back to back (burst) into workers
//   that sleep, and waits until all have run. The counters give the
//   percentiles in microseconds and the unit/asio ratios.
//
// The real-time log's threshold is raised to info, as the worker's per-task
// debug lines would otherwise measure the log rather than the engine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/make_shared.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "core/task/report_able.h"
#include "core/task/task_dispatcher.h"

namespace {

constexpr int kBatch = 10000;

// Counts finished tasks and wakes the bench when a batch is done.
class batch_latch {
 public:
  void reset() { done_.store(0); }
  void count_one() {
    if (done_.fetch_add(1) + 1 == kBatch) {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_.notify_all();
    }
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return done_.load() == kBatch; });
  }

 private:
  std::atomic<int> done_{0};
  std::mutex mutex_;
  std::condition_variable finished_;
};

class trivial_task : public orvia::task, public orvia::no_report_task {
 public:
  explicit trivial_task(batch_latch* latch) : latch_(latch) {}
  bool stop_execute(bool) override { return true; }
  bool execute(xlogger_holder*) override {
    latch_->count_one();
    return true;
  }

 private:
  batch_latch* latch_;
};

void realtime_unit(benchmark::State& state) {
  *log_ins(log_def::rt_log)->level = orvia::log_info;
  batch_latch latch;
  orvia::task_dispatcher dispatcher;
  dispatcher.start_realtime();
  for (auto _ : state) {
    latch.reset();
    for (int i = 0; i < kBatch; ++i) dispatcher.push_realtime(boost::make_shared<trivial_task>(&latch));
    latch.wait();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void asio_thread_pool(benchmark::State& state) {
  batch_latch latch;
  boost::asio::thread_pool pool(2);
  for (auto _ : state) {
    latch.reset();
    // The same work as the unit's: one task object per item, run through execute.
    for (int i = 0; i < kBatch; ++i) {
      boost::shared_ptr<orvia::task> t = boost::make_shared<trivial_task>(&latch);
      boost::asio::post(pool, [t] { t->execute(nullptr); });
    }
    latch.wait();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  pool.join();
}

// --- push-to-start latency -------------------------------------------------

typedef std::chrono::steady_clock latency_clock;

// The tasks of one round: the latency of each, and a wake-up for the bench
// once the last has started.
class latency_round {
 public:
  explicit latency_round(int tasks) : samples_ns_(tasks), remaining_(tasks) {}
  void record(int index, latency_clock::duration latency) {
    samples_ns_[index] = std::chrono::duration_cast<std::chrono::nanoseconds>(latency).count();
    if (remaining_.fetch_sub(1) == 1) {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_.notify_all();
    }
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return remaining_.load() == 0; });
  }
  const std::vector<std::int64_t>& samples_ns() const { return samples_ns_; }

 private:
  std::vector<std::int64_t> samples_ns_;
  std::atomic<int> remaining_;
  std::mutex mutex_;
  std::condition_variable finished_;
};

// Notes when it starts against the time it was pushed.
class latency_task : public orvia::task, public orvia::no_report_task {
 public:
  latency_task(latency_round* round, int index) : round_(round), index_(index) {}
  // Just before the push; the push hands the value over to the worker.
  void mark_pushed() { pushed_ = latency_clock::now(); }
  bool stop_execute(bool) override { return true; }
  bool execute(xlogger_holder*) override {
    round_->record(index_, latency_clock::now() - pushed_);
    return true;
  }

 private:
  latency_round* round_;
  const int index_;
  latency_clock::time_point pushed_;
};

// One round on one side: makes the tasks first, then pushes them back to
// back through `push`, waits for all, and adds their latencies to `into`.
template <class Push>
void latency_round_on(int tasks, Push push, std::vector<std::int64_t>& into) {
  latency_round round(tasks);
  std::vector<boost::shared_ptr<latency_task>> made;
  made.reserve(tasks);
  for (int i = 0; i < tasks; ++i) made.push_back(boost::make_shared<latency_task>(&round, i));
  for (auto& t : made) {
    t->mark_pushed();
    push(boost::shared_ptr<orvia::task>(t));
  }
  round.wait();
  into.insert(into.end(), round.samples_ns().begin(), round.samples_ns().end());
}

double percentile_us(std::vector<std::int64_t> samples_ns, double fraction) {
  if (samples_ns.empty()) return 0;
  const size_t at = std::min(samples_ns.size() - 1, static_cast<size_t>(fraction * samples_ns.size()));
  std::nth_element(samples_ns.begin(), samples_ns.begin() + at, samples_ns.end());
  return samples_ns[at] / 1000.0;
}

// Rounds of each side, in random order, against one dispatcher and one pool,
// made in random order too: the side whose threads start first tends to
// come off worse on a busy machine.
void latency_session(int burst, int rounds, std::mt19937& order, std::vector<std::int64_t>& unit_ns,
                     std::vector<std::int64_t>& asio_ns) {
  std::unique_ptr<orvia::task_dispatcher> dispatcher;
  std::unique_ptr<boost::asio::thread_pool> pool;
  auto make_unit = [&] {
    dispatcher = std::make_unique<orvia::task_dispatcher>();
    dispatcher->start_realtime();
  };
  auto make_pool = [&] { pool = std::make_unique<boost::asio::thread_pool>(2); };
  if (order() & 1) {
    make_unit();
    make_pool();
  } else {
    make_pool();
    make_unit();
  }
  auto on_unit = [&](const orvia::task::sptr& t) { dispatcher->push_realtime(t); };
  auto on_asio = [&](const orvia::task::sptr& t) { boost::asio::post(*pool, [t] { t->execute(nullptr); }); };
  for (int round = 0; round < rounds; ++round) {
    const bool unit_first = order() & 1;
    for (int side = 0; side < 2; ++side) {
      if ((side == 0) == unit_first) {
        latency_round_on(burst, on_unit, unit_ns);
      } else {
        latency_round_on(burst, on_asio, asio_ns);
      }
      // Both sides' threads go back to sleep before the next round.
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  }
  pool->join();
}

// Each iteration is a session with threads of its own, so that where the
// system happens to place one side's threads does not decide a whole run.
void push_to_start_latency(benchmark::State& state) {
  const int burst = static_cast<int>(state.range(0));
  *log_ins(log_def::rt_log)->level = orvia::log_info;
  std::vector<std::int64_t> unit_ns, asio_ns;
  std::mt19937 order(20261217);
  for (auto _ : state) latency_session(burst, burst == 1 ? 60 : 10, order, unit_ns, asio_ns);
  const double unit_p50 = percentile_us(unit_ns, 0.50), unit_p99 = percentile_us(unit_ns, 0.99);
  const double asio_p50 = percentile_us(asio_ns, 0.50), asio_p99 = percentile_us(asio_ns, 0.99);
  state.counters["unit_p50_us"] = unit_p50;
  state.counters["unit_p99_us"] = unit_p99;
  state.counters["asio_p50_us"] = asio_p50;
  state.counters["asio_p99_us"] = asio_p99;
  state.counters["p50_unit/asio"] = asio_p50 > 0 ? unit_p50 / asio_p50 : 0;
  state.counters["p99_unit/asio"] = asio_p99 > 0 ? unit_p99 / asio_p99 : 0;
}

// burst:1 is the idle case: one task at a time into sleeping workers.
BENCHMARK(push_to_start_latency)
    ->ArgName("burst")
    ->Arg(1)
    ->Iterations(200)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(push_to_start_latency)
    ->ArgName("burst")
    ->Arg(100)
    ->Iterations(300)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(realtime_unit)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(asio_thread_pool)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
