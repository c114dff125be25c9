// Feeds arbitrary bytes, as the UTF-8 text the inter-process map holds under
// "kestin_conf" or "user_profile", to the archive readers of both records: a
// reader may only fill its record or throw orvia::conf_err "bad archive: ...",
// and a record it filled comes back the same from its own archive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/conf_archive.h"
#include "common/orvia_err.h"
#include "platform/text.h"

namespace {

bool same(const orvia::kestin_conf& a, const orvia::kestin_conf& b) {
  return a.appdata_home == b.appdata_home && a.kestin_home == b.kestin_home;
}

bool same(const orvia::user_profile& a, const orvia::user_profile& b) {
  return a.spare_flag == b.spare_flag && a.id == b.id && a.username == b.username && a.password == b.password &&
         a.email == b.email && a.create == b.create && a.spare_value == b.spare_value;
}

template <class Record>
void read(const std::wstring& text) {
  Record record;
  try {
    orvia::read_archive_text(text, record);
  } catch (const orvia::conf_err& e) {
    if (std::wstring(e.msg()).rfind(L"bad archive: ", 0) != 0) std::abort();
    return;
  }
  Record again;
  orvia::read_archive_text(orvia::to_archive_text(record), again);
  if (!same(record, again)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring text = platform::utf8_to_wide(std::string(reinterpret_cast<const char*>(data), size));
  read<orvia::kestin_conf>(text);
  read<orvia::user_profile>(text);
  return 0;
}
