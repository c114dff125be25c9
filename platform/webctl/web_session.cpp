#include "platform/webctl/web_session.h"

#include <glib.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <vector>

#include "platform/paths.h"
#include "platform/registry/registry_api.h"
#include "platform/text.h"

namespace platform::webctl {

namespace {

std::string& proxy_text() {
  static std::string proxy;
  return proxy;
}

// The live sessions, so that a proxy set later reaches them.
std::vector<web_session*>& live_sessions() {
  static std::vector<web_session*> sessions;
  return sessions;
}

std::string shell_folder(platform::HKEY key, const wchar_t* name, const std::string& fallback) {
  if (!key) return fallback;
  const std::wstring folder = platform::query_string_through_api(key, name);
  return folder.empty() ? fallback : platform::native_path(folder);
}

}  // namespace

void set_session_proxy(const std::string& host_port) {
  proxy_text() = host_port;
  for (web_session* s : live_sessions()) s->apply_proxy();
}

const std::string& session_proxy() { return proxy_text(); }

web_folders shell_web_folders() {
  const std::string data_home = std::string(g_get_user_data_dir()) + "/velmora/web";
  const std::string cache_home = std::string(g_get_user_cache_dir()) + "/velmora/web";
  // The key as the engine names it; the answer may come from a function in
  // front of the registry's own (per-account folders), which looks at the
  // value names only.
  platform::reg_key key{platform::reg_root::current_user,
                        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"};
  web_folders f;
  f.data_dir = shell_folder(&key, L"AppData", data_home + "/data");
  f.cache_dir = shell_folder(&key, L"Cache", cache_home);
  f.cookie_file = shell_folder(&key, L"Cookies", data_home + "/cookies") + "/cookies.sqlite";
  return f;
}

web_session::web_session(const web_folders& folders) : folders_(folders) {
  g_mkdir_with_parents(folders_.data_dir.c_str(), 0700);
  g_mkdir_with_parents(folders_.cache_dir.c_str(), 0700);
  g_mkdir_with_parents(platform::folder_of(folders_.cookie_file).c_str(), 0700);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", folders_.data_dir.c_str(), "base-cache-directory", folders_.cache_dir.c_str(), nullptr);
  WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(manager);
  webkit_cookie_manager_set_persistent_storage(cookies, folders_.cookie_file.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
  data_manager_ = manager;
  context_ = context;
  live_sessions().push_back(this);
  apply_proxy();
}

web_session::~web_session() {
  auto& live = live_sessions();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  g_object_unref(static_cast<WebKitWebContext*>(context_));
  g_object_unref(static_cast<WebKitWebsiteDataManager*>(data_manager_));
}

std::shared_ptr<web_session> web_session::process_session() {
  // Lives as long as the process: the engine's own threads may still use
  // the context while static objects are torn down.
  static auto* session = new std::shared_ptr<web_session>(std::make_shared<web_session>(shell_web_folders()));
  return *session;
}

void web_session::apply_proxy() {
  auto* manager = static_cast<WebKitWebsiteDataManager*>(data_manager_);
  const std::string& proxy = proxy_text();
  if (proxy.empty()) {
    webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
    return;
  }
  // No default proxy: only "http" is proxied; an empty ignore list proxies
  // 127.0.0.1 too.
  const gchar* const no_ignored_hosts[] = {nullptr};
  WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(nullptr, no_ignored_hosts);
  const std::string uri = "http://" + proxy;
  webkit_network_proxy_settings_add_proxy_for_scheme(settings, "http", uri.c_str());
  webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
  webkit_network_proxy_settings_free(settings);
}

}  // namespace platform::webctl
