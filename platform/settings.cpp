#include "platform/settings.h"

#include <cctype>
#include <cstdlib>

namespace platform {
namespace {

struct setting_default {
  std::string_view name;
  std::string_view value;
};

// The one table of compiled-in defaults.
constexpr setting_default kDefaults[] = {
    // The passphrase whose MD5 keys the password cipher; every component
    // must use the same one, or stored passwords stop reading back.
    {"encypt_passphrase", "qimbertolvasendr"},
    // Base addresses of the cloud service: scheme and host, no trailing
    // slash. Service host (calls, liveness page), admin host (publishing
    // cubes) and download host (installers), for each release environment.
    {"service_dev_base", "https://svc.dev.velmora.net"},
    {"admin_dev_base", "https://admin.dev.velmora.net"},
    {"download_dev_base", "https://dl.dev.velmora.net"},
    {"service_alpha_base", "https://svc.alpha.velmora.net"},
    {"admin_alpha_base", "https://admin.alpha.velmora.net"},
    {"download_alpha_base", "https://dl.alpha.velmora.net"},
    {"service_release_base", "https://svc.velmora.net"},
    {"admin_release_base", "https://admin.velmora.net"},
    {"download_release_base", "https://dl.velmora.net"},
    // The host name of the farm game's web servers, whose CGI exchanges the
    // proxy's capture strategy writes to files.
    {"farm_game_host", "farm.velmora-games.net"},
    // The farm browser's start page, the game operator's login page (plain
    // HTTP, path "/cgi-bin/login"), and the maker's wrapper script that the
    // browser loads into that page.
    {"login_page_url", "http://login.velmora-games.net/cgi-bin/login"},
    {"wrapper_script_url", "https://www.velmora.net/backend/qqfarm/1.0/qqfarm_wrapper_1.0.js"},
    // The farm browser's game hosts, compared by substring with request
    // targets and Host headers: the game's servers on the qzone platform
    // (friend list, farm index, plot actions), on the xiaoyou platform
    // (friend list, farm index), and the qzone host of the notice CGI.
    {"qzone_game_host", "nc.qzone.qq.com"},
    {"xiaoyou_game_host", "happyfarm.xiaoyou.qq.com"},
    {"qzone_farm_host", "farm.qzone.qq.com"},
    // The Ed25519 public keys (base64 of the 32 raw bytes, separated by
    // blanks or commas) whose signatures make a cube library trusted. No
    // publisher is trusted until one is configured.
    {"cube_publisher_keys", ""},
    // The same for the host installer that the updater downloads: it runs
    // only when signed by one of these keys.
    {"installer_publisher_keys", ""},
    // The stand-in host program's periodic task times, for tests that cannot
    // wait an hour (tools/velmora_host, doc/velmora_host.md); empty: the
    // designed times.
    {"host_task_times", ""},
    // How long a client of the local proxy may take over its request: the
    // whole head, and the longest pause between body bytes (milliseconds).
    {"proxy_head_timeout_ms", "60000"},
    {"proxy_body_idle_ms", "60000"},
    // The most client connections the local proxy keeps live at once
    // (lingering closes included); further clients wait in the listen
    // queue. The proxy takes at most an eighth of its descriptor limit.
    {"proxy_max_connections", "256"},
    // The bounds of the proxy's file cache (bytes; every file counts as its
    // size rounded up to a whole 4 KiB): the largest entry, all entries of
    // the cache folder together, and the failed fills kept aside.
    {"proxy_file_cache_entry_bytes", "16777216"},
    {"proxy_file_cache_folder_bytes", "536870912"},
    {"proxy_file_cache_failed_bytes", "4194304"},
    // The proxy interceptor's block list: host-name fragments of advertising
    // and web-analytics servers, separated by ';'. A request whose Host
    // contains one (byte for byte) gets an empty 404 without leaving the
    // machine.
    {"intercept_hosts",
     "doubleclick.net;googlesyndication.com;googleadservices.com;google-analytics.com;cnzz.com;51.la;"
     "allyes.com;tanx.com;mediav.com;miaozhen.com;adserver"},
};

}  // namespace

std::string setting_variable(std::string_view name) {
  std::string variable = "VELMORA_SETTING_";
  for (char c : name) variable.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return variable;
}

std::string setting(std::string_view name) {
  for (const auto& entry : kDefaults) {
    if (entry.name != name) continue;
    if (const char* value = std::getenv(setting_variable(name).c_str())) return value;
    return std::string(entry.value);
  }
  throw unknown_setting("unknown setting: " + std::string(name));
}

}  // namespace platform
