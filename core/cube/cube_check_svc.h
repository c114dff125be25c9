// The repair pass over the current user's installed cubes: for every cube
// of the list the catalogue is asked for its entry and the installed files
// are looked at. A cube whose install folder or runtime library is missing
// is installed again (cube_download_task); a cube that the catalogue no
// longer lists, or lists in a life state other than "normal", is removed
// from the list (its files stay on disk) and the others are renumbered.
// Only such a definite answer of the catalogue removes a cube: when the
// catalogue cannot be reached or a reinstall fails, the cube is kept and
// the failure logged. Every removal is logged, and a cube removed in a pass
// stays removed for the rest of it. The list is written to my_cubes.json
// through the environment's locked, whole-file save, and read again at the
// end of the pass.
//
// Used by the host program on its own thread: `check` blocks it for as long
// as the downloads take. The list is read and changed under the
// environment's records lock.
#pragma once

#include <set>
#include <string>

#include "cloud/cloud_services.h"
#include "common/brenmar_conf.h"
#include "common/cube_conf.h"

class CULMETH_API cube_check_svc {
 public:
  // None of the three is owned. `cubes` is the list the platform
  // environment holds (brenmar_env::get_my_cubes()).
  cube_check_svc(orvia::brenmar_conf* conf, orvia::nimbra::cube_svc* svc, orvia::cube_list_conf* cubes);

  // The whole pass; an empty list returns at once (nothing is reloaded).
  // Raises only what reading my_cubes.json back raises (conf_err).
  void check();

 private:
  // False when the cube must be installed again (unknown to the catalogue
  // at its version, or its files are missing); true when it is sound or was
  // removed here. Catalogue errors leave here.
  bool is_cube_integrity(orvia::cube_conf::sptr cube);
  void reinstall_cube(orvia::cube_conf::sptr cube);
  void uninstall_cube(orvia::cube_conf::sptr cube);
  // Whether the catalogue's latest version differs from the installed one.
  bool is_need_update(orvia::cube_conf::sptr cube);
  // Writes the list without the cubes removed in this pass.
  void save_list();

  orvia::brenmar_conf* conf_;
  orvia::nimbra::cube_svc* svc_;
  orvia::cube_list_conf* cubes_;
  std::set<std::wstring> removed_;  // keys removed in the running pass
};
