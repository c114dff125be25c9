// A farm browser that saves friend lists until it is killed, for the test
// that kills it with SIGKILL in the middle of a list: opens the farm store at
// `path`, then for n = first, first + 1, ... writes "saving n", saves list n
// in one go (save_all, one transaction) and writes "saved n". List n holds
// kFriends friends of its own (qzone, uids n * 1000 + 0 .. kFriends - 1)
// and the kFriends friends every list holds (xiaoyou, uids 1 .. kFriends),
// whose money becomes n. Ends when its stdin closes.
//   farm_saver_peer <path> <first>
#include <poll.h>
#include <unistd.h>

#include <boost/make_shared.hpp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "browser/farm_store.h"

namespace {

constexpr int kFriends = 300;

orvia::friend_info::sptr friend_of(std::int64_t uid, int platform, int money) {
  auto row = boost::make_shared<orvia::friend_info>();
  row->uid = uid;
  row->platform = platform;
  row->qq = std::to_wstring(uid);
  row->name = L"友" + std::to_wstring(uid);
  row->money = money;
  return row;
}

bool stdin_closed() {
  pollfd in{0, POLLIN, 0};
  char byte;
  return ::poll(&in, 1, 0) > 0 && ::read(0, &byte, 1) <= 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  try {
    orvia::open_farm_db(argv[1]);
    for (int n = std::atoi(argv[2]); !stdin_closed(); ++n) {
      orvia::friend_info::sptr_vector_t list;
      for (int i = 0; i < kFriends; ++i) {
        list.push_back(friend_of(static_cast<std::int64_t>(n) * 1000 + i, 1, n));
        list.push_back(friend_of(1 + i, 0, n));
      }
      std::printf("saving %d\n", n);
      std::fflush(stdout);
      orvia::save_all(list);
      std::printf("saved %d\n", n);
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
