// The HTTP implementations of the cloud services. Each request's address is
// read from service_provider for that request; GETs go through the accessor
// factory (so through the reply cache of its level) with a time-out of 20 s
// and raise nimbra_err on a failed transfer; the two uploads use a libcurl
// accessor of their own. Every query value is URL-encoded.
// Stateless beyond the factory and the log: several threads may call one
// object at once.
#pragma once

#include "cloud/cloud_services.h"
#include "cloud/service_base.h"

namespace orvia {
namespace nimbra {

class NIMBRA_API stat_svc_impl : public stat_svc, public service_base {
 public:
  stat_svc_impl(acs_factory factory, xlogger_holder* log);
  // GET of the liveness page + "?version=" + the version, time-out 10 s;
  // false on any failure, never raises for the transfer.
  bool ping(std::wstring version) override;
  // The same GET; where ping answers false, raises nimbra_err carrying the
  // transfer_failure (tag_transfer_failure): the address and why, a reply
  // other than "gg" counting as an unexpected reply.
  void check_live(std::wstring version);
  bool stat() override;
};

class NIMBRA_API cube_svc_impl : public cube_svc, public service_base {
 public:
  cube_svc_impl(acs_factory factory, xlogger_holder* log);
  int list_cubes(cube_type type, cube_item::sptr_vector_t& out, std::string& err) override;
  // Multipart POST of the package as part "pkg" to the admin address; a
  // failed upload raises nimbra_err.
  int set_cube(cube_item& item, std::string pkg_path, std::string& err) override;
  bool find(std::wstring& key, std::wstring& version, cube_item::sptr& out, std::string& err) override;
};

class NIMBRA_API user_svc_impl : public user_svc, public service_base {
 public:
  user_svc_impl(acs_factory factory, xlogger_holder* log);
  int login(std::wstring user, std::wstring password, user_profile::sptr& out, std::string& err) override;
  int chgpwd(std::wstring user, std::wstring password, std::wstring newpassword, std::string& err) override;
  // The user record of the reply is read and dropped.
  int add_user(std::wstring user, std::wstring password, std::wstring email, std::wstring linkman,
               std::wstring remarks, std::string& err) override;
};

class NIMBRA_API sync_svc_impl : public sync_svc, public service_base {
 public:
  sync_svc_impl(acs_factory factory, xlogger_holder* log);
  // Multipart POST of confVal as part "confVal"; a failed upload raises
  // nimbra_err, like set_cube.
  int set_userconf(int userid, std::string confKey, std::istream& confVal, std::string& err) override;
  int get_userconf(int userid, std::string confKey, std::string& out, std::string& err) override;
};

}  // namespace nimbra
}  // namespace orvia
