#include "core/host/cubes_nav.h"

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

#include "bus/brenmar/brenmar_env.h"
#include "bus/brenmar/neo.h"
#include "common/orvia_err.h"
#include "core/host/prompt_admin.h"
#include "platform/context/xlogger.h"

namespace orvia {
namespace {

constexpr const wchar_t* kNoFreePlace = L"\u5DF2\u6CA1\u6709\u7EC4\u4EF6\u4F4D\u7F6E";         // 已没有组件位置
constexpr const wchar_t* kInstalledAlready = L"\u6B64\u7EC4\u4EF6\u5DF2\u7ECF\u5B89\u88C5!";    // 此组件已经安装!

xlogger_holder* main_log() { return log_ins(log_def::main_log); }

}  // namespace

cubes_nav* cubes_nav::ins() {
  static cubes_nav bar;
  return &bar;
}

void cubes_nav::init(cube_list_conf* list, nimbra::cube_svc* catalogue) {
  slots.clear();
  installed.clear();
  for (int pos = 0; pos < place_count; ++pos) slots.push_back(boost::make_shared<cube_ins_box>(pos));
  if (list == nullptr || catalogue == nullptr) return;
  // The list is the environment's, which a login rewrites: it is read, and
  // its entries renumbered, under the records lock. The catalogue is asked
  // without it: a cloud call may take its whole time-out, and a login, the
  // upgrade comparison and every cube's context read wait for that lock.
  struct listed {
    cube_conf::sptr entry;
    std::wstring key;
    std::wstring version;
  };
  std::vector<listed> entries;
  {
    auto records = brenmar_env::ins()->lock_records();
    for (auto& [key, entry] : list->cubes)
      if (entry) entries.push_back({entry, entry->key, entry->version});
  }
  for (listed& each : entries) {
    auto box = boost::make_shared<cube_ins_box>(0, each.key, each.entry);
    std::string err;
    if (!catalogue->find(each.key, each.version, box->item, err)) continue;
    if (!box->item) continue;
    auto records = brenmar_env::ins()->lock_records();
    // A login restart or an uninstall may have changed the list while the
    // catalogue answered: an entry that is no longer the list's (or no
    // longer the version asked about) gets no place, and is not renumbered.
    const auto now = list->cubes.find(each.key);
    if (now == list->cubes.end() || now->second != each.entry || each.entry->version != each.version) {
      XLOG_INFO(main_log()) << L"cube " << each.key << L" left the list while the catalogue answered; not placed";
      continue;
    }
    int pos = each.entry->pos_index;
    if (pos < 0 || pos >= place_count || !slots[pos]->is_free()) {
      // An out-of-range or shared place would break the bar's order; the
      // cube takes the first free place instead.
      int free_pos = -1;
      for (const auto& slot : slots) {
        if (slot->is_free()) {
          free_pos = slot->pos;
          break;
        }
      }
      if (free_pos < 0) {
        XLOG_ERR(main_log()) << L"no place left for cube " << box->name << L" (place " << pos << L")";
        continue;
      }
      XLOG_INFO(main_log()) << L"cube " << box->name << L" moved from place " << pos << L" to " << free_pos;
      pos = free_pos;
      each.entry->pos_index = pos;
    }
    box->pos = pos;
    slots[pos] = box;
    installed[box->name] = box;
  }
}

void cubes_nav::load_all_cube() {
  std::lock_guard<std::timed_mutex> guard(lock);
  for (const auto& box : slots) {
    if (box->is_free()) continue;
    const std::wstring title = L"\u4E0D\u80FD\u52A0\u6B64 [" + box->name + L"] \u7EC4\u4EF6";  // 不能加此 [k] 组件
    prompt_admin::report_failure(title.c_str(), boost::bind(&cube_ins_box::load, box.get()), main_log());
  }
}

void cubes_nav::install_cube(cube_item* item) {
  std::lock_guard<std::timed_mutex> guard(lock);
  if (installed.count(item->key) != 0) {
    prompt_admin::show_error(kInstalledAlready, nullptr);
    return;
  }
  auto record = boost::make_shared<cube_item>(*item);
  auto entry = boost::make_shared<cube_conf>();
  entry->key = item->key;
  entry->version = item->version;
  entry->pos_index = get_free_pos();
  auto box = boost::make_shared<cube_ins_box>(entry->pos_index, item->key, record, entry);
  box->load();
  slots[box->pos] = box;
  installed[box->name] = box;
  {
    brenmar_env* env = brenmar_env::ins();
    auto records = env->lock_records();
    env->get_my_cubes()->cubes[item->key] = entry;
  }
  neo::ins()->cube_installed(item);
}

void cubes_nav::uninst_cube(cube_item* item, layout::cmd_t /*command*/) {
  std::lock_guard<std::timed_mutex> guard(lock);
  cube_ins_box::sptr box = get_cube_ins(item->key);
  if (!box) {
    XLOG_ERR(main_log()) << L"no installed cube to remove: " << item->key;
    return;
  }
  box->unload();
  neo::ins()->keep_sig_data(item->key, boost::make_shared<cube_item>(*box->item));
  box->clear();
  installed.erase(item->key);
  neo::ins()->cube_removed(box->item.get());
}

void cubes_nav::unload_all_cube() {
  for (const auto& box : slots) box->unload();
  slots.clear();
  installed.clear();
}

void cubes_nav::reset_pos() {
  // Only the entries that are still the user's list's are renumbered: a
  // login restart leaves the boxes holding the previous user's entries.
  brenmar_env* env = brenmar_env::ins();
  auto records = env->lock_records();
  const auto& listed = env->get_my_cubes()->cubes;
  int counter = 0;
  for (const auto& box : slots) {
    if (box->is_free()) continue;
    const auto entry = listed.find(box->name);
    if (box->conf && entry != listed.end() && entry->second == box->conf) box->conf->pos_index = counter;
    ++counter;
  }
}

int cubes_nav::get_free_pos() {
  for (const auto& box : slots) {
    if (box->is_free()) return box->pos;
  }
  throw logic_err(kNoFreePlace);
}

cube_ins_box::sptr cubes_nav::get_cube_ins(const std::wstring& key) {
  auto found = installed.find(key);
  return found == installed.end() ? cube_ins_box::sptr() : found->second;
}

void cubes_nav::show_cube_btn(platform::HDC* dc) {
  for (const auto& box : slots) {
    if (box->cube && box->cube->status()->docked) box->cube->show_dock(dc);
  }
}

}  // namespace orvia
