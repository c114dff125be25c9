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

std::ostream& write_run_status(std::ostream& out, const run_status& status);
std::ostream& write_run_status(const run_status& status, std::ostream& out);

// release_status, on_line, cube_status, run_mode: all optional numbers.
void read_run_status(const json::value& root, run_status& status);

}  // namespace orvia
