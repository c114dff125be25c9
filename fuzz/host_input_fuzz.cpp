// Feeds arbitrary texts to the stand-in host's readers: as task times, a
// refused text leaves the schedule as it was and an accepted one gives
// periods of at least a second; as a command line, no word is empty or
// holds a blank.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/velmora_host/host_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  orvia::main_run_schedule schedule;
  try {
    velmora_host::apply_task_times(text, schedule);
    for (const orvia::periodic_timing& t : {schedule.cube_upgrade, schedule.host_upgrade, schedule.memctrl})
      if (t.period_s < 1 || t.period_s > 86400 || t.first_delay_s < 0 || t.first_delay_s > 86400) std::abort();
  } catch (const velmora_host::bad_input&) {
    if (schedule.cube_upgrade.period_s != 3600 || schedule.host_upgrade.period_s != 7200 ||
        schedule.memctrl.period_s != 5)
      std::abort();
  }
  for (const std::string& word : velmora_host::command_words(text))
    if (word.empty() || word.find_first_of(" \t") != std::string::npos) std::abort();
  return 0;
}
