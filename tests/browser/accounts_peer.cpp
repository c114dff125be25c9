// A second browser process for the accounts-file tests: upserts `count`
// accounts named "<prefix>-<n>" into the accounts file `path`, each in an
// operation of its own, as the account manager does.
//   accounts_peer <path> <prefix> <count>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "browser/account_info.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::wstring path = platform::utf8_to_wide(argv[1]);
  const std::string prefix = argv[2];
  const int count = std::atoi(argv[3]);
  for (int n = 0; n < count; ++n) {
    orvia::account_info::sptr record(new orvia::account_info);
    record->qq = platform::utf8_to_wide(prefix + "-" + std::to_string(n));
    record->uid = n;
    orvia::account_list list(path);
    if (!list.upsert(record)) {
      std::fprintf(stderr, "upsert %d failed\n", n);
      return 1;
    }
  }
  return 0;
}
