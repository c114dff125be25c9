/*
 * Writes a run_status as named fields and reads it back from a parsed JSON value, and supplies the
 * env.dat word that release_status_of() turns into a number. The writer and the reader share four
 * keys, so renaming one means changing both.
 */
#include "common/run_status.h"

#include <fstream>
#include <sstream>

#include "common/conf_json_text.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace orvia {

int release_status_of(const std::wstring& word) {
  if (word == L"dev") return 0;
  if (word == L"alpha") return 1;
  return 2;
}

std::wstring read_env_word(const std::wstring& path) {
  std::string word;
  std::ifstream in(platform::native_path(path), std::ios::binary);
  // Extraction stops at white space, so a line end after the word is dropped; release_status_of()
  // compares the whole word and would otherwise take "dev" for a release.
  if (in.good()) in >> word;
  return platform::utf8_to_wide(word);
}

std::string run_status::to_string() const {
  std::stringstream text;
  write_run_status(text, *this);
  return text.str();
}

std::ostream& write_run_status(std::ostream& out, const run_status& status) {
  return conf_text_writer(out)
      .flag("on_line", status.on_line)
      .number("release_status", status.release_status)
      .number("cube_status", status.cube_status)
      .number("run_mode", status.run_mode)
      .end();
}

std::ostream& write_run_status(const run_status& status, std::ostream& out) { return write_run_status(out, status); }

void read_run_status(const json::value& root, run_status& status) {
  conf_text_reader in(root);
  in.number("release_status", status.release_status, in.optional);
  in.flag("on_line", status.on_line, in.optional);
  in.number("cube_status", status.cube_status, in.optional);
  in.number("run_mode", status.run_mode, in.optional);
}

}  // namespace orvia
