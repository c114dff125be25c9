// The exported face of cube hosting: the host loads all cubes, installs or
// removes one, unloads everything, reaches the cube bar, and hands it the
// command ids of its bar. Behind it, morpheus_impl keeps the table from
// message id to cube action and listens to hub signals 14, 18, 12 and 13.
//
// Thread-safety: none of its own. The hub runs the handlers on the firing
// thread (12 and 13 under the bar's lock); respons_msg runs the bound cube
// call on the caller's thread and must not race a load or unload.
#pragma once

#include <memory>

#include "bus/hub_types.h"
#include "common/cube_conf.h"
#include "common/cube_item.h"
#include "common/run_status.h"
#include "core/host/cubes_nav.h"

namespace orvia {

class morpheus_impl;

class CULMETH_API morpheus {
 public:
  // Both arguments are ignored (the environment's records are used).
  morpheus(run_status* status, cube_list_conf* my_cubes);
  // Disconnects from the hub, drops the message table.
  virtual ~morpheus();
  morpheus(const morpheus&) = delete;
  morpheus& operator=(const morpheus&) = delete;

  // Rebuilds the bar from the user's list with the catalogue "cube_svc" of
  // the process context and loads every cube; cubes still loaded are
  // unloaded first. A cloud error is logged and shown in the error box
  // "抱歉！暂时不能访问云端服务，不能加载组件"; other exceptions leave here.
  void load_all_cubes();
  // cubes_nav::install_cube; its exceptions leave here.
  void install_cube(cube_item* item);
  // cubes_nav::uninst_cube.
  void uninst_cube(cube_item* item, layout::cmd_t command);
  // Renumbers the places, then unloads every cube.
  void unload_all_cubes();
  cubes_nav* get_cubes();
  // Runs what the low 16 bits of `id` are bound to. True when at least one
  // action ran: an id never bound runs the default action (true); an id of
  // a cube since unloaded answers false.
  bool respons_msg(unsigned int id);

 private:
  std::unique_ptr<morpheus_impl> impl;
};

}  // namespace orvia
