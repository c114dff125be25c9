#include "core/cube/cube_download_task.h"

#include <unistd.h>

#include <atomic>
#include <boost/any.hpp>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "bus/brenmar/brenmar_env.h"
#include "bus/brenmar/neo.h"
#include "cloud/curl_accessor.h"
#include "common/brenmar_conf.h"
#include "common/install_folders.h"
#include "common/orvia_err.h"
#include "core/cube/cube_names.h"
#include "core/cube/cube_signature.h"
#include "core/cube/zip_utls.h"
#include "core/task/wait_task.h"
#include "platform/context/context.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace orvia {
namespace {

namespace fs = std::filesystem;

constexpr int kDownloadTimeoutS = 600;
const wchar_t kNoPackage[] = L"没有找到下载后的组件包";
const wchar_t kNoDll[] = L"安装失败，没有找到相应的Dll";

// One lock per key and version, kept for the process's life (one per cube
// version ever installed).
std::mutex& install_lock(const std::wstring& key_version) {
  static std::mutex table_mutex;
  static std::map<std::wstring, std::unique_ptr<std::mutex>> table;
  std::lock_guard<std::mutex> guard(table_mutex);
  std::unique_ptr<std::mutex>& lock = table[key_version];
  if (!lock) lock = std::make_unique<std::mutex>();
  return *lock;
}

bool fetchable_url(const std::string& url) {
  std::string scheme = url.substr(0, url.find("://"));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return url.find("://") != std::string::npos && (scheme == "http" || scheme == "https");
}

// The three folders of the settings record "main_conf": read under the
// environment's records lock, since a login rewrites the record in place.
struct settings_folders {
  std::wstring modules;
  std::wstring cache;
  std::wstring runtime;
};

settings_folders settings_now() {
  auto records = brenmar_env::ins()->lock_records();
  if (!context::has(L"main_conf")) throw logic_err(L"main_conf");
  const brenmar_conf* conf = boost::any_cast<brenmar_conf*>(context::get(L"main_conf"));
  return {conf->modules_path(), conf->cache_path(), conf->runtime_path()};
}

std::string path_of(const std::wstring& path) { return platform::native_path(path); }

// A folder beside the install folder that no other install uses.
std::wstring staging_folder(const std::wstring& modules, const std::wstring& key_version) {
  static std::atomic<unsigned> next{0};
  return modules + L".staging-" + key_version + L"-" + std::to_wstring(::getpid()) + L"-" +
         std::to_wstring(next.fetch_add(1));
}

// Gives `to` the content of `from` through a temporary name in `to`'s
// folder, so `to` appears whole or not at all: a second name of the file
// when the file system allows it (files of an install folder are never
// written in place: every unpack goes into a new staging folder), else a
// copy.
void copy_whole(const std::string& from, const std::string& to) {
  const std::string temporary = to + ".part-" + std::to_string(::getpid());
  std::error_code ignored;
  fs::remove(temporary, ignored);
  try {
    std::error_code linked;
    fs::create_hard_link(from, temporary, linked);
    if (linked) fs::copy_file(from, temporary);
    fs::rename(temporary, to);
  } catch (...) {
    fs::remove(temporary, ignored);
    throw;
  }
}

// The package file gets the downloaded bytes: a second name of the
// download file when the file system allows it (neither file is ever
// written in place again: the next download makes a new file), else a copy.
void place_package(const std::string& download, const std::string& package) {
  std::error_code linked;
  fs::create_hard_link(download, package, linked);
  if (linked) fs::copy_file(download, package);
}

void check_signature(const std::string& library, xlogger_holder* log) {
  const std::string problem = check_cube_signature(library);
  if (problem.empty()) return;
  XLOG_ERR(log) << "cube library refused: " << problem;
  throw brenmar_err(L"安装失败，组件签名验证失败");
}

}  // namespace

cube_download_task::cube_download_task(cube_item* item, bool announce) : item_(item), announce_(announce) {}

bool cube_download_task::stop_execute(bool /*stop_for_good*/) { return true; }

bool cube_download_task::execute(xlogger_holder* log) {
  XLOG_DBG(log) << L"download exectue start..........";
  if (item_ == nullptr) throw logic_err(L"cube_item");
  // The task is exported: whoever built the entry, its key and version
  // become file names, so they are checked here again.
  if (!is_safe_catalogue_entry(*item_)) {
    XLOG_ERR(log) << L"cube " << item_->id << L" not installed, its key or version is unsafe";
    throw brenmar_err(L"安装失败，组件的标识或版本不合法");
  }
  const std::string url = platform::wide_to_utf8(item_->pkg_url);
  XLOG_DBG(log) << "download file:" << url;

  const settings_folders folders = settings_now();
  const std::wstring key_version = cube_key_version(*item_);
  const std::wstring& modules = folders.modules;
  const std::wstring install = modules + key_version;
  const std::wstring package = modules + key_version + L".7z";
  const std::wstring download = folders.cache + key_version + L".7z";
  const std::wstring dll_name = platform::program_file_name(item_->key + L".dll");
  const std::wstring package_dll = install + L"/" + dll_name;
  const std::wstring runtime_dll =
      folders.runtime + platform::program_file_name(item_->key + L"_" + item_->version + L".dll");

  wait_task(1).execute(nullptr);

  std::lock_guard<std::mutex> one_install(install_lock(key_version));
  bool verified = false;
  if (fs::exists(path_of(install)) && !fs::exists(path_of(package_dll))) {
    // Left by an unpack that did not finish: it would block every later
    // install of this version.
    XLOG_INFO(log) << L"install folder without its library removed: " << install;
    fs::remove_all(path_of(install));
  }
  if (!fs::exists(path_of(install))) {
    if (!fetchable_url(url)) {
      const std::string message = "download pkg file error, [ " + url + "]  reson:only http and https are fetched";
      XLOG_ERR(log) << message;
      throw nimbra_err(platform::utf8_to_wide(message).c_str());
    }
    make_folder(folders.cache);
    make_folder(modules);
    {
      // A new file, not the old one truncated: the package file may share
      // the old one's data (see place_package).
      fs::remove(path_of(download));
      std::ofstream out(path_of(download), std::ios::binary | std::ios::trunc);
      if (!out) throw sys_err((L"cannot write " + download).c_str());
      curl_accessor accessor;
      const acs_result result = accessor.get(url.c_str(), out, nullptr, kDownloadTimeoutS);
      out.close();
      if (!result.ok) {
        const std::string message = "download pkg file error, [ " + url + "]  reson:" + result.message();
        XLOG_ERR(log) << message;
        throw nimbra_err(platform::utf8_to_wide(message).c_str());
      }
      if (!out) throw sys_err((L"cannot write " + download).c_str());
    }
    fs::remove(path_of(package));
    place_package(path_of(download), path_of(package));

    if (!fs::exists(path_of(package))) {
      report_stream_ << kNoPackage << std::endl;
      throw brenmar_err(kNoPackage);
    }
    XLOG_DBG(log) << L"unzip to :" << package;
    const std::wstring staging = staging_folder(modules, key_version);
    std::error_code ignored;
    try {
      zip_utls().unzip(package, staging);
      const std::string staged_dll = path_of(staging + L"/" + dll_name);
      if (!fs::exists(staged_dll)) throw brenmar_err(kNoDll);
      check_signature(staged_dll, log);
      fs::rename(path_of(staging), path_of(install));
    } catch (...) {
      fs::remove_all(path_of(staging), ignored);
      throw;
    }
    verified = true;
  }

  if (!fs::exists(path_of(package_dll))) throw brenmar_err(kNoDll);
  if (!fs::exists(path_of(runtime_dll))) {
    if (!verified) check_signature(path_of(package_dll), log);
    make_folder(folders.runtime);
    copy_whole(path_of(package_dll), path_of(runtime_dll));
  }
  if (announce_) neo::ins()->cube_downloaded(item_);
  return true;
}

}  // namespace orvia
