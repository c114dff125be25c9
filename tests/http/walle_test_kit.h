// Runs one parser machine over scripted channels to its end and gathers
// what a test looks at: the record, the bytes passed on, the blocks they
// went in, how the machine ended. Also a capture strategy with a fixed
// answer, and the lines a process log receives.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "http/catch_stg.h"
#include "http/request.h"
#include "http/response.h"
#include "platform/context/xlogger.h"

namespace http_test {

// Wants every exchange or none; notes what it saw when asked.
class fixed_catch : public http::catch_stg {
 public:
  explicit fixed_catch(bool answer) : answer_(answer) {}
  bool cacu_need(boost::shared_ptr<http::request> requ) override;
  void proc_catch(boost::shared_ptr<http::request>, boost::shared_ptr<http::response>) override {}

  int asked = 0;
  std::size_t headers_when_asked = 0;
  bool body_when_asked = false;

 private:
  bool answer_;
};

struct machine_outcome {
  std::string forwarded;            // bytes passed on through the writer
  std::vector<std::size_t> blocks;  // sizes of the writes
  boost::system::error_code error;  // what the completion got (the first time)
  int completions = 0;
  bool finished = false;
  std::size_t consumed = 0;  // input bytes the reader handed out
  boost::shared_ptr<fixed_catch> stg;
};

struct requ_outcome : machine_outcome {
  boost::shared_ptr<http::request> requ;
};

struct resp_outcome : machine_outcome {
  boost::shared_ptr<http::response> resp;
};

struct run_options {
  std::set<std::size_t> cuts;  // where reads stop (script_bio.h)
  bool need = false;           // the capture strategy's answer
  bool eof_with_last = false;  // the end of stream comes with the last bytes
  std::string method = "GET";  // the request a response answers
};

// `message`, a request as the proxy sends it on but without the Via entry
// it adds, with that entry put at the end of its head, where
// request::write_head puts it. A text without a whole head comes back as
// it is.
std::string with_via(const std::string& message);

// The captured bytes of a body; "(none)" when nothing was kept.
std::string captured(const boost::shared_ptr<http::fix_buf_t>& body);

requ_outcome run_request(const std::string& input, const run_options& options = run_options());
resp_outcome run_response(const std::string& input, const run_options& options = run_options());

// The lines written to a process log from now on (its set-up completed with
// this destination alone).
class log_lines {
 public:
  explicit log_lines(log_def::def_t kind);
  const std::vector<std::string>& lines() const { return *lines_; }
  // True when some line holds `text`.
  bool has(const std::string& text) const;
  // How many lines hold `text`.
  int count(const std::string& text) const;

 private:
  std::shared_ptr<std::vector<std::string>> lines_;
};

}  // namespace http_test
