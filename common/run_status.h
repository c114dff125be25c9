// The state of the running platform (process-context key "run_status").
#pragma once

#include <ostream>
#include <string>

#include "bus/json/json_value.h"
#include "common/conf_base.h"

namespace orvia {

struct ORVIA_SHARED_TYPE run_status : conf_utls<run_status>, conf_base {
  bool on_line = false;    // the cloud service is reachable
  int release_status = 0;  // 0 dev, 1 alpha, 2 release
  int cube_status = 0;
  int run_mode = 0;

  std::string to_string() const override;
};

// The release status of an env.dat word: 0 for "dev", 1 for "alpha", 2 for
// any other word, the empty one included (case counts: "DEV" is 2).
int release_status_of(const std::wstring& word);

// The first whitespace-delimited word of the env.dat file at `path` (read as
// UTF-8); "" when the file does not open or holds no word.
std::wstring read_env_word(const std::wstring& path);

std::ostream& write_run_status(std::ostream& out, const run_status& status);
std::ostream& write_run_status(const run_status& status, std::ostream& out);

// release_status, on_line, cube_status, run_mode: all optional numbers.
void read_run_status(const json::value& root, run_status& status);

}  // namespace orvia
