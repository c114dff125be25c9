/*
 * Brings a hosted cube up and down for one place of the bar. Loading copies two folder paths from
 * the shared settings, reserves message ids, creates the agent and announces the result on the
 * hub; unloading announces first and then calls the cube. Whether a place is free depends on its
 * name alone.
 */
#include "core/host/cube_ins_box.h"

#include <boost/any.hpp>
#include <boost/make_shared.hpp>

#include "bus/brenmar/brenmar_env.h"
#include "bus/brenmar/neo.h"
#include "common/brenmar_conf.h"
#include "core/host/com_cube_agent.h"
#include "platform/context/context.h"

namespace orvia {

const wchar_t* const cube_ins_box::empty_name = L"EMPTY";
int cube_ins_box::_ctrl_idg = 10000;

cube_ins_box::cube_ins_box(int pos) : pos(pos), name(empty_name) {}

cube_ins_box::cube_ins_box(int pos, const wchar_t* name) : pos(pos), name(name != nullptr ? name : L"") {}

cube_ins_box::cube_ins_box(int pos, const std::wstring& name) : pos(pos), name(name) {}

cube_ins_box::cube_ins_box(int pos, const std::wstring& name, cube_conf::sptr entry)
    : pos(pos), name(name), item(boost::make_shared<cube_item>()), conf(std::move(entry)) {}

cube_ins_box::cube_ins_box(int pos, const std::wstring& name, cube_item::sptr item, cube_conf::sptr entry)
    : pos(pos), name(name), item(std::move(item)), conf(std::move(entry)) {}

cube_ins_box::cube_ins_box(int pos, const std::wstring& name, orvia::cube::sptr hosted, cube_item::sptr item,
                           cube_conf::sptr entry)
    : pos(pos), name(name), cube(std::move(hosted)), item(std::move(item)), conf(std::move(entry)) {}

void cube_ins_box::load() {
  std::wstring runtime;
  std::wstring modules;
  {
    // The record is the environment's, which a login rewrites in place.
    auto records = brenmar_env::ins()->lock_records();
    brenmar_conf* settings = boost::any_cast<brenmar_conf*>(context::get(L"main_conf"));
    runtime = settings->runtime_path();
    modules = settings->modules_path();
  }
  const int n = _ctrl_idg;
  // With the counter at 10000, this load gets 10001 to 10004 and the next one starts at 10005.
  _ctrl_idg = n + 4;
  cube_ctrl ids;
  ids.active_id = n + 1;
  ids.unload_id = n + 2;
  ids.reserved_id = n + 3;
  ids.close_id = n + 4;
  auto agent = boost::make_shared<com_cube_agent>(item.get(), conf.get(), ids);
  cube = agent;
  agent->instance(runtime);
  // No separator is added after the modules path: "mods/", "k" and "2" give "mods/k-2".
  std::wstring folder = modules + item->key + L"-" + item->version;
  cube->load(folder);
  neo::ins()->cube_loaded(cube.get());
  neo::ins()->cube_item_loaded(item.get());
}

void cube_ins_box::unload() {
  if (!cube) return;
  // Listeners run first, so morpheus_impl drops its message bindings before the cube is told to
  // unload.
  neo::ins()->cube_unloaded(cube.get());
  cube->unload();
}

void cube_ins_box::redock(platform::HWND parent, platform::RECT& area) {
  if (!cube) return;
  cube->undock();
  cube->dock(parent, area);
}

bool cube_ins_box::is_free() const { return name == empty_name; }

// Only the name changes; cubes_nav::uninst_cube still reads the record after this call.
void cube_ins_box::clear() { name = empty_name; }

}  // namespace orvia
