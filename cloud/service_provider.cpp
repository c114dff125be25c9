/*
 * Holds the base addresses of the chosen environment as one record behind a shared pointer and
 * joins them with fixed paths on request. The using_ methods end in choose, which publishes a
 * finished record in one atomic store, and the getters load it once through current. An
 * environment has to be chosen before the first address is requested.
 */
#include "cloud/service_provider.h"

#include <boost/make_shared.hpp>

#include "common/orvia_err.h"
#include "platform/settings.h"

namespace orvia {
namespace nimbra {

// The three base addresses of one environment, immutable once built, so a
// reader never sees a service base of one environment with an admin base of
// another.
struct service_provider::bases {
  std::string service;
  std::string admin;
  std::string download;
};

service_provider* service_provider::ins() {
  static service_provider instance;
  return &instance;
}

// The record is filled completely before the store, so if reading a setting throws, the earlier
// environment stays in force. For "dev" the service base comes from "service_dev_base".
void service_provider::choose(const char* environment) {
  const std::string env = environment;
  auto chosen = boost::make_shared<bases>();
  chosen->service = platform::setting("service_" + env + "_base");
  chosen->admin = platform::setting("admin_" + env + "_base");
  chosen->download = platform::setting("download_" + env + "_base");
  boost::atomic_store(&_bases, boost::shared_ptr<const bases>(chosen));
}

void service_provider::using_svc(int release_status) {
  switch (release_status) {
    case 0: return using_dev_svcs();
    case 1: return using_alpha_svcs();
    default: return using_release_svcs();
  }
}

void service_provider::using_dev_svcs() { choose("dev"); }
void service_provider::using_alpha_svcs() { choose("alpha"); }
void service_provider::using_release_svcs() { choose("release"); }

// The returned pointer keeps its record alive while a getter builds its string, even if choose
// replaces _bases meanwhile.
boost::shared_ptr<const service_provider::bases> service_provider::current() const {
  auto chosen = boost::atomic_load(&_bases);
  if (!chosen) throw logic_err(L"no cloud service environment chosen");
  return chosen;
}

std::string service_provider::svc_addr() const { return current()->service + "/svc.php?__echo=json"; }
std::string service_provider::admin_svc_addr() const { return current()->admin + "/svc.php?__echo=json"; }
std::string service_provider::live_addr() const { return current()->service + "/live.html"; }
std::string service_provider::nimbra_addr() const { return current()->service + "/"; }
std::string service_provider::setup_addr() const { return current()->download + "/vl/velmora-setup.exe"; }
std::string service_provider::setup_drassel_addr() const {
  return current()->download + "/vl/velmora-drassel-setup.exe";
}

// Both objects then share one immutable record; copying from a provider without an environment
// leaves this one without one too.
service_provider& service_provider::operator=(const service_provider& other) {
  if (this != &other) boost::atomic_store(&_bases, boost::atomic_load(&other._bases));
  return *this;
}

}  // namespace nimbra
}  // namespace orvia
