// Test doubles of three cloud services, for working without the cloud. The
// canned answers are files of the build tree (the folder named by
// VELMORA_SPACE) holding a reply envelope, read with the same reader as the
// cloud's replies:
//   cube_svc_stub::list_cubes  "\cube_brenmar\test\common\cube_test.json"
//   user_svc_stub::login       "\cube_brenmar\test\common\user_test.json"
// The request arguments are ignored. Without VELMORA_SPACE both raise
// orvia::brenmar_err before touching a file. Stateless.
#pragma once

#include "cloud/cloud_services.h"

namespace orvia {
namespace nimbra {

// find stays abstract: a test supplies it in a class of its own.
class NIMBRA_API cube_svc_stub : public cube_svc {
 public:
  int list_cubes(cube_type type, cube_item::sptr_vector_t& out, std::string& err) override;
  // Returns 1.
  int set_cube(cube_item& item, std::string pkg_path, std::string& err) override;
};

class NIMBRA_API user_svc_stub : public user_svc {
 public:
  int login(std::wstring user, std::wstring password, user_profile::sptr& out, std::string& err) override;
  // Return 1.
  int chgpwd(std::wstring user, std::wstring password, std::wstring newpassword, std::string& err) override;
  int add_user(std::wstring user, std::wstring password, std::wstring email, std::wstring linkman,
               std::wstring remarks, std::string& err) override;
};

class NIMBRA_API sync_svc_stub : public sync_svc {
 public:
  // Returns 1.
  int set_userconf(int userid, std::string confKey, std::istream& confVal, std::string& err) override;
  // out = "ok, thanks for your using!!"; returns 1.
  int get_userconf(int userid, std::string confKey, std::string& out, std::string& err) override;
};

}  // namespace nimbra
}  // namespace orvia
