// Feeds arbitrary bytes, as the content of qqfarm_accounts.json, to the
// accounts-file reader: it may only accept (the list it read then comes back
// the same from the text written for it) or refuse with the output list
// untouched; it never throws or crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "browser/account_info.h"

namespace {

bool same(const orvia::account_info& a, const orvia::account_info& b) {
  return a.uid == b.uid && a.qq == b.qq && a.pwd == b.pwd && a.name == b.name && a.headpic == b.headpic &&
         a.lasttime == b.lasttime;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<orvia::account_info::sptr> list;
  if (!orvia::read_accounts_text(text, list)) {
    if (!list.empty()) std::abort();
    return 0;
  }
  // Texts are cut at their first zero character when read, so a written
  // list reads back as itself.
  std::vector<orvia::account_info::sptr> again;
  if (!orvia::read_accounts_text(orvia::accounts_text(list), again)) std::abort();
  if (again.size() != list.size()) std::abort();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!same(*list[i], *again[i])) std::abort();
    orvia::account_info one;
    if (!one.from_json(list[i]->to_json()) || !same(one, *list[i])) std::abort();
  }
  return 0;
}
