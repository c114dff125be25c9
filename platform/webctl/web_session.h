// The web engine's session of a browser process: where its pages keep their
// data, cache and cookies, and which proxy its plain-HTTP requests take.
// One session is one WebKitWebContext over its own website data manager, so
// two sessions in one process keep their cookies apart.
//
// Thread-safety: GUI thread only.
#pragma once

#include <memory>
#include <string>

namespace platform::webctl {

struct web_folders {
  std::string data_dir;     // local storage, databases, application data
  std::string cache_dir;    // the HTTP disk cache
  std::string cookie_file;  // the persistent cookie jar (SQLite)
};

// The per-process proxy of the web control, the designed
// UrlMkSetSessionOption(INTERNET_OPTION_PROXY): "host:port" for plain-HTTP
// requests of every session of the process, made before or after. HTTPS and
// other schemes always go direct (the local proxy speaks no CONNECT), and
// loopback addresses are proxied like any other. Empty: everything direct.
// The environment's proxy variables are never consulted.
void set_session_proxy(const std::string& host_port);
const std::string& session_proxy();

// The shell folders the user's registry answers (HKEY_CURRENT_USER
// "Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders",
// values "AppData", "Cache" and "Cookies"), read through the registry
// layer's table of entry points as the web engine of the design reads them.
// A missing value gives a folder below the user's data or cache folder.
// The cookie file is "cookies.sqlite" in the "Cookies" folder.
web_folders shell_web_folders();

class web_session {
 public:
  // A session over `folders` (created 0700 when missing), with the process's
  // session proxy.
  explicit web_session(const web_folders& folders);
  ~web_session();
  web_session(const web_session&) = delete;
  web_session& operator=(const web_session&) = delete;

  // The process's own session, made by the first call (the first view's
  // creation) from shell_web_folders(); later registry changes are not seen.
  static std::shared_ptr<web_session> process_session();

  const web_folders& folders() const { return folders_; }
  // WebKitWebContext*, owned by the session.
  void* context() const { return context_; }
  // Applies the current session proxy (set_session_proxy does it for every
  // live session).
  void apply_proxy();

 private:
  web_folders folders_;
  void* data_manager_ = nullptr;  // WebKitWebsiteDataManager*
  void* context_ = nullptr;       // WebKitWebContext*
};

}  // namespace platform::webctl
