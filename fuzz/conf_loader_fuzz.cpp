// Feeds arbitrary bytes, as the content of a configuration file, to the one
// loader for each record the platform environment loads: the loader may only
// fill the record or throw orvia::conf_err, and its text names the file,
// never the content (a damaged profile must not put its password in a log).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/brenmar_conf.h"
#include "common/conf_loader.h"
#include "common/cube_conf.h"
#include "common/orvia_err.h"
#include "common/system_conf.h"
#include "common/user_profile.h"

namespace {

const wchar_t kFile[] = L"/conf/1000/fuzzed.json";

bool starts_with(const std::wstring& text, const std::wstring& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

template <class T>
void load(const std::string& text, void (*reader)(const json::value&, T&)) {
  T record;
  try {
    orvia::load_conf(text, kFile, record, reader);
  } catch (const orvia::conf_err& e) {
    const std::wstring message = e.msg();
    const std::wstring file = std::wstring(L" : ") + kFile;
    const bool parse_failure = message == std::wstring(L"load conf failed! content") + file;
    const bool reader_failure = starts_with(message, L"解析json内容失败! ") && message.size() >= file.size() &&
                                message.compare(message.size() - file.size(), file.size(), file) == 0;
    if (!parse_failure && !reader_failure) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  load(text, orvia::read_brenmar_conf);
  load(text, orvia::read_cube_list_conf);
  load(text, orvia::read_user_profile);
  load(text, orvia::read_system_conf);
  return 0;
}
