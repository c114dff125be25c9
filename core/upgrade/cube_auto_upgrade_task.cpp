/*
 * Fetches the catalogue entries of the installed cubes, publishes them in the shared list and then
 * walks them: forced upgrades are asked about and installed on the spot, the others get one notice
 * per key and version. Upgraded entries are collected and announced after the walk. The memory of
 * sent notices is a file of marks, read anew for each check and appended to after a push.
 */
#include "core/upgrade/cube_auto_upgrade_task.h"

#include <boost/any.hpp>
#include <boost/make_shared.hpp>
#include <ctime>
#include <fstream>
#include <set>

#include "bus/brenmar/brenmar_env.h"
#include "bus/brenmar/neo.h"
#include "bus/brenmar/notice_queue.h"
#include "common/orvia_err.h"
#include "core/cube/cube_download_task.h"
#include "core/cube/cube_svc_agent.h"
#include "core/host/prompt_admin.h"
#include "platform/context/context.h"
#include "platform/context/xlogger.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace orvia {

namespace {

constexpr const char* execute_name = "orvia::cube_auto_upgrade_task::execute";

xlogger_holder* main_log() { return log_ins(log_def::main_log); }

// Gives the user's list entry of `item` the new version and saves
// my_cubes.json, so the question is not asked again and the bar loads the
// new library. The environment does both as one of its saves of the list,
// so a change another thread saves meanwhile is not lost.
void keep_new_version(const cube_item& item) { brenmar_env::ins()->keep_cube_version(item.key, item.version); }

}  // namespace

cube_auto_upgrade_task::cube_auto_upgrade_task(cloud_cube_list* list) : list_(list) {}

bool cube_auto_upgrade_task::stop_execute(bool /*stop_for_good*/) { return true; }

bool cube_auto_upgrade_task::upgrade(const cube_item::sptr& item, xlogger_holder* log) {
  try {
    // The caller's vector keeps item alive for the whole call, so the raw pointer stays valid as
    // long as this local task exists.
    cube_download_task install(item.get(), false);
    install.execute(nullptr);
    // Reached only when the install did not throw, so a failed install leaves the user's list
    // entry as it was.
    keep_new_version(*item);
  } catch (const std::exception& e) {
    XLOG_AT_NAMED(log, log_error, execute_name) << item->name << L" 升级失败: " << error_text(e);
    return false;
  }
  const std::wstring text = item->name + L"已升级到" + item->version;
  report_stream_ << text << L"\n";
  XLOG_AT_NAMED(log, log_debug, execute_name) << text;
  return true;
}

bool cube_auto_upgrade_task::execute(xlogger_holder* log) {
  XLOG_AT_NAMED(log, log_debug, execute_name) << L"开始检查组件升级";
  cube_item::sptr_vector_t entries;
  try {
    auto* svc = boost::any_cast<nimbra::cube_svc*>(context::get(L"cube_svc"));
    std::string err;
    svc->list_cubes(cube_svc_agent::installed_cubes, entries, err);
  } catch (const std::exception& e) {
    list_->clear();
    XLOG_AT_NAMED(log, log_error, execute_name) << L"组件列表获取失败: " << error_text(e);
    return true;
  }
  // The list gets its own vector, while the loop below goes on with entries; the cube_item objects
  // are shared by both. Entries that the loop skips are therefore still in the list.
  list_->assign(entries);
  cube_item::sptr_vector_t upgraded;
  for (const cube_item::sptr& item : entries) {
    if (!item || item->install_state != 1) continue;
    if (item->upgradeforced == 1) {
      const std::wstring question = L"[" + item->name + L"] 发现新版本" + item->version + L",现在就升级?";
      // A refusal or a failed upgrade writes no mark, so the question comes again on the next run
      // if the catalogue still lists the entry this way.
      if (prompt_admin::ask(question.c_str(), 18) && upgrade(item, log)) upgraded.push_back(item);
      continue;
    }
    // Key abc with version 1.2 gives abc_1.2; when 1.3 appears the mark differs, so the user gets
    // a new notice.
    const std::wstring mark = item->key + L"_" + item->version;
    if (unique_data_set::ins().contains(mark)) continue;
    const std::wstring title = L"[" + item->name + L"] 发现新版本" + item->version + L",建议升级";
    notice_queue::ins()->push(
        notice_msg::create(std::time(nullptr), L"brenmar", 1, title, L"", L"upgrade_" + item->key));
    // Added after the push: if the push throws, no mark is left behind and a later run can send
    // the notice.
    unique_data_set::ins().add(mark);
  }
  for (const cube_item::sptr& item : upgraded) {
    XLOG_AT_NAMED(log, log_debug, execute_name) << L"加载" << item->name;
    neo::ins()->cube_upgraded(item.get());
  }
  return true;
}

unique_data_set& unique_data_set::ins() {
  // Never deleted, so the set stays usable while other static objects are destroyed at exit. The
  // language makes this first initialisation thread-safe.
  static unique_data_set* set = new unique_data_set();
  return *set;
}

std::string unique_data_set::path() {
  return platform::native_path(brenmar_env::ins()->mainconfs_path(file_name_.c_str()));
}

bool unique_data_set::contains(const std::wstring& mark) {
  std::lock_guard<std::mutex> guard(mutex_);
  std::string text;
  try {
    const std::string file = path();
    std::ifstream in(file, std::ios::binary);
    if (in) {
      // The last read usually fails for being short, yet gcount still tells what it got: a file of
      // 1500 bytes yields 1024, then 476, and the next read yields 0 and ends the loop.
      char buffer[1024];
      while (in.read(buffer, sizeof buffer) || in.gcount() > 0) text.append(buffer, static_cast<std::size_t>(in.gcount()));
      // Reaching the end of the file sets the eof and fail bits but not the bad bit, so only a
      // real read error discards the text.
      if (in.bad()) {
        XLOG_ERR(main_log()) << L"unique.data unreadable: " << platform::utf8_to_wide(file);
        text.clear();
      }
    }
  } catch (const std::exception& e) {
    XLOG_ERR(main_log()) << L"unique.data unreadable: " << error_text(e);
    text.clear();
  }
  // The text is cut at each bar and whole pieces are compared, so a_1 does not match a stored
  // a_10. The text |a_1|b_2 gives an empty piece, a_1 and b_2.
  std::set<std::string> marks;
  std::size_t begin = 0;
  for (std::size_t bar; (bar = text.find('|', begin)) != std::string::npos; begin = bar + 1)
    marks.insert(text.substr(begin, bar - begin));
  // The newest mark has no bar after it, so the loop leaves it over and it is taken here.
  marks.insert(text.substr(begin));
  return marks.count(platform::wide_to_utf8(mark)) != 0;
}

void unique_data_set::add(const std::wstring& mark) {
  std::lock_guard<std::mutex> guard(mutex_);
  try {
    const std::string file = path();
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << '|' << platform::wide_to_utf8(mark);
    // Closed by hand so that a failed final flush shows in the stream state tested next; the
    // destructor would give no sign of it.
    out.close();
    if (!out) {
      XLOG_ERR(main_log()) << L"unique.data not written, mark lost: " << mark;
    }
  } catch (const std::exception& e) {
    XLOG_ERR(main_log()) << L"unique.data not written, mark lost: " << mark << L" " << error_text(e);
  }
}

}  // namespace orvia
