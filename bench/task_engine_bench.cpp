// Trivial tasks per second through the real-time unit of the task dispatcher
// (two workers) beside boost::asio::thread_pool with two threads running the
// same work (one task object per item). Each iteration hands over a batch of
// tasks and waits until the last of them has run; items_per_second is the
// figure to compare.
//
// The real-time log's threshold is raised to info, as the worker's per-task
// debug lines would otherwise measure the log rather than the engine.
#include <benchmark/benchmark.h>

#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/make_shared.hpp>
#include <condition_variable>
#include <mutex>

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

BENCHMARK(realtime_unit)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(asio_thread_pool)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
