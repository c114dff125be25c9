// A type that one test library publishes in the process map and another
// reads back. Default visibility keeps its type information one across the
// libraries, as the context library requires of such types.
#pragma once

struct __attribute__((visibility("default"))) sample_counter {
  int value = 0;
};

extern "C" __attribute__((visibility("default"))) void publish_counter(int value);
extern "C" __attribute__((visibility("default"))) int read_counter();
