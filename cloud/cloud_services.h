// The four services of the maker's cloud, as interfaces. Implementations
// over HTTP are in *_svc_impl.h, test doubles in svc_stubs.h.
// int results: 1 success, 0 failure (err then holds the service's text).
// Transport and format failures raise orvia::nimbra_err.
#pragma once

#include <istream>
#include <string>

#include "cloud/nimbra_api.h"
#include "common/cube_item.h"
#include "common/user_profile.h"

namespace orvia {
namespace nimbra {

// Statistics: the client's liveness ping.
struct NIMBRA_API stat_svc : smart_def<stat_svc> {
  stat_svc() = default;
  stat_svc(const stat_svc&) = default;
  stat_svc& operator=(const stat_svc&) = default;
  // True when the liveness page answers "gg" (white space trimmed).
  virtual bool ping(std::wstring version) = 0;
  // No request; true.
  virtual bool stat() = 0;
  virtual ~stat_svc();
};

// The cube catalogue and publishing.
struct NIMBRA_API cube_svc : smart_def<cube_svc> {
  // Sent as its number: 1 the platform's catalogue, 2 and 3 the updater's
  // (3 for the "drassel" edition).
  // The underlying type is fixed, so every int is a valid value: callers pass
  // types the catalogue does not name (the cube service agent filters by 10
  // and 20).
  enum cube_type : int { platform_cubes = 1, velmora_setup = 2, drassel_setup = 3 };

  cube_svc() = default;
  cube_svc(const cube_svc&) = default;
  cube_svc& operator=(const cube_svc&) = default;
  // Appends the listed cubes to out.
  virtual int list_cubes(cube_type type, cube_item::sptr_vector_t& out, std::string& err) = 0;
  // Publishes item with the package file pkg_path; the reply text goes to err.
  virtual int set_cube(cube_item& item, std::string pkg_path, std::string& err) = 0;
  // The cube of key (and version, unless it is "NULL") into out.
  virtual bool find(std::wstring& key, std::wstring& version, cube_item::sptr& out, std::string& err) = 0;
  virtual ~cube_svc();
};

// Log-in and account changes. Passwords never reach a log or the cache.
struct NIMBRA_API user_svc : smart_def<user_svc> {
  user_svc() = default;
  user_svc(const user_svc&) = default;
  user_svc& operator=(const user_svc&) = default;
  virtual int login(std::wstring user, std::wstring password, user_profile::sptr& out, std::string& err) = 0;
  // The reply text goes to err.
  virtual int chgpwd(std::wstring user, std::wstring password, std::wstring newpassword, std::string& err) = 0;
  virtual int add_user(std::wstring user, std::wstring password, std::wstring email, std::wstring linkman,
                       std::wstring remarks, std::string& err) = 0;
  virtual ~user_svc();
};

// Per-user configuration values kept in the cloud.
struct NIMBRA_API sync_svc : smart_def<sync_svc> {
  sync_svc() = default;
  sync_svc(const sync_svc&) = default;
  sync_svc& operator=(const sync_svc&) = default;
  // Uploads confVal (at most 3,145,728 bytes); the reply text goes to err.
  virtual int set_userconf(int userid, std::string confKey, std::istream& confVal, std::string& err) = 0;
  virtual int get_userconf(int userid, std::string confKey, std::string& out, std::string& err) = 0;
  virtual ~sync_svc();
};

}  // namespace nimbra
}  // namespace orvia
