// The data of the block that the host program shares with its worker
// program "Velmora_worker.exe" (see sync_block.h for the block).
#pragma once

#include <cstdint>

#include "platform/winmsg/window_types.h"

namespace orvia {

struct worker_data {
  // Worker states.
  enum state_t : std::int32_t {
    not_running = 0,  // the host side starts the worker
    running = 1,      // written by the worker once its window exists
    stop_asked = 2,   // written by the host side's stop
  };

  platform::HWND worker_window;  // the worker's main window, written by the worker
  std::int32_t state;            // state_t
  std::int32_t worker_pid;       // the worker's process id, written by the worker
};

// The name of the block the host program makes for its worker.
constexpr const wchar_t* worker_block_name = L"velmora_worker";

}  // namespace orvia
