// Feeds arbitrary texts to the stand-in host's readers: as task times, a
// refused text leaves the schedule as it was and an accepted one gives
// periods of at least a second; as a command line, no word is empty or
// holds a blank, and its argument check answers for any words; as a text of
// others for a status line, the excerpt holds no control byte, is
// well-formed UTF-8, and is no longer than its limit and the cut mark.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/text.h"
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
  const std::vector<std::string> words = velmora_host::command_words(text);
  for (const std::string& word : words)
    if (word.empty() || word.find_first_of(" \t") != std::string::npos) std::abort();
  const std::string problem = velmora_host::argument_problem(words);
  if (!problem.empty() && (words.empty() || velmora_host::command_usage(words[0]).empty())) std::abort();
  const std::string excerpt = velmora_host::printable_excerpt(text, 80);
  std::size_t characters = 0;
  for (std::size_t at = 0; at < excerpt.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(excerpt[at]);
    if (c < 0x20 || c == 0x7F) std::abort();
    if ((c & 0xC0) != 0x80) ++characters;
  }
  if (characters > 80 + std::string("... (18446744073709551615 bytes)").size()) std::abort();
  if (platform::wide_to_utf8(platform::utf8_to_wide(excerpt)) != excerpt) std::abort();
  return 0;
}
