// The one implementation of orvia::cube: finds a cube's library, creates
// its COM object through the library's own DllGetClassObject (no class
// registry) and turns each operation into one Icom_cube call.
//
// Every operation that calls the cube answers false, and calls nothing,
// while no cube object exists (before instance succeeded).
// Not thread-safe: the callers (the cube bar under its lock) serialise
// calls. Every cube method runs on the calling thread. Not copyable.
#pragma once

#include <memory>
#include <string>

#include "common/cube_conf.h"
#include "common/cube_item.h"
#include "core/host/cube.h"

namespace orvia {

class CULMETH_API com_cube_agent : public cube {
 public:
  // Keeps the two records (borrowed; they must outlive the agent) and the
  // ids; loads nothing.
  com_cube_agent(cube_item* item, cube_conf* conf, cube_ctrl ids);
  // Releases the cube object, then frees its library. Does not unload: the
  // owner does that first.
  ~com_cube_agent() override;
  com_cube_agent(const com_cube_agent&) = delete;
  com_cube_agent& operator=(const com_cube_agent&) = delete;

  // Picks the cube's library in `folder`: key_version.dll when it exists,
  // else key.dll, and calls instance_from with that path (separators
  // normalised). Throws as instance_from.
  void instance(std::wstring& folder);
  // Loads the library at `path` (a designed name such as ".../k_1.0.dll",
  // opened as its file here) and creates the cube object. Throws logic_err
  // "没有找到组件的DLL [ <path>]" when there is no such file, cube_err with
  // the checked expression, function, line and errno attached when the
  // library does not load, lacks DllGetClassObject, or its factory or
  // CreateInstance fails. A library loaded before the failure stays loaded
  // until the agent is destroyed.
  void instance_from(std::wstring& path);

  bool load(std::wstring& folder) override;
  bool unload() override;
  bool on_unload() override;
  bool active(platform::HWND* window, ctrl_args::show_cmd_t show) override;
  // The outputs are zeroed before the cube is asked.
  bool run_conf(ctrl_args::active_t* active, ctrl_args::show_cmd_t* show, ctrl_args::msg_pass_t* msg_pass) override;
  bool dock(platform::HWND parent, platform::RECT& area) override;
  bool config(platform::HWND parent) override;
  bool undock() override;
  cube_ctrl ctrl() override;
  void set_ctrl(cube_ctrl& ids) override;
  const cube_run_status* status() override;
  bool show_dock(platform::HDC* dc) override;
  bool close_active() override;
  platform::HWND get_active_win() override;

 private:
  struct _impl;
  std::unique_ptr<_impl> _impl_;
};

}  // namespace orvia
