/*
 * Reads the counter through the pointer stored in the process map; an absent key throws
 * bad_any_cast.
 */
#include "platform/context/context.h"
#include "tests/platform/context/sample_counter.h"

extern "C" int read_counter() {
  return boost::any_cast<sample_counter*>(orvia::context::get(L"sample_counter"))->value;
}
