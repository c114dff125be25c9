/*
 * Keeps a local icon file for each catalogue cube and builds the file URL that points to it. The
 * URL is derived from the folder and file name alone, so it can be given out before the download
 * has happened or even if it fails. Fetching takes the folder once, then handles the entries one
 * after the other, each with its own error handling.
 */
#include "core/cube/cube_icons.h"

#include <boost/any.hpp>
#include <filesystem>
#include <sstream>

#include "bus/brenmar/brenmar_env.h"
#include "cloud/curl_accessor.h"
#include "common/brenmar_conf.h"
#include "common/orvia_err.h"
#include "common/str_utls.h"
#include "core/cube/cube_names.h"
#include "platform/atomic_file.h"
#include "platform/context/context.h"
#include "platform/context/xlogger.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace orvia {
namespace {

constexpr int kIconTimeout_s = 2;

// The catalogue is outside input: its icon address could name a local file
// (file://) or another protocol libcurl knows. Only the web is fetched; the
// accessor holds redirects to the same two protocols.
bool is_web_address(const std::string& url) {
  std::string scheme = url.substr(0, url.find(':'));
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return url.find(':') != std::string::npos && (scheme == "http" || scheme == "https");
}

void fetch_icon(const std::wstring& folder, const cube_item& item, xlogger_holder* log) {
  // Must come before the path is built, because key and version become part of the file name.
  if (!is_safe_catalogue_entry(item)) {
    XLOG_ERR(log) << L"icon not fetched, the key or version of cube " << item.id << L" is unsafe";
    return;
  }
  const std::string icon = platform::native_path(folder + cube_icon_file_name(item));
  if (std::filesystem::exists(icon)) return;
  const std::string url = platform::wide_to_utf8(item.icon_url);
  if (!is_web_address(url)) {
    XLOG_ERR(log) << L"icon address of cube " << item.id << L" refused, only http and https are fetched: " << url;
    return;
  }
  // The body is collected in memory first, so a failed download leaves no icon file behind that
  // the existence test would later take for a finished one.
  std::stringstream body;
  curl_accessor acs(nullptr);
  const acs_result got = acs.get(url.c_str(), body, nullptr, kIconTimeout_s);
  if (!got.ok) {
    XLOG_ERR(log) << L"icon of cube " << item.id << L" not downloaded: " << got.message();
    return;
  }
  platform::replace_file(icon, body.str(), platform::file_access::user_and_others);
}

}  // namespace

std::wstring cube_icons_folder() {
  const auto records_guard = brenmar_env::ins()->lock_records();
  const boost::any value = context::get(L"main_conf");
  // The pointer form of any_cast yields null for an empty or differently typed value instead of
  // throwing, so those cases and a null record all end in the same logic_err.
  brenmar_conf* const* conf = boost::any_cast<brenmar_conf*>(&value);
  if (conf == nullptr || *conf == nullptr) throw logic_err(L"main_conf is not in the process context");
  return (*conf)->modules_icon_path();
}

std::wstring cube_icon_url(const std::wstring& folder, const cube_item& item) {
  const std::wstring path = normalize_path(folder + L"\\" + cube_icon_file_name(item));
  return (!path.empty() && path[0] == L'/' ? L"file://" : L"file:///") + path;
}

void fetch_cube_icons(const cube_item::sptr_vector_t& list) {
  xlogger_holder* log = log_ins(log_def::main_log);
  // Outside the try block on purpose of the contract: a missing settings record reaches the
  // caller, while errors of single icons are logged below.
  const std::wstring folder = cube_icons_folder();
  for (const cube_item::sptr& entry : list) {
    if (!entry) continue;
    try {
      fetch_icon(folder, *entry, log);
    } catch (const std::exception& e) {
      XLOG_ERR(log) << L"icon of cube " << entry->id << L" not fetched: " << e.what();
    }
  }
}

}  // namespace orvia
