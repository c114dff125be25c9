/*
 * Compares two version texts, one read from the host program's file and one from the cloud
 * catalogue, and launches a detached updater when the first is lower. execute takes the steps in
 * order and returns true at each early exit; start_host_updater looks at the named lock before it
 * spawns. The stop flag is read once, at the start of a run, so a stop that comes later lets that
 * run finish.
 */
#include "core/upgrade/brenmar_upgrade_task.h"

#include <boost/any.hpp>

#include "cloud/cloud_services.h"
#include "common/cube_item.h"
#include "common/orvia_err.h"
#include "common/updater_names.h"
#include "common/version_utls.h"
#include "core/host/prompt_admin.h"
#include "platform/context/context.h"
#include "platform/context/xlogger.h"
#include "platform/named_lock.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"

namespace orvia {

namespace {

constexpr const char* execute_name = "orvia::brenmar_upgrade_task::execute";

std::string file_in(const std::string& folder, const wchar_t* designed_name) {
  return folder + "/" + platform::wide_to_utf8(platform::program_file_name(designed_name));
}

}  // namespace

const wchar_t* const brenmar_upgrade_task::updater_lock_name = kUpdaterLockName;

brenmar_upgrade_task::brenmar_upgrade_task() : brenmar_upgrade_task(platform::own_program_folder()) {}

brenmar_upgrade_task::brenmar_upgrade_task(std::string program_folder) : folder_(std::move(program_folder)) {}

bool brenmar_upgrade_task::stop_execute(bool /*stop_for_good*/) {
  stopped_.store(true);
  return true;
}

bool brenmar_upgrade_task::execute(xlogger_holder* log) {
  XLOG_AT_NAMED(log, log_debug, execute_name) << L"检查主程序自动升级";
  if (stopped_.load()) return true;
  std::wstring current = file_version_info(platform::utf8_to_wide(file_in(folder_, kHostProgramName))).file_version();
  normalize_version_text(current);
  std::wstring cloud;
  try {
    // any_cast throws when the stored type is not exactly this pointer type; that exception
    // derives from std::exception, so the handler below logs it and ends the run.
    auto* svc = boost::any_cast<nimbra::cube_svc*>(context::get(L"cube_svc"));
    cube_item::sptr_vector_t entries;
    std::string err;
    if (svc->list_cubes(nimbra::cube_svc::velmora_setup, entries, err) != 1)
      throw nimbra_err(L"获取云端组件列表失败");
    // The last non-null entry wins: entries 1.2 and then 1.3 leave 1.3 in cloud. Without entries
    // it stays empty.
    for (const cube_item::sptr& entry : entries)
      if (entry) cloud = entry->version;
  } catch (const std::exception& e) {
    XLOG_AT_NAMED(log, log_error, execute_name) << L"获取云端组件列表失败: " << error_text(e);
    return true;
  }
  XLOG_AT_NAMED(log, log_debug, execute_name) << L"当前版本 : " << current << L"云端版本 : " << cloud;
  if (current == L"none") {
    XLOG_AT_NAMED(log, log_error, execute_name) << L"当前版本无法读取, 不升级";
    return true;
  }
  if (!version_less(current, cloud)) return true;
  if (!start_host_updater()) {
    // Under the boxes' lock; the answer of a notice is not read.
    prompt_admin::ask(L"自动更新程序开启失败,可能文件不存在!", 3);
    return true;
  }
  XLOG_AT_NAMED(log, log_debug, execute_name) << L"开始升级";
  return true;
}

bool brenmar_upgrade_task::start_host_updater() {
  // A held lock counts as success: no second updater is started, and execute shows no failure
  // notice.
  if (platform::named_lock::held_elsewhere(updater_lock_name)) return true;
  return platform::spawn_detached(file_in(folder_, kUpdaterProgramName), {}).started;
}

}  // namespace orvia
