// The proxy engine's environment: where its three logs go.
#pragma once

#include <string>

namespace http {

// Default visibility: each deliverable that compiles the proxy engine in
// offers the log set-up to its hosts.
class __attribute__((visibility("default"))) http_env {
 public:
  // Points the proxy's logs at files in `dir` (the name is appended to it as
  // it stands, so a trailing separator is harmless):
  //   kind 1  dir + "\seer_main.log"  connections and general events
  //   kind 4  dir + "\seer_fps.log"   caches, cache strategies, timing
  //   kind 5  dir + "\seer_data.log"  parsers and captured data
  // Each line: the time as "$hh:$mm.$ss ", the running number, the message
  // and a line end; appended to and flushed per line; no console, no
  // debugger output. The lines made before are written out, and from now on
  // the three logs drop debug lines (threshold 2000). A kind that the
  // process set up before keeps its prefixes and destinations and gains the
  // file, whose lines carry the format above. Checks nothing, reports
  // nothing: a file that cannot be opened is reported by the log kit.
  // Thread-safe; meant to run once per process.
  static void init_logs(const std::wstring& dir);
};

}  // namespace http
