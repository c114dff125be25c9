/*
 * Connects message ids to cube calls and lets hub signals drive the cube bar. When a box announces
 * a loaded cube, its ids are bound in the message table and the cube may be opened at once; the
 * unload announcement cuts those bindings. A later message id is reduced to a 16-bit key and runs
 * whatever is bound to it. The public class forwards to morpheus_impl and the bar it holds.
 */
#include "core/host/morpheus.h"

#include <boost/any.hpp>
#include <boost/bind/bind.hpp>
#include <boost/exception/diagnostic_information.hpp>

#include "bus/brenmar/brenmar_env.h"
#include "bus/brenmar/neo.h"
#include "common/orvia_err.h"
#include "core/host/morpheus_impl.h"
#include "core/host/prompt_admin.h"
#include "platform/context/context.h"
#include "platform/context/xlogger.h"

namespace orvia {
namespace {

constexpr const wchar_t* kCloudUnreachable =
    L"\u62B1\u6B49\uFF01\u6682\u65F6\u4E0D\u80FD\u8BBF\u95EE\u4E91\u7AEF\u670D\u52A1\uFF0C\u4E0D\u80FD\u52A0\u8F7D\u7EC4"
    L"\u4EF6";  // 抱歉！暂时不能访问云端服务，不能加载组件

// Higher bits are dropped: 75537 (65536 + 10001) gives the key 10001.
std::uint16_t key_of(unsigned int id) { return static_cast<std::uint16_t>(id & 0xFFFF); }

}  // namespace

morpheus_impl::morpheus_impl() : nav(cubes_nav::ins()), status(nullptr), my_cubes(nullptr) {
  // One slot makes the default signal count 1, so an id never bound is reported as handled.
  default_msg.connect([] { return true; });
  using namespace boost::placeholders;
  neo* hub = neo::ins();
  hub_links.emplace_back(hub->uninstall_cube.connect(boost::bind(&morpheus_impl::on_uninstall, this, _1, _2)));
  hub_links.emplace_back(hub->reload_cubes.connect(boost::bind(&morpheus_impl::on_reload, this)));
  hub_links.emplace_back(hub->cube_loaded.connect(boost::bind(&morpheus_impl::on_cube_loaded, this, _1)));
  hub_links.emplace_back(hub->cube_unloaded.connect(boost::bind(&morpheus_impl::on_cube_unloaded, this, _1)));
  my_cubes = brenmar_env::ins()->get_my_cubes();
  status = brenmar_env::ins()->get_run_status();
}

morpheus_impl::~morpheus_impl() = default;

void morpheus_impl::load_all_cubes() {
  auto* catalogue = boost::any_cast<nimbra::cube_svc*>(context::get(L"cube_svc"));
  // The bar is rebuilt below and its old boxes dropped; a cube still loaded
  // would keep ids bound into an agent that goes with its box, and would
  // never be told to unload. Unloading first ends those bindings (signal
  // 13) and takes each cube down.
  if (!bindings.empty()) {
    XLOG_INFO(log_ins(log_def::main_log)) << L"reloading with cubes loaded: unloading them first";
    nav->unload_all_cube();
    bindings.clear();
  }
  try {
    nav->init(my_cubes, catalogue);
    nav->load_all_cube();
  } catch (const nimbra_err& e) {
    XLOG_AT_NAMED(log_ins(log_def::main_log), log_error, "orvia::morpheus_impl::load_all_cubes")
        << PLATFORM_PRETTY_FUNCTION << " " << boost::diagnostic_information(e);
    prompt_admin::show_error(kCloudUnreachable, e.msg());
  }
}

int morpheus_impl::run_msg(unsigned int id) {
  auto found = msgs.find(key_of(id));
  // An unloaded cube's key stays in the table with no slots, so it yields 0 and not the default's
  // 1.
  return found == msgs.end() ? default_msg() : (*found->second)();
}

morpheus_impl::msg_signal& morpheus_impl::signal_of(std::uint16_t key) {
  std::unique_ptr<msg_signal>& signal = msgs[key];
  if (!signal) signal = std::make_unique<msg_signal>();
  return *signal;
}

void morpheus_impl::on_uninstall(cube_item* item, layout::cmd_t command) { nav->uninst_cube(item, command); }

void morpheus_impl::on_reload() {
  // Marked before loading: a cube that opens itself only at the first load
  // after start (kind 3) must see that this load is a reload.
  {
    auto records = brenmar_env::ins()->lock_records();
    status->cube_status = 1;
  }
  load_all_cubes();
}

void morpheus_impl::on_cube_loaded(cube* loaded) {
  const cube_ctrl ids = loaded->ctrl();
  std::vector<boost::signals2::scoped_connection>& links = bindings[loaded];
  links.clear();
  // Of the ids 10001 to 10004, for example, 10001, 10002 and 10004 are bound here; the reserved
  // 10003 is not. The lambdas hold a raw pointer, so these links must end before the cube is
  // destroyed.
  links.emplace_back(signal_of(key_of(ids.active_id)).connect([loaded] { return loaded->active(nullptr, ctrl_args::show_normal); }));
  links.emplace_back(signal_of(key_of(ids.unload_id)).connect([loaded] { return loaded->on_unload(); }));
  links.emplace_back(signal_of(key_of(ids.close_id)).connect([loaded] { return loaded->close_active(); }));

  ctrl_args::active_t kind{};
  ctrl_args::show_cmd_t show{};
  ctrl_args::msg_pass_t pass{};
  // The bindings above stay in place even when the cube gives no wishes.
  if (!loaded->run_conf(&kind, &show, &pass)) return;
  int cube_status = 0;
  {
    auto records = brenmar_env::ins()->lock_records();
    // Copied out so that the cube is activated without the records lock held.
    cube_status = status->cube_status;
  }
  if (kind == ctrl_args::active_on_load || (kind == ctrl_args::active_on_first_load && cube_status == 0)) {
    loaded->active(nullptr, show);
  }
}

// Erasing destroys the scoped connections, which disconnects the slots; an unknown cube is
// ignored.
void morpheus_impl::on_cube_unloaded(cube* unloaded) { bindings.erase(unloaded); }

morpheus::morpheus(run_status* /*status*/, cube_list_conf* /*my_cubes*/) : impl(std::make_unique<morpheus_impl>()) {}

morpheus::~morpheus() = default;

void morpheus::load_all_cubes() { impl->load_all_cubes(); }

void morpheus::install_cube(cube_item* item) { impl->nav->install_cube(item); }

void morpheus::uninst_cube(cube_item* item, layout::cmd_t command) { impl->nav->uninst_cube(item, command); }

void morpheus::unload_all_cubes() {
  // Must come first, since unload_all_cube empties the places: listed entries at places 0, 2 and 5
  // are renumbered 0, 1 and 2 here.
  impl->nav->reset_pos();
  impl->nav->unload_all_cube();
}

cubes_nav* morpheus::get_cubes() { return impl->nav; }

// An action that returned false still counts as run, because only the number of slots matters.
bool morpheus::respons_msg(unsigned int id) { return impl->run_msg(id) > 0; }

}  // namespace orvia
