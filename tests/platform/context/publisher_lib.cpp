#include <deque>

#include "platform/context/context.h"
#include "tests/platform/context/sample_counter.h"

// The library owns what it publishes for the life of the process, as the
// map's writers do.
extern "C" void publish_counter(int value) {
  static std::deque<sample_counter> owned;
  owned.emplace_back();
  owned.back().value = value;
  orvia::context::set(L"sample_counter", &owned.back());
}
