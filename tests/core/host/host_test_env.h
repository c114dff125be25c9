// Shared set-up of the cube hosting tests: a data home whose settings are
// published as "main_conf", the test cubes copied into its runtime folder
// under designed names, the cubes' call log, an in-memory catalogue, boxes
// that record what the platform shows, and the hub signals counted.
#pragma once

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/signals2/connection.hpp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bus/brenmar/brenmar_env.h"
#include "bus/brenmar/neo.h"
#include "cloud/cloud_services.h"
#include "common/brenmar_conf.h"
#include "common/orvia_err.h"
#include "core/host/cubes_nav.h"
#include "core/host/prompt_admin.h"
#include "platform/context/context.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "tests/support/child_process.h"
#include "tests/support/own_log.h"

namespace host_test {

// Slots in the platform's ABI: a pointer to a virtual member holds 1 + the
// slot's byte offset in its first word.
template <class F>
std::size_t slot_of(F member) {
  std::size_t word = 0;
  std::memcpy(&word, &member, sizeof(word));
  return (word - 1) / sizeof(void*);
}

inline std::vector<std::string>& main_log_lines() { return log_test::kept_main_log_lines(); }

inline bool logged(const std::string& part) {
  for (const std::string& line : main_log_lines())
    if (line.find(part) != std::string::npos) return true;
  return false;
}

// The catalogue: entries by key; find answers the entry of a listed key.
class memory_catalogue : public orvia::nimbra::cube_svc {
 public:
  void add(const std::wstring& key, const std::wstring& version) {
    auto item = boost::make_shared<orvia::cube_item>();
    item->key = key;
    item->version = version;
    item->name = L"name of " + key;
    items[key] = item;
  }
  int list_cubes(cube_type, orvia::cube_item::sptr_vector_t&, std::string&) override { return 0; }
  int set_cube(orvia::cube_item&, std::string, std::string&) override { return 0; }
  bool find(std::wstring& key, std::wstring&, orvia::cube_item::sptr& out, std::string& err) override {
    if (unreachable) throw orvia::nimbra_err(L"no route to the catalogue");
    auto found = items.find(key);
    if (found == items.end()) {
      err = "unknown cube";
      return false;
    }
    out = boost::make_shared<orvia::cube_item>(*found->second);
    return true;
  }

  std::map<std::wstring, orvia::cube_item::sptr> items;
  bool unreachable = false;
};

// A box that records every call as "set <type> <text>", "show", "answer",
// "summary <text>", "detail <text>".
struct recording_boxes : orvia::prompt, orvia::err_prompt {
  void set(const wchar_t* text, int type) override { events.push_back(L"set " + std::to_wstring(type) + L" " + text); }
  void show() override { events.push_back(L"show"); }
  bool answer() override {
    events.push_back(L"answer");
    return answer_yes;
  }
  void summary(const wchar_t* text) override { events.push_back(std::wstring(L"summary ") + text); }
  void detail(const wchar_t* text) override { events.push_back(L"detail"); }

  std::vector<std::wstring> events;
  bool answer_yes = true;
};

struct host_test : ::testing::Test {
  test_support::temp_folder home;
  orvia::brenmar_conf conf;
  memory_catalogue catalogue;
  recording_boxes boxes;
  std::vector<boost::signals2::scoped_connection> links;
  std::vector<std::wstring> removed;    // keys of signal 8
  std::vector<std::wstring> installed;  // keys of signal 10
  std::vector<std::wstring> loaded;     // keys of signal 9
  int cubes_loaded = 0;                 // signal 12

  void SetUp() override {
    orvia::brenmar_env::ins();
    main_log_lines().clear();
    conf.appdata_home = platform::utf8_to_wide(home.path()) + L"/Home";
    conf.make_dirs();
    orvia::context::set(L"main_conf", &conf);
    orvia::context::set(L"cube_svc", static_cast<orvia::nimbra::cube_svc*>(&catalogue));
    ::setenv("VELMORA_TEST_CUBE_LOG", calls_file().c_str(), 1);
    ::unsetenv("VELMORA_TEST_CUBE_FAIL");
    ::unsetenv("VELMORA_TEST_CUBE_ACTIVE");
    orvia::neo* hub = orvia::neo::ins();
    links.emplace_back(hub->cube_removed.connect([this](orvia::cube_item* item) { removed.push_back(item->key); }));
    links.emplace_back(hub->cube_installed.connect([this](orvia::cube_item* item) { installed.push_back(item->key); }));
    links.emplace_back(hub->cube_item_loaded.connect([this](orvia::cube_item* item) { loaded.push_back(item->key); }));
    links.emplace_back(hub->cube_loaded.connect([this](orvia::cube*) { ++cubes_loaded; }));
  }
  void TearDown() override {
    orvia::cubes_nav::ins()->unload_all_cube();
    links.clear();
    orvia::prompt_admin::regist_msg_box(nullptr);
    orvia::prompt_admin::regist_err_box(nullptr);
    orvia::prompt_admin::regist_box_thread(std::thread::id());
    orvia::context::erase(L"main_conf");
    orvia::context::erase(L"cube_svc");
    auto records = orvia::brenmar_env::ins()->lock_records();
    orvia::brenmar_env::ins()->get_my_cubes()->cubes.clear();
  }

  void register_boxes() {
    orvia::prompt_admin::regist_msg_box(&boxes);
    orvia::prompt_admin::regist_err_box(&boxes);
  }

  std::string runtime_folder() const { return platform::native_path(conf.runtime_path()); }
  std::string calls_file() const { return home.path() + "/calls.log"; }

  // Copies the test cube `built` ("recording", "load_fails"...) into the
  // runtime folder as the file of the designed name ("k_1.0.dll").
  std::string place_cube(const std::string& built, const std::wstring& designed) {
    const std::string target = runtime_folder() + "/" + platform::wide_to_utf8(platform::program_file_name(designed));
    // A new file each time: a library of the same name may have been mapped.
    std::filesystem::remove(target);
    std::filesystem::copy_file(std::string(TEST_CUBES_DIR) + "/test_cube_" + built + ".so", target,
                               std::filesystem::copy_options::overwrite_existing);
    return target;
  }

  // The cubes' calls since the last take, without the library names when
  // `with_names` is false.
  std::vector<std::string> take_calls(bool with_names = false) {
    std::vector<std::string> lines;
    std::ifstream in(calls_file());
    std::string line;
    while (std::getline(in, line)) {
      if (!with_names) line = line.substr(line.find(' ') + 1);
      lines.push_back(line);
    }
    std::filesystem::remove(calls_file());
    return lines;
  }

  // An entry of the user's cube list (the environment's, as the facade reads it).
  void list_entry(const std::wstring& key, const std::wstring& version, int pos) {
    auto entry = boost::make_shared<orvia::cube_conf>();
    entry->key = key;
    entry->version = version;
    entry->pos_index = pos;
    auto records = orvia::brenmar_env::ins()->lock_records();
    orvia::brenmar_env::ins()->get_my_cubes()->cubes[key] = entry;
  }
  orvia::cube_list_conf* my_cubes() { return orvia::brenmar_env::ins()->get_my_cubes(); }

  // The cubes folder as the cube's load receives it.
  std::string modules_folder() const { return platform::wide_to_utf8(conf.modules_path()); }
};

}  // namespace host_test
