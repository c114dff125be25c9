// A second process on the platform environment, for the tests of files that
// several processes write. It starts the environment of its build tree and
// then, by its first argument:
//   save-users N GO    prints "ready", waits for the file GO, logs users 42
//                      and 43 in by turns N times (each rewrites
//                      current_user.json), prints "done"
//   write-cubes N GO   prints "ready", waits for GO, writes my_cubes.json N
//                      times through mainconfs_wstream, prints "done"
//   hold               prints "started" and ends when stdin closes
//   hold-changed       the same, with a cube "from_peer" added to my cubes
//                      in memory only
// Exit 0 on success, 1 with the error on stderr.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "bus/brenmar/brenmar_env.h"

namespace {

void wait_for_file(const std::string& path) {
  while (!std::filesystem::exists(path)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void wait_for_stdin_to_close() {
  char c;
  while (::read(0, &c, 1) > 0) {
  }
}

orvia::cube_conf::sptr cube(const std::wstring& key, int pos) {
  orvia::cube_conf::sptr entry(new orvia::cube_conf);
  entry->key = key;
  entry->version = L"1.0.0." + std::to_wstring(pos);
  entry->pos_index = pos;
  return entry;
}

int run(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  orvia::brenmar_env* env = orvia::brenmar_env::ins();
  env->start_init(L"velmora_brenmar", nullptr);
  if (command == "save-users" && argc == 4) {
    std::cout << "ready" << std::endl;
    wait_for_file(argv[3]);
    for (int n = 0; n < std::stoi(argv[2]); ++n) {
      orvia::user_profile profile;
      profile.id = 42 + n % 2;
      profile.username = L"peer" + std::to_wstring(profile.id);
      profile.password = L"enciphered" + std::to_wstring(n);
      env->on_login_suc(&profile);
    }
    std::cout << "done" << std::endl;
    return 0;
  }
  if (command == "write-cubes" && argc == 4) {
    std::cout << "ready" << std::endl;
    wait_for_file(argv[3]);
    for (int n = 0; n < std::stoi(argv[2]); ++n) {
      orvia::cube_list_conf list;
      for (int k = 0; k <= n % 5; ++k) list.cubes[L"peer" + std::to_wstring(k)] = cube(L"peer" + std::to_wstring(k), k);
      *env->mainconfs_wstream(L"my_cubes.json") << list.to_string();
    }
    std::cout << "done" << std::endl;
    return 0;
  }
  if (command == "hold" || command == "hold-changed") {
    if (command == "hold-changed") {
      auto records = env->lock_records();
      env->get_my_cubes()->cubes[L"from_peer"] = cube(L"from_peer", 9);
    }
    std::cout << "started" << std::endl;
    wait_for_stdin_to_close();
    return 0;
  }
  std::cerr << "unknown command" << std::endl;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "failed: " << e.what() << std::endl;
    return 1;
  }
}
