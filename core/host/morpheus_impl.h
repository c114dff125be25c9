// The implementation behind morpheus: the message table and the hub
// handlers. Not copyable; its hub connections end with it.
#pragma once

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "bus/hub_types.h"
#include "common/cube_conf.h"
#include "common/cube_item.h"
#include "common/run_status.h"
#include "core/host/cube.h"
#include "core/host/cubes_nav.h"

namespace orvia {

// The result of a message signal: how many slots ran.
struct count_slots {
  typedef int result_type;
  template <class It>
  int operator()(It first, It last) const {
    int ran = 0;
    for (; first != last; ++first) {
      *first;
      ++ran;
    }
    return ran;
  }
};

class CULMETH_API morpheus_impl {
 public:
  typedef boost::signals2::signal<bool(), count_slots> msg_signal;

  morpheus_impl();
  ~morpheus_impl();
  morpheus_impl(const morpheus_impl&) = delete;
  morpheus_impl& operator=(const morpheus_impl&) = delete;

  void load_all_cubes();
  // The number of slots that ran for the key of `id` (its low 16 bits), or
  // for the default signal when the key was never bound.
  int run_msg(unsigned int id);

  cubes_nav* nav;
  run_status* status;
  cube_list_conf* my_cubes;

 private:
  void on_uninstall(cube_item* item, layout::cmd_t command);
  void on_reload();
  void on_cube_loaded(cube* loaded);
  void on_cube_unloaded(cube* unloaded);
  msg_signal& signal_of(std::uint16_t key);

  // The message table: a signal per key, created on first use and kept.
  std::map<std::uint16_t, std::unique_ptr<msg_signal>> msgs;
  msg_signal default_msg;
  // The bindings of each loaded cube, ended when it unloads.
  std::map<cube*, std::vector<boost::signals2::scoped_connection>> bindings;
  // The hub connections, ended before the table goes.
  std::vector<boost::signals2::scoped_connection> hub_links;
};

}  // namespace orvia
