// A hosted cube as the rest of the core handles it. The one implementation
// is com_cube_agent (a cube library's COM object); the box owns it, the bar
// and the facade call it. Operations are declared in the designed order;
// the destructor sits between set_ctrl and status.
#pragma once

#include <string>

#include "common/type_defs.h"
#include "core/host/com_cube_i.h"

namespace orvia {

// docked: the cube's view sits in a host window. loaded: load was called
// and no unload since.
struct cube_run_status {
  bool docked = false;
  bool loaded = false;
};

class CULMETH_API cube : public interface_base<cube>,
                         public smart_def<cube>,
                         public vector_def<cube>,
                         public sptr_vector<cube> {
 public:
  // Hands the cube its folder; true when the cube answered success.
  virtual bool load(std::wstring& folder) = 0;
  virtual bool unload() = 0;
  // The cube asks to be removed (fires hub signal 8).
  virtual bool on_unload() = 0;
  virtual bool active(platform::HWND* window, ctrl_args::show_cmd_t show) = 0;
  // The cube's wishes on activation; all three are out values.
  virtual bool run_conf(ctrl_args::active_t* active, ctrl_args::show_cmd_t* show, ctrl_args::msg_pass_t* msg_pass) = 0;
  virtual bool dock(platform::HWND parent, platform::RECT& area) = 0;
  virtual bool config(platform::HWND parent) = 0;
  virtual bool undock() = 0;
  virtual cube_ctrl ctrl() = 0;
  virtual void set_ctrl(cube_ctrl& ids) = 0;
  virtual ~cube() = default;
  // Points into the cube's own state; valid while the cube lives.
  virtual const cube_run_status* status() = 0;
  virtual bool show_dock(platform::HDC* dc) = 0;
  virtual bool close_active() = 0;
  virtual platform::HWND get_active_win() = 0;
};

}  // namespace orvia
