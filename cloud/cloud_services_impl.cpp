/*
 * Turns service calls into HTTP requests and the replies into the caller's out values. A call
 * builds its address from service_provider and encoded parameters, sends it with remote_get or,
 * for the two uploads, with a curl_accessor of its own, and gives the body to
 * svc_utls::remote_call, which reads it into the target and reports success. The liveness calls
 * skip that last step and compare the body themselves.
 */
#include "cloud/cloud_services_impl.h"

#include <boost/algorithm/string/trim.hpp>
#include <sstream>

#include "cloud/curl_accessor.h"
#include "cloud/query_text.h"
#include "cloud/remote_call.h"
#include "cloud/service_provider.h"
#include "common/check.h"
#include "common/str_utls.h"
#include "platform/text.h"

namespace orvia {
namespace nimbra {
namespace {

constexpr int kGetTimeout_s = 20;
constexpr int kPingTimeout_s = 10;
// libcurl's time-out covers the whole transfer, so a package must go up and be answered within it.
constexpr int kUploadTimeout_s = 10;

std::string service_url(const std::string& function) { return service_provider::ins()->svc_addr() + fun_param(function); }

}  // namespace

stat_svc::~stat_svc() = default;
cube_svc::~cube_svc() = default;
user_svc::~user_svc() = default;
sync_svc::~sync_svc() = default;

stat_svc_impl::stat_svc_impl(acs_factory factory, xlogger_holder* log) : service_base(std::move(factory), log) {}

bool stat_svc_impl::ping(std::wstring version) {
  const std::string url = service_provider::ins()->live_addr() + "?version=" + url_encode(platform::wide_to_utf8(version));
  std::stringstream body;
  if (!remote_get(url, body, false, kPingTimeout_s)) return false;
  // Trimming lets gg with a line end pass, while a longer page that contains gg does not.
  return boost::algorithm::trim_copy(body.str()) == "gg";
}

void stat_svc_impl::check_live(std::wstring version) {
  const std::string url = service_provider::ins()->live_addr() + "?version=" + url_encode(platform::wide_to_utf8(version));
  std::stringstream body;
  // With true a failed transfer raises here, so the code below handles only a finished transfer
  // with the wrong text.
  remote_get(url, body, true, kPingTimeout_s);
  const std::string reply = body.str();
  if (boost::algorithm::trim_copy(reply) == "gg") return;
  // The reply itself is the server's text: only its size is told.
  transfer_failure failure;
  failure.address = transfer_failure::address_of(url);
  failure.kind = transfer_failure::unexpected_reply;
  failure.detail = std::to_string(reply.size()) + " bytes, not the liveness answer";
  nimbra_err err;
  err << tag_transfer_failure(failure);
  // The value equals its failure value, so this check always raises; going through it passes on
  // the condition's text and the place along with the error.
  check_not_fail(false, false, err, "trim_copy(body.str()) == \"gg\"", PLATFORM_PRETTY_FUNCTION, __LINE__);
}

bool stat_svc_impl::stat() { return true; }

cube_svc_impl::cube_svc_impl(acs_factory factory, xlogger_holder* log) : service_base(std::move(factory), log) {}

int cube_svc_impl::list_cubes(cube_type type, cube_item::sptr_vector_t& out, std::string& err) {
  std::stringstream body;
  // The number goes out as given, so types without a name work too: a caller's 10 is sent as 10.
  remote_get(service_url("getCubeList") + url_param("type", static_cast<int>(type)), body, true, kGetTimeout_s);
  return svc_utls::remote_call(body, out, err, _logger) ? 1 : 0;
}

bool cube_svc_impl::find(std::wstring& key, std::wstring& version, cube_item::sptr& out, std::string& err) {
  // Only the exact text NULL asks by key alone; an empty version, or null in small letters, is
  // sent as a version.
  const std::string url = version == L"NULL"
                              ? service_url("getCubeByKey") + url_param("key", key)
                              : service_url("getCubeByKeyVersion") + url_param("key", key) + url_param("version", version);
  std::stringstream body;
  remote_get(url, body, true, kGetTimeout_s);
  return svc_utls::remote_call(body, out, err, _logger);
}

int cube_svc_impl::set_cube(cube_item& item, std::string pkg_path, std::string& err) {
  const std::string url = service_provider::ins()->admin_svc_addr() + fun_param("setCube") + url_param("key", item.key) +
                          url_param("name", item.name) + url_param("desc", item.desc) +
                          url_param("developer", item.developer) + url_param("version", item.version) +
                          url_param("upgradeforced", item.upgradeforced) + url_param("upgradeinfo", item.upgradeinfo);
  // A local accessor gives each call its own libcurl handle. Without an observer there is no
  // cancel flag, so only abort_all_transfers can cancel the upload.
  curl_accessor acs(nullptr);
  std::stringstream body;
  // The path as const char* selects the post that sends a file; set_userconf's stream selects the
  // one that sends from memory.
  CHECK_TRUE(nimbra_err, acs.post(url.c_str(), "pkg", pkg_path.c_str(), body, nullptr, kUploadTimeout_s).ok, nullptr);
  // err is both the target and the error text, so it can hold the reply after success too; judge
  // by the result, not by err being empty.
  return svc_utls::remote_call(body, err, err, _logger) ? 1 : 0;
}

user_svc_impl::user_svc_impl(acs_factory factory, xlogger_holder* log) : service_base(std::move(factory), log) {}

int user_svc_impl::login(std::wstring user, std::wstring password, user_profile::sptr& out, std::string& err) {
  std::stringstream body;
  remote_get(service_url("userLogin") + url_param("username", user) + url_param("password", password), body, true,
             kGetTimeout_s);
  return svc_utls::remote_call(body, out, err, _logger) ? 1 : 0;
}

int user_svc_impl::chgpwd(std::wstring user, std::wstring password, std::wstring newpassword, std::string& err) {
  std::stringstream body;
  remote_get(service_url("userChgpwd") + url_param("username", user) + url_param("password", password) +
                 url_param("newpassword", newpassword),
             body, true, kGetTimeout_s);
  return svc_utls::remote_call(body, err, err, _logger) ? 1 : 0;
}

int user_svc_impl::add_user(std::wstring user, std::wstring password, std::wstring email, std::wstring linkman,
                            std::wstring remarks, std::string& err) {
  std::stringstream body;
  remote_get(service_url("userSave") + url_param("username", user) + url_param("password", password) +
                 url_param("email", email) + url_param("linkman", linkman) + url_param("remarks", remarks),
             body, true, kGetTimeout_s);
  // remote_call reads the reply by the type of its target, so a profile pointer is needed even
  // though nobody uses the record.
  user_profile::sptr dropped;
  return svc_utls::remote_call(body, dropped, err, _logger) ? 1 : 0;
}

sync_svc_impl::sync_svc_impl(acs_factory factory, xlogger_holder* log) : service_base(std::move(factory), log) {}

// userid and confKey travel in the address, the value in the body. The accessor reads the stream
// from its current position to its end and raises remote_err when it exceeds the limit, before
// anything is sent.
int sync_svc_impl::set_userconf(int userid, std::string confKey, std::istream& confVal, std::string& err) {
  const std::string url = service_url("setUserConf") + url_param("userid", userid) + url_param("confKey", confKey);
  curl_accessor acs(nullptr);
  std::stringstream body;
  // The transfer's outcome is checked as set_cube checks it: a failed upload
  // is a transport error, not a malformed reply.
  CHECK_TRUE(nimbra_err, acs.post(url.c_str(), "confVal", confVal, body, nullptr, kUploadTimeout_s).ok, nullptr);
  return svc_utls::remote_call(body, err, err, _logger) ? 1 : 0;
}

int sync_svc_impl::get_userconf(int userid, std::string confKey, std::string& out, std::string& err) {
  std::stringstream body;
  remote_get(service_url("getUserConf") + url_param("userid", userid) + url_param("confKey", confKey), body, true,
             kGetTimeout_s);
  return svc_utls::remote_call(body, out, err, _logger) ? 1 : 0;
}

}  // namespace nimbra
}  // namespace orvia
