#include "tests/core/housekeeping/lingering_delete.h"

#include <dlfcn.h>

#include <cstddef>
#include <thread>

namespace memctrl_test {
namespace {

thread_local std::chrono::microseconds lingering{0};

typedef void (*unsized_delete_fn)(void*);
typedef void (*sized_delete_fn)(void*, std::size_t);

// The definitions this binary's replacements stand in front of.
unsized_delete_fn next_unsized() {
  static const auto next = reinterpret_cast<unsized_delete_fn>(::dlsym(RTLD_NEXT, "_ZdlPv"));
  return next;
}

sized_delete_fn next_sized() {
  static const auto next = reinterpret_cast<sized_delete_fn>(::dlsym(RTLD_NEXT, "_ZdlPvm"));
  return next;
}

void linger() {
  if (lingering.count() > 0) std::this_thread::sleep_for(lingering);
}

}  // namespace

lingering_deletes::lingering_deletes(std::chrono::microseconds pause) { lingering = pause; }

lingering_deletes::~lingering_deletes() { lingering = std::chrono::microseconds(0); }

}  // namespace memctrl_test

void operator delete(void* pointer) noexcept {
  memctrl_test::linger();
  memctrl_test::next_unsized()(pointer);
}

void operator delete(void* pointer, std::size_t size) noexcept {
  memctrl_test::linger();
  memctrl_test::next_sized()(pointer, size);
}
