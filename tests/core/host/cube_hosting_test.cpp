// Boxes, the cube bar and the facade with real test cubes in a temporary
// data home: message ids, the bar's places, install and removal, loading
// with a broken cube, the message table and reloading.
#include <boost/any.hpp>
#include <type_traits>

#include "core/host/cube_ins_box.h"
#include "core/host/cubes_nav.h"
#include "core/host/morpheus.h"
#include "tests/core/host/host_test_env.h"

namespace host_test {
namespace {

using orvia::cube_ins_box;
using orvia::cubes_nav;
using strings = std::vector<std::string>;
using wstrings = std::vector<std::wstring>;

// The name carried by a box on the bar that holds no cube.
const std::wstring kEmpty = L"EMPTY";

// The bar, the hub and the id counter are shared by the whole process, so SetUp puts the counter
// and the run status back to their starting values. Tests can then expect exact ids such as 10001.
struct hosting_test : host_test {
  void SetUp() override {
    host_test::SetUp();
    cube_ins_box::_ctrl_idg = 10000;
    // The lock is held until SetUp returns and so covers the write to the shared run status.
    auto records = orvia::brenmar_env::ins()->lock_records();
    orvia::brenmar_env::ins()->get_run_status()->cube_status = 0;
  }
  // A catalogued, listed cube whose library is the test cube `built`
  // ("" for none).
  void cube_at(const std::wstring& key, int pos, const std::string& built = "recording") {
    // A cube needs three things to load: a catalogue item, a list entry with its place, and a
    // library file. Passing "" leaves out the library, which gives a cube that gets its place on
    // the bar but fails to load.
    catalogue.add(key, L"1.0");
    list_entry(key, L"1.0", pos);
    if (!built.empty()) place_cube(built, key + L"_1.0.dll");
  }
  wstrings place_names() {
    wstrings names;
    for (const auto& box : cubes_nav::ins()->places()) names.push_back(box->name);
    return names;
  }
  // The calls that contain `part`.
  static strings calls_with(const strings& calls, const std::string& part) {
    // The match is by substring, so "load" would also find "unload" and "active" would find
    // "close_active". Callers that need one of them add the following argument, as in "load
    // 10005".
    strings found;
    for (const std::string& call : calls)
      if (call.find(part) != std::string::npos) found.push_back(call);
    return found;
  }
};

// Each load takes the next four ids from the counter: a gets 10001 to 10004, b 10005 to 10008, c
// 10009 to 10012.
TEST_F(hosting_test, three_loads_in_a_fresh_process_take_ids_four_by_four) {
  cube_at(L"a", 0);
  cube_at(L"b", 1, "");
  cube_at(L"c", 2);
  cubes_nav::ins()->init(my_cubes(), &catalogue);
  const auto& places = cubes_nav::ins()->places();
  places[0]->load();
  // b has no library, but its ids were drawn before that was found out. They are not given back,
  // which is why c starts at 10009.
  EXPECT_THROW(places[1]->load(), orvia::logic_err);
  places[2]->load();
  EXPECT_EQ(10001, places[0]->cube->ctrl().active_id);
  EXPECT_EQ(10004, places[0]->cube->ctrl().close_id);
  EXPECT_EQ(10005, places[1]->cube->ctrl().active_id) << "the failed box keeps its agent";
  EXPECT_EQ(10009, places[2]->cube->ctrl().active_id);
  EXPECT_EQ(10012, places[2]->cube->ctrl().close_id);
  // The counter holds the last id handed out, not the next free one.
  EXPECT_EQ(10012, cube_ins_box::_ctrl_idg);
  EXPECT_EQ(2, cubes_loaded) << "the missing library fires no signal";
  EXPECT_EQ((wstrings{L"a", L"c"}), loaded);
  EXPECT_EQ((strings{"a_1.0.so load 10001,10002,10003,10004 " + modules_folder() + "a-1.0",
                     "c_1.0.so load 10009,10010,10011,10012 " + modules_folder() + "c-1.0"}),
            take_calls(true));
}

TEST_F(hosting_test, box_without_main_conf_spends_no_ids) {
  // Without this entry the configuration is looked up in vain and the cast of the result throws.
  // That must happen before the counter moves, so it still stands at 10000.
  orvia::context::erase(L"main_conf");
  cube_ins_box box(0, std::wstring(L"a"), boost::make_shared<orvia::cube_conf>());
  EXPECT_THROW(box.load(), boost::bad_any_cast);
  EXPECT_EQ(10000, cube_ins_box::_ctrl_idg);
}

TEST_F(hosting_test, box_clear_and_redock) {
  cube_at(L"a", 0);
  // A box built from a place alone has no cube; redock on it must do nothing and leave it free.
  cube_ins_box empty(3);
  platform::RECT area{0, 0, 10, 10};
  empty.redock(1, area);
  EXPECT_TRUE(empty.is_free());
  cubes_nav::ins()->init(my_cubes(), &catalogue);
  auto box = cubes_nav::ins()->places()[0];
  box->load();
  // Discards the load call, so that the comparison below sees docking alone.
  take_calls();
  // The first redock finds the cube undocked and just docks it. The second has to undock it before
  // docking it to the new parent.
  box->redock(1, area);
  box->redock(2, area);
  EXPECT_EQ((strings{"dock 1 0,0,10,10", "undock", "dock 2 0,0,10,10"}), take_calls());
  // Just an address to pass on as a device context; the cube records "dc" for a non-null pointer.
  int dc_place = 0;
  cubes_nav::ins()->show_cube_btn(reinterpret_cast<platform::HDC*>(&dc_place));
  EXPECT_EQ((strings{"show_dock dc"}), take_calls());
  // clear makes the place free but keeps the cube pointer, so is_free does not mean that the cube
  // object is gone. It lives on until the box is replaced or destroyed.
  box->clear();
  EXPECT_TRUE(box->is_free());
  EXPECT_TRUE(box->cube);
}

// One list given to init, with the bar and the list entries expected afterwards. The two can
// differ: an entry that gets no box keeps its old place number.
struct init_case {
  const char* name;
  std::vector<std::pair<std::wstring, int>> entries;  // key, place
  wstrings unknown;                                  // listed, not catalogued
  wstrings places;                                   // expected names by place
  std::vector<int> entry_places;                     // the entries' places afterwards, in key order
};

TEST_F(hosting_test, init_builds_ten_places_from_the_list) {
  // Starts from ten empty places and writes the taken ones over them.
  auto names = [](std::map<int, std::wstring> taken) {
    wstrings out(10, kEmpty);
    for (auto& [pos, key] : taken) out[pos] = key;
    return out;
  };
  std::vector<std::pair<std::wstring, int>> full;
  // Eleven entries for ten places, the last asking for place 10, which is outside the range 0 to
  // 9. Counting from 100 keeps the keys equally long, so their alphabetical order is their numeric
  // order.
  for (int i = 0; i <= 10; ++i) full.push_back({L"c" + std::to_wstring(100 + i), i});
  std::map<int, std::wstring> full_places;
  for (int i = 0; i < 10; ++i) full_places[i] = L"c" + std::to_wstring(100 + i);
  // Entries are placed in one pass in key order, and one whose place is invalid or taken gets the
  // first free place. In "out of range", a (12) gets 0, b (-1) gets 1, and c, which asked for 0,
  // finds it taken and gets 2. In "duplicate place", a keeps 3 and b moves to 0. In "unknown
  // entry", x gets no box and keeps its 4. In "bar full", c110 finds nothing free and keeps its
  // 10.
  const init_case cases[] = {
      {"places 2 and 5", {{L"a", 2}, {L"b", 5}}, {}, names({{2, L"a"}, {5, L"b"}}), {2, 5}},
      {"unknown entry", {{L"a", 2}}, {L"x"}, names({{2, L"a"}}), {2, 4}},
      {"out of range", {{L"a", 12}, {L"b", -1}, {L"c", 0}}, {}, names({{0, L"a"}, {1, L"b"}, {2, L"c"}}), {0, 1, 2}},
      {"duplicate place", {{L"a", 3}, {L"b", 3}}, {}, names({{3, L"a"}, {0, L"b"}}), {3, 0}},
      {"bar full", full, {}, names(full_places), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const init_case& c : cases) {
    SCOPED_TRACE(c.name);
    orvia::cube_list_conf list;
    memory_catalogue known;
    for (const auto& [key, pos] : c.entries) {
      known.add(key, L"1.0");
      auto entry = boost::make_shared<orvia::cube_conf>();
      entry->key = key;
      entry->pos_index = pos;
      list.cubes[key] = entry;
    }
    for (const std::wstring& key : c.unknown) {
      auto entry = boost::make_shared<orvia::cube_conf>();
      entry->key = key;
      entry->pos_index = 4;
      list.cubes[key] = entry;
    }
    // Emptied so that the message about a full bar can come from this case's init alone.
    main_log_lines().clear();
    cubes_nav::ins()->init(&list, &known);
    EXPECT_EQ(c.places, place_names());
    std::vector<int> entry_places;
    for (const auto& [key, entry] : list.cubes) entry_places.push_back(entry->pos_index);
    EXPECT_EQ(c.entry_places, entry_places);
    // Free boxes must know their place as well, so the number is checked for all ten.
    for (int pos = 0; pos < 10; ++pos) EXPECT_EQ(pos, cubes_nav::ins()->places()[pos]->pos);
    for (const std::wstring& key : c.places) {
      if (key != kEmpty) {
        EXPECT_TRUE(cubes_nav::ins()->get_cube_ins(key)) << platform::wide_to_utf8(key);
      }
    }
    for (const std::wstring& key : c.unknown) EXPECT_FALSE(cubes_nav::ins()->get_cube_ins(key));
    if (std::string(c.name) == "bar full") {
      EXPECT_FALSE(cubes_nav::ins()->get_cube_ins(L"c110"));
      EXPECT_TRUE(logged("no place left for cube c110"));
      // With ten places taken the search for a free one has to throw; there is no value that
      // stands for "none".
      EXPECT_THROW(cubes_nav::ins()->get_free_pos(), orvia::logic_err);
    }
  }
  EXPECT_TRUE(boxes.events.empty());
}

// reset_pos renumbers the list entries without gaps, here 1 and 4 to 0 and 1. The boxes on the bar
// stay where they are, so list and bar disagree until the bar is built again.
TEST_F(hosting_test, reset_pos_closes_gaps_and_moves_nothing) {
  cube_at(L"a", 1, "");
  cube_at(L"b", 4, "");
  cubes_nav::ins()->init(my_cubes(), &catalogue);
  cubes_nav::ins()->reset_pos();
  EXPECT_EQ(0, my_cubes()->cubes[L"a"]->pos_index);
  EXPECT_EQ(1, my_cubes()->cubes[L"b"]->pos_index);
  EXPECT_EQ(L"a", place_names()[1]);
  EXPECT_EQ(L"b", place_names()[4]);
}

TEST_F(hosting_test, unload_all_leaves_no_place) {
  cubes_nav::ins()->init(my_cubes(), &catalogue);
  EXPECT_EQ(0, cubes_nav::ins()->get_free_pos());
  // This removes the boxes themselves, the free ones included. The bar then has no place to offer,
  // and get_free_pos throws just as it does for a full bar; init has to run before anything can be
  // installed again.
  cubes_nav::ins()->unload_all_cube();
  try {
    cubes_nav::ins()->get_free_pos();
    FAIL() << "no throw";
  } catch (const orvia::logic_err& e) {
    EXPECT_STREQ(L"\u5DF2\u6CA1\u6709\u7EC4\u4EF6\u4F4D\u7F6E", e.msg());
  }
}

// One key goes through install, a refused second install, removal and a new install, with the
// signals, the list, the bar and the cube's calls checked along the way.
TEST_F(hosting_test, install_uninstall_and_reinstall_one_key) {
  // Needed for the message box of the refused install to show up in boxes.events.
  register_boxes();
  place_cube("recording", L"k_1.0.dll");
  cubes_nav::ins()->init(my_cubes(), &catalogue);
  orvia::cube_item item;
  item.key = L"k";
  item.version = L"1.0";

  cubes_nav::ins()->install_cube(&item);
  EXPECT_EQ((wstrings{L"k"}), installed);
  EXPECT_EQ(L"k", place_names()[0]);
  ASSERT_EQ(1u, my_cubes()->cubes.count(L"k"));
  EXPECT_EQ(0, my_cubes()->cubes[L"k"]->pos_index);
  EXPECT_EQ((strings{"load 10001,10002,10003,10004 " + modules_folder() + "k-1.0"}), take_calls());

  // The key is already on the bar, so a message box appears and the installed signal does not fire
  // again.
  cubes_nav::ins()->install_cube(&item);
  EXPECT_EQ((wstrings{L"set 0 \u6B64\u7EC4\u4EF6\u5DF2\u7ECF\u5B89\u88C5!", L"show"}), boxes.events);
  EXPECT_EQ(1u, installed.size());

  // Removal unloads the cube and frees its place but does not release the object, which still
  // hangs on the cleared box. The release turns up at the next install.
  cubes_nav::ins()->uninst_cube(&item, 0);
  EXPECT_EQ((wstrings{L"k"}), removed);
  EXPECT_EQ(kEmpty, place_names()[0]);
  EXPECT_FALSE(cubes_nav::ins()->get_cube_ins(L"k"));
  EXPECT_EQ((strings{"unload"}), take_calls());
  // The removed item is left in the hub under its key. any_cast needs the exact stored type, a
  // shared_ptr to cube_item, and would throw for a plain pointer.
  boost::any kept = orvia::neo::ins()->find_sig_data(L"k");
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(L"k", boost::any_cast<boost::shared_ptr<orvia::cube_item>>(kept)->key);

  cubes_nav::ins()->install_cube(&item);
  EXPECT_EQ((wstrings{L"k", L"k"}), installed);
  EXPECT_EQ(L"k", place_names()[0]);
  // The new cube loads before the old one is released, because the old box is dropped when the new
  // box takes its place. The ids continue at 10005, so those of the removed cube are not used
  // again.
  EXPECT_EQ((strings{"load 10005,10006,10007,10008 " + modules_folder() + "k-1.0", "release"}), take_calls())
      << "the old cube goes with the box that the new one replaces";
}

TEST_F(hosting_test, install_failures_place_nothing) {
  cubes_nav::ins()->init(my_cubes(), &catalogue);
  orvia::cube_item item;
  item.key = L"missing";
  item.version = L"1.0";
  // The library is missing, so loading throws. The place, the list and the signal must be
  // untouched afterwards, which means they may be changed only once the load has succeeded.
  EXPECT_THROW(cubes_nav::ins()->install_cube(&item), orvia::logic_err);
  EXPECT_EQ(kEmpty, place_names()[0]);
  EXPECT_EQ(0u, my_cubes()->cubes.count(L"missing"));
  EXPECT_TRUE(installed.empty());

  // Ten entries without libraries are enough to fill the bar, since init places boxes without
  // loading their cubes.
  for (int i = 0; i < 10; ++i) cube_at(L"f" + std::to_wstring(i), i, "");
  cubes_nav::ins()->init(my_cubes(), &catalogue);
  EXPECT_THROW(cubes_nav::ins()->install_cube(&item), orvia::logic_err);
}

TEST_F(hosting_test, uninstalling_an_unknown_key_is_logged_and_left) {
  cubes_nav::ins()->init(my_cubes(), &catalogue);
  orvia::cube_item item;
  item.key = L"nobody";
  // Nothing is thrown for a key that is not on the bar: the call leaves a log line and fires no
  // removed signal.
  cubes_nav::ins()->uninst_cube(&item, 0);
  EXPECT_TRUE(logged("no installed cube to remove: nobody"));
  EXPECT_TRUE(removed.empty());
}

// b has no library and c fails when its object is created. Either failure has to stay with its own
// cube, so that d, which comes after both, still loads.
TEST_F(hosting_test, one_broken_cube_gives_one_error_box_and_the_others_load) {
  register_boxes();
  cube_at(L"a", 0);
  cube_at(L"b", 1, "");
  cube_at(L"c", 2, "create_fails");
  cube_at(L"d", 3);
  cubes_nav::ins()->init(my_cubes(), &catalogue);
  cubes_nav::ins()->load_all_cube();
  const strings calls = take_calls(true);
  EXPECT_EQ(1u, calls_with(calls, "a_1.0.so load").size());
  EXPECT_EQ(1u, calls_with(calls, "d_1.0.so load").size());
  // Each failed cube produces four box events, beginning with "set 0" and ending with "show".
  // Entries 0 to 3 therefore belong to b and 4 to 7 to c.
  ASSERT_EQ(8u, boxes.events.size());
  EXPECT_EQ(L"set 0 \u4E0D\u80FD\u52A0\u6B64 [b] \u7EC4\u4EF6", boxes.events[0]);
  EXPECT_EQ(L"show", boxes.events[3]);
  EXPECT_EQ(L"set 0 \u4E0D\u80FD\u52A0\u6B64 [c] \u7EC4\u4EF6", boxes.events[4]);
  EXPECT_EQ(L"show", boxes.events[7]);
  EXPECT_EQ((wstrings{L"a", L"d"}), loaded);
}

// A message id with the answer expected from respons_msg and what it sets off: calls into the
// cube, and keys reported as removed.
struct msg_case {
  unsigned int id;
  bool result;
  strings calls;
  wstrings removed;
};

TEST_F(hosting_test, respons_msg_runs_the_bound_actions) {
  cube_at(L"k", 0);
  orvia::morpheus facade(nullptr, nullptr);
  facade.load_all_cubes();
  take_calls();
  // The low 16 bits of a message carry the id: 10001 + 65536 is 75537, and its remainder by 65536
  // is 10001 again, so it activates the cube as well. 10002 reports k as removed without a call to
  // the cube, which the later rows still find loaded. 20000 belongs to no cube and is answered
  // with true.
  const msg_case loaded_cases[] = {
      {10001, true, {"active 2"}, {}},
      {10002, true, {}, {L"k"}},
      {10003, true, {}, {}},
      {10004, true, {"close_active"}, {}},
      {10001 + 65536, true, {"active 2"}, {}},
      {10004 + 3 * 65536, true, {"close_active"}, {}},
      {20000, true, {}, {}},
  };
  for (const msg_case& c : loaded_cases) {
    SCOPED_TRACE(c.id);
    // Unlike the calls, which take_calls empties, this list keeps growing until it is cleared.
    removed.clear();
    EXPECT_EQ(c.result, facade.respons_msg(c.id));
    EXPECT_EQ(c.calls, take_calls());
    EXPECT_EQ(c.removed, removed);
  }
  facade.unload_all_cubes();
  take_calls();
  // After unloading, 10001, 10002 and 10004 answer false and no call reaches the cube, while 10003
  // still answers true. False therefore does not mean an unknown id, as 20000 got true above.
  const msg_case unloaded_cases[] = {
      {10001, false, {}, {}},
      {10002, false, {}, {}},
      {10003, true, {}, {}},
      {10004, false, {}, {}},
  };
  for (const msg_case& c : unloaded_cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(c.result, facade.respons_msg(c.id));
    EXPECT_EQ(c.calls, take_calls());
  }
}

TEST_F(hosting_test, activation_kind_3_activates_at_the_first_load_only_not_at_a_reload) {
  ::setenv("VELMORA_TEST_CUBE_ACTIVE", "3", 1);
  ::setenv("VELMORA_TEST_CUBE_SHOW", "5", 1);
  cube_at(L"k", 0);
  orvia::morpheus facade(nullptr, nullptr);
  // On the first load run_conf delivers kind 3 and show value 5 from the environment, and the cube
  // is activated with that 5 straight after.
  facade.load_all_cubes();
  EXPECT_EQ((strings{"load 10001,10002,10003,10004 " + modules_folder() + "k-1.0", "run_conf", "active 5"}),
            take_calls());
  facade.unload_all_cubes();
  take_calls();
  // Reloading goes through the hub's signal, to which the facade is connected. run_conf is asked
  // again, but no active follows this time.
  orvia::neo::ins()->reload_cubes();
  EXPECT_EQ((strings{"load 10005,10006,10007,10008 " + modules_folder() + "k-1.0", "run_conf"}),
            take_calls());
  // The status was set to 0 in SetUp and is 1 once the cubes have been loaded.
  EXPECT_EQ(1, orvia::brenmar_env::ins()->get_run_status()->cube_status);
  ::unsetenv("VELMORA_TEST_CUBE_SHOW");
}

TEST_F(hosting_test, activation_kind_2_opens_at_every_load_unless_run_conf_fails) {
  ::setenv("VELMORA_TEST_CUBE_ACTIVE", "2", 1);
  cube_at(L"k", 0);
  orvia::morpheus facade(nullptr, nullptr);
  facade.load_all_cubes();
  // Counts activation by its argument, so that a close_active call could not be taken for it.
  EXPECT_EQ(1u, calls_with(take_calls(), "active 2").size());
  facade.unload_all_cubes();
  ::setenv("VELMORA_TEST_CUBE_FAIL", "run_conf", 1);
  // The same cube is loaded again with a failing run_conf. Kind 2 would activate it at this load
  // too, so the missing call comes from the failure.
  facade.load_all_cubes();
  EXPECT_TRUE(calls_with(take_calls(), "active").empty()) << "a failed run_conf activates nothing";
}

TEST_F(hosting_test, reload_while_loaded_leaves_no_binding_into_unloaded_cubes) {
  cube_at(L"k", 0);
  orvia::morpheus facade(nullptr, nullptr);
  facade.load_all_cubes();
  take_calls();
  // The cubes are still loaded when this signal fires, so the old box has to be unloaded before
  // init replaces it.
  orvia::neo::ins()->reload_cubes();
  const strings calls = take_calls();
  EXPECT_EQ(1u, calls_with(calls, "unload").size()) << "the loaded cube is unloaded before the bar is rebuilt";
  EXPECT_EQ(1u, calls_with(calls, "load 10005").size());
  // The old ids must be refused: an action still bound to 10001 would call into a cube that no
  // longer exists. The empty record below confirms that nothing was called.
  EXPECT_FALSE(facade.respons_msg(10001));
  EXPECT_FALSE(facade.respons_msg(10004));
  EXPECT_TRUE(take_calls().empty());
  EXPECT_TRUE(facade.respons_msg(10005));
  EXPECT_EQ((strings{"active 2"}), take_calls());
}

// The host loading all cubes again while they are loaded: the bar drops
// its old boxes, so their cubes are unloaded first and no id stays bound
// into a cube that is gone.
TEST_F(hosting_test, second_load_all_cubes_unloads_the_loaded_cubes_first) {
  cube_at(L"k", 0);
  orvia::morpheus facade(nullptr, nullptr);
  facade.load_all_cubes();
  take_calls();
  facade.load_all_cubes();
  // Taken once and searched twice, because a second take_calls would find the record empty.
  const strings calls = take_calls();
  EXPECT_EQ(1u, calls_with(calls, "unload").size()) << "the loaded cube is unloaded before the bar is rebuilt";
  EXPECT_EQ(1u, calls_with(calls, "load 10005").size());
  EXPECT_FALSE(facade.respons_msg(10001));
  // The removal id is checked here as well; left bound, it would act for a box that the bar has
  // dropped.
  EXPECT_FALSE(facade.respons_msg(10002));
  EXPECT_FALSE(facade.respons_msg(10004));
  EXPECT_TRUE(take_calls().empty());
  EXPECT_TRUE(facade.respons_msg(10005));
  EXPECT_EQ((strings{"active 2"}), take_calls());
}

TEST_F(hosting_test, an_unreachable_catalogue_shows_the_cloud_error_box) {
  register_boxes();
  cube_at(L"k", 0);
  // The catalogue now fails when asked, before any cube is loaded. The facade has to catch this
  // itself and show one box for the whole bar rather than one per cube.
  catalogue.unreachable = true;
  orvia::morpheus facade(nullptr, nullptr);
  facade.load_all_cubes();
  EXPECT_EQ((wstrings{L"set 0 \u62B1\u6B49\uFF01\u6682\u65F6\u4E0D\u80FD\u8BBF\u95EE\u4E91\u7AEF\u670D\u52A1\uFF0C"
                      L"\u4E0D\u80FD\u52A0\u8F7D\u7EC4\u4EF6",
                      L"summary no route to the catalogue", L"show"}),
            boxes.events);
  // The failure is logged under the name of the function that caught it, besides being shown to
  // the user.
  EXPECT_TRUE(logged("orvia::morpheus_impl::load_all_cubes"));
  EXPECT_TRUE(take_calls().empty());
}

TEST_F(hosting_test, the_facade_ends_its_hub_connections) {
  static_assert(!std::is_copy_constructible_v<orvia::morpheus> && !std::is_copy_assignable_v<orvia::morpheus>,
                "two facades never share one implementation");
  orvia::neo* hub = orvia::neo::ins();
  // The hub outlives the test and may hold connections made elsewhere, so the counts are compared
  // with those from before the facade and not with fixed numbers.
  const std::size_t before[] = {hub->uninstall_cube.num_slots(), hub->reload_cubes.num_slots(),
                                hub->cube_loaded.num_slots(), hub->cube_unloaded.num_slots()};
  {
    // The block destroys the facade before the second count; a connection it failed to end would
    // show up as a slot too many.
    orvia::morpheus facade(nullptr, nullptr);
    EXPECT_EQ(before[2] + 1, hub->cube_loaded.num_slots());
    // The facade hands out the process-wide bar, not one of its own.
    EXPECT_EQ(&*cubes_nav::ins(), facade.get_cubes());
  }
  const std::size_t after[] = {hub->uninstall_cube.num_slots(), hub->reload_cubes.num_slots(),
                               hub->cube_loaded.num_slots(), hub->cube_unloaded.num_slots()};
  EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(after)));
  hub->reload_cubes();  // reaches no destroyed facade
}

TEST_F(hosting_test, signal_14_removes_the_cube_through_the_facade) {
  cube_at(L"k", 0);
  orvia::morpheus facade(nullptr, nullptr);
  facade.load_all_cubes();
  take_calls();
  orvia::cube_item item;
  // The key is enough to find the cube for removal; the version stays empty.
  item.key = L"k";
  orvia::neo::ins()->uninstall_cube(&item, 0);
  EXPECT_EQ((strings{"unload"}), take_calls());
  EXPECT_EQ((wstrings{L"k"}), removed);
  // Removal through the hub must also unbind the message ids, so the activation id of the removed
  // cube is refused.
  EXPECT_FALSE(facade.respons_msg(10001));
}

}  // namespace
}  // namespace host_test
