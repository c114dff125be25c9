// The one process-wide object that knows which release environment (dev,
// alpha, release) the process talks to, and builds every address of the
// cloud service from that environment's base addresses. The nine base
// addresses are settings (platform/settings.h): "service_<env>_base",
// "admin_<env>_base" and "download_<env>_base" for env dev, alpha, release.
//
// Thread-safe: an environment may be chosen while other threads build
// addresses; each address is built from one consistent set of bases.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include "cloud/nimbra_api.h"

namespace orvia {
namespace nimbra {

class NIMBRA_API service_provider {
 public:
  // The one instance; never null.
  static service_provider* ins();

  // Chooses dev for 0, alpha for 1, release for any other value. The base
  // addresses are read from the settings at this moment.
  void using_svc(int release_status);
  void using_dev_svcs();
  void using_alpha_svcs();
  void using_release_svcs();

  // Each getter builds a fresh string: base + fixed path. Before an
  // environment is chosen they raise orvia::logic_err "no cloud service
  // environment chosen".
  std::string svc_addr() const;           // service base + "/svc.php?__echo=json"
  std::string admin_svc_addr() const;     // admin base + "/svc.php?__echo=json"
  std::string live_addr() const;          // service base + "/live.html"
  std::string nimbra_addr() const;        // service base + "/"
  std::string setup_addr() const;         // download base + "/vl/velmora-setup.exe"
  std::string setup_drassel_addr() const; // download base + "/vl/velmora-drassel-setup.exe"

  // Copies the chosen environment of `other`.
  service_provider& operator=(const service_provider& other);

  struct bases;

 private:
  boost::shared_ptr<const bases> current() const;
  void choose(const char* environment);

  // Read and replaced with the atomic shared_ptr functions only.
  boost::shared_ptr<const bases> _bases;
};

}  // namespace nimbra
}  // namespace orvia
