// The cube bar filled while the user's list changes under it: another
// thread swaps the list (a login restart) or removes an entry (an uninstall)
// while the catalogue answers. Run under ThreadSanitizer too.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "core/host/cubes_nav.h"
#include "tests/core/host/host_test_env.h"

namespace host_test {
namespace {

using orvia::cube_conf;
using orvia::cube_list_conf;
using orvia::cubes_nav;
using wstrings = std::vector<std::wstring>;

cube_conf::sptr entry_of(const std::wstring& key, int pos) {
  auto entry = boost::make_shared<cube_conf>();
  entry->key = key;
  entry->version = L"1.0";
  entry->pos_index = pos;
  return entry;
}

// A catalogue whose first find waits until another thread has changed the
// list (under the environment's records lock, as the environment does) and
// only then answers.
class changing_catalogue : public memory_catalogue {
 public:
  explicit changing_catalogue(std::function<void()> change) : change_(std::move(change)) {}
  ~changing_catalogue() override {
    if (changer_.joinable()) changer_.join();
  }

  bool find(std::wstring& key, std::wstring& version, orvia::cube_item::sptr& out, std::string& err) override {
    if (!changer_.joinable()) {
      changer_ = std::thread([this] {
        {
          auto records = orvia::brenmar_env::ins()->lock_records();
          change_();
        }
        std::lock_guard<std::mutex> guard(mutex_);
        changed_ = true;
        done_.notify_all();
      });
      std::unique_lock<std::mutex> lock(mutex_);
      done_.wait(lock, [this] { return changed_; });
    }
    return memory_catalogue::find(key, version, out, err);
  }

 private:
  std::function<void()> change_;
  std::thread changer_;
  std::mutex mutex_;  // guards changed_
  std::condition_variable done_;
  bool changed_ = false;
};

struct cubes_nav_init : host_test {};

struct swap_case {
  const char* what;
  std::vector<std::pair<std::wstring, int>> listed;  // key, place, before the change
  // Changes the list; gets it and the entries listed before.
  std::function<void(cube_list_conf&, std::map<std::wstring, cube_conf::sptr>&)> change;
  std::map<int, std::wstring> places;  // the bar afterwards: occupied places by key
  std::map<std::wstring, int> new_entries;  // entries the change put in, by key, with their places
};

TEST_F(cubes_nav_init, entries_that_left_the_list_while_the_catalogue_answered_get_no_place) {
  const swap_case cases[] = {
      {"a login restart swaps the whole list",
       {{L"a", 2}, {L"b", 5}},
       [](cube_list_conf& list, std::map<std::wstring, cube_conf::sptr>&) {
         cube_list_conf next;
         next.cubes[L"c"] = entry_of(L"c", 0);
         list.cubes.swap(next.cubes);
       },
       {},
       {{L"c", 0}}},
      {"an uninstall removes one entry",
       {{L"a", 2}, {L"b", 5}},
       [](cube_list_conf& list, std::map<std::wstring, cube_conf::sptr>&) { list.cubes.erase(L"b"); },
       {{2, L"a"}},
       {}},
      {"a reread list holds a new entry under the same key",
       {{L"a", 3}, {L"b", 3}},
       [](cube_list_conf& list, std::map<std::wstring, cube_conf::sptr>&) { list.cubes[L"b"] = entry_of(L"b", 3); },
       {{3, L"a"}},
       {{L"b", 3}}},
      {"an upgrade changes an entry's version",
       {{L"a", 1}, {L"b", 4}},
       [](cube_list_conf&, std::map<std::wstring, cube_conf::sptr>& before) { before[L"b"]->version = L"2.0"; },
       {{1, L"a"}},
       {}},
  };
  for (const swap_case& c : cases) {
    SCOPED_TRACE(c.what);
    cube_list_conf list;
    std::map<std::wstring, cube_conf::sptr> before;
    std::map<std::wstring, int> places_before;
    for (const auto& [key, pos] : c.listed) {
      catalogue.add(key, L"1.0");
      before[key] = list.cubes[key] = entry_of(key, pos);
      places_before[key] = pos;
    }
    catalogue.add(L"c", L"1.0");
    changing_catalogue changing([&] { c.change(list, before); });
    changing.items = catalogue.items;

    cubes_nav::ins()->init(&list, &changing);

    wstrings expected(cubes_nav::place_count, L"EMPTY");
    for (const auto& [pos, key] : c.places) expected[pos] = key;
    wstrings names;
    for (const auto& box : cubes_nav::ins()->places()) names.push_back(box->name);
    EXPECT_EQ(expected, names);
    auto records = orvia::brenmar_env::ins()->lock_records();
    for (const auto& [key, entry] : before) {
      const auto listed = list.cubes.find(key);
      const bool still_listed =
          listed != list.cubes.end() && listed->second == entry && entry->version == L"1.0";
      if (!still_listed) {
        EXPECT_FALSE(cubes_nav::ins()->get_cube_ins(key)) << platform::wide_to_utf8(key);
        EXPECT_EQ(places_before[key], entry->pos_index) << "no renumbering of an entry that left the list";
      }
    }
    for (const auto& [key, pos] : c.new_entries) {
      ASSERT_EQ(list.cubes.count(key), 1u);
      EXPECT_EQ(pos, list.cubes[key]->pos_index) << "an entry the bar never asked about is left as it is";
    }
  }
}

}  // namespace
}  // namespace host_test
