/*
 * Turns operations on a cube into COM calls on an object created from the cube's shared library.
 * instance picks the library file; instance_from loads it, obtains the class factory and creates
 * the object. load then sets the loaded mark, without which active, dock, config and show_dock
 * answer false. unload undocks first and clears that mark. The library, the object, the ids and
 * the run state live together in one _impl, and each COM call gets a fresh error buffer whose
 * content is not read.
 */
#include "core/host/com_cube_agent.h"

#include <array>
#include <filesystem>

#include "bus/brenmar/neo.h"
#include "common/orvia_err.h"
#include "common/str_utls.h"
#include "platform/com/inproc_server.h"
#include "platform/context/xlogger.h"
#include "platform/paths.h"
#include "platform/system_info.h"
#include "platform/text.h"

namespace orvia {

// The object pointer is raw and has no automatic release, so the agent's destructor must give its
// reference back before these members go.
struct com_cube_agent::_impl {
  std::unique_ptr<platform::inproc_server> _dll_hand;  // the cube library; null until instance_from
  Icom_cube* _pcube = nullptr;                         // one reference owned
  cube_item* _item = nullptr;                          // borrowed
  cube_conf* _conf = nullptr;                          // borrowed
  cube_ctrl _ctrl;
  cube_run_status _state;  // handed out by status()
  // Filled by the cube during active; load, unload and close_active set it back to 0.
  platform::HWND _active_win = 0;
};

namespace {

constexpr const char* kInstanceFrom = "orvia::com_cube_agent::instance_from";

// The file that a designed library path names here: the folder as it
// stands, the file name mapped ("k_1.0.dll" -> "k_1.0.so").
std::string native_library_file(const std::wstring& path) {
  const std::wstring normal = normalize_path(path);
  // "a/b/k_1.0.dll" splits into "a/b/" and "k_1.0.dll", so only the last part is mapped. A path
  // without a slash is all file name.
  const std::size_t slash = normal.find_last_of(L'/');
  const std::wstring folder = slash == std::wstring::npos ? L"" : normal.substr(0, slash + 1);
  const std::wstring name = slash == std::wstring::npos ? normal : normal.substr(slash + 1);
  return platform::native_path(folder + platform::program_file_name(name));
}

bool library_exists(const std::wstring& path) {
  // The error_code overload makes a path that cannot be examined count as absent instead of
  // throwing.
  std::error_code ignored;
  return std::filesystem::is_regular_file(native_library_file(path), ignored);
}

// A cube_err with the details of the failed step; `error` is errno read
// right after the failed call.
[[noreturn]] void throw_cube_err(const char* express, int line, unsigned long error) {
  cube_err err;
  err << tag_express(express) << tag_function(std::string(kInstanceFrom)) << tag_line(line) << tag_errno(error);
  throw err;
}

// The error buffer of one cube call: 1024 zero bytes and their count.
struct err_buffer {
  std::array<OLECHAR, cube_err_buffer_bytes / sizeof(OLECHAR)> text{};
  // The array is sized in characters and this count in bytes: with a two-byte OLECHAR that is 512
  // elements and 1024 bytes.
  int length = cube_err_buffer_bytes;
};

}  // namespace

com_cube_agent::com_cube_agent(cube_item* item, cube_conf* conf, cube_ctrl ids) : _impl_(std::make_unique<_impl>()) {
  _impl_->_item = item;
  _impl_->_conf = conf;
  _impl_->_ctrl = ids;
}

com_cube_agent::~com_cube_agent() {
  // The object goes before the library that holds its code.
  if (_impl_->_pcube != nullptr) {
    _impl_->_pcube->Release();
    _impl_->_pcube = nullptr;
  }
  _impl_->_dll_hand.reset();
}

void com_cube_agent::instance(std::wstring& folder) {
  const std::wstring& key = _impl_->_item->key;
  // Key k with version 1.0 gives k_1.0.dll first and k.dll second. The second name is not tested
  // here; instance_from throws when it is missing too.
  std::wstring path = folder + L"\\" + key + L"_" + _impl_->_item->version + L".dll";
  if (!library_exists(path)) path = folder + L"\\" + key + L".dll";
  path = normalize_path(path);
  instance_from(path);
}

void com_cube_agent::instance_from(std::wstring& path) {
  if (!library_exists(path)) {
    throw logic_err((L"\u6CA1\u6709\u627E\u5230\u7EC4\u4EF6\u7684DLL [ " + path + L"]").c_str());  // 没有找到组件的DLL
  }
  XLOG_AT_NAMED(log_ins(log_def::main_log), log_debug, kInstanceFrom) << L"\u7EC4\u4EF6\u8DEF\u5F84:" << path;  // 组件路径:

  // Kept in a local until it has loaded, so a library that fails to load does not displace the one
  // the agent already holds.
  auto library = std::make_unique<platform::inproc_server>(native_library_file(path));
  if (!library->loaded()) throw_cube_err("LoadLibrary(path.c_str())", 60, platform::last_error());
  _impl_->_dll_hand = std::move(library);
  if (!_impl_->_dll_hand->has_export("DllGetClassObject")) {
    throw_cube_err("(pfun_clsobj)GetProcAddress(_impl->_dll_hand, \"DllGetClassObject\")", 61, platform::last_error());
  }
  IClassFactory* pcf = nullptr;
  HRESULT status = _impl_->_dll_hand->get_class_object(CLSID_com_cube, IID_IClassFactory, reinterpret_cast<void**>(&pcf));
  // A success status with a null pointer is treated as a failure as well, since the pointer is
  // used right below.
  if (FAILED(status) || pcf == nullptr) {
    throw_cube_err("(get_clsobj_fun)(CLSID_com_cube, IID_IClassFactory, (void**)&pcf)", 62, platform::last_error());
  }
  Icom_cube* created = nullptr;
  status = pcf->CreateInstance(nullptr, IID_Icom_cube, reinterpret_cast<void**>(&created));
  // Read before the factory is released, because Release may run code that overwrites the error
  // value.
  const unsigned long error = platform::last_error();
  // The factory serves for one object and is released before the status is tested, so the throwing
  // path does not leak it.
  pcf->Release();
  if (FAILED(status) || created == nullptr) {
    throw_cube_err("pcf->CreateInstance(NULL, IID_Icom_cube, (void**)&(_impl->_pcube))", 63, error);
  }
  if (_impl_->_pcube != nullptr) _impl_->_pcube->Release();
  _impl_->_pcube = created;
}

bool com_cube_agent::load(std::wstring& folder) {
  if (_impl_->_pcube == nullptr) return false;
  _impl_->_active_win = 0;
  BSTR text = platform::wide_to_bstr(folder);
  err_buffer err;
  // The cube receives the address of the ids held here, so a later set_ctrl changes what it sees
  // through that pointer.
  const HRESULT status = _impl_->_pcube->load(&_impl_->_ctrl, text, err.text.data(), &err.length);
  SysFreeString(text);
  // Marked loaded even when the cube failed, so that later calls reach it.
  _impl_->_state.loaded = true;
  // Compared with S_OK and not tested with SUCCEEDED, because a positive status such as S_FALSE
  // (1) counts as failure in the cube contract.
  return status == S_OK;
}

bool com_cube_agent::unload() {
  // Undocking comes first, while the cube is still loaded. Its result is not consulted: a cube
  // that refuses to undock is still asked to unload.
  undock();
  if (_impl_->_pcube == nullptr || !_impl_->_state.loaded) return false;
  err_buffer err;
  const HRESULT status = _impl_->_pcube->unload(err.text.data(), &err.length);
  // Cleared whatever the cube answered, so a second call returns false without reaching the cube's
  // unload again.
  _impl_->_state.loaded = false;
  _impl_->_active_win = 0;
  return status == S_OK;
}

bool com_cube_agent::on_unload() {
  // The cube object is not called here. The item record goes to cube_removed, and the answer is
  // true whether or not the cube was loaded.
  neo::ins()->cube_removed(_impl_->_item);
  return true;
}

bool com_cube_agent::active(platform::HWND* /*window*/, ctrl_args::show_cmd_t show) {
  if (_impl_->_pcube == nullptr || !_impl_->_state.loaded) return false;
  err_buffer err;
  // The handle goes into the agent's own field and the window parameter stays untouched; callers
  // read the result through get_active_win.
  return _impl_->_pcube->active(&_impl_->_active_win, show, err.text.data(), &err.length) == S_OK;
}

bool com_cube_agent::run_conf(ctrl_args::active_t* active, ctrl_args::show_cmd_t* show,
                              ctrl_args::msg_pass_t* msg_pass) {
  // A cube that fails or leaves an output unset must not be read as asking
  // for anything.
  if (active != nullptr) *active = ctrl_args::active_t{};
  if (show != nullptr) *show = ctrl_args::show_cmd_t{};
  if (msg_pass != nullptr) *msg_pass = ctrl_args::msg_pass_t{};
  // Only the object is required, not the loaded mark, so a cube can be asked for its wishes before
  // load.
  if (_impl_->_pcube == nullptr) return false;
  err_buffer err;
  return _impl_->_pcube->run_conf(active, show, msg_pass, err.text.data(), &err.length) == S_OK;
}

bool com_cube_agent::dock(platform::HWND parent, platform::RECT& area) {
  if (_impl_->_pcube == nullptr || !_impl_->_state.loaded) return false;
  err_buffer err;
  const HRESULT status =
      _impl_->_pcube->dock(parent, area.left, area.top, area.right, area.bottom, err.text.data(), &err.length);
  // Set only on success; this mark is what lets undock reach the cube later.
  if (status == S_OK) _impl_->_state.docked = true;
  return status == S_OK;
}

bool com_cube_agent::config(platform::HWND /*parent*/) {
  if (_impl_->_pcube == nullptr || !_impl_->_state.loaded) return false;
  err_buffer err;
  return _impl_->_pcube->config(0, err.text.data(), &err.length) == S_OK;
}

bool com_cube_agent::undock() {
  // This test lets unload call undock unconditionally: a cube that is not docked gets no call.
  if (!_impl_->_state.docked) return false;
  if (_impl_->_pcube == nullptr) return true;
  err_buffer err;
  const HRESULT status = _impl_->_pcube->undock(err.text.data(), &err.length);
  // A refused undock keeps the mark, so a later call asks the cube again.
  if (status == S_OK) _impl_->_state.docked = false;
  return status == S_OK;
}

cube_ctrl com_cube_agent::ctrl() { return _impl_->_ctrl; }

void com_cube_agent::set_ctrl(cube_ctrl& ids) { _impl_->_ctrl = ids; }

// The pointer shows live state: its fields change with later load, unload, dock and undock calls,
// and it is valid only as long as the agent.
const cube_run_status* com_cube_agent::status() { return &_impl_->_state; }

bool com_cube_agent::show_dock(platform::HDC* dc) {
  if (_impl_->_pcube == nullptr || !_impl_->_state.loaded) return false;
  err_buffer err;
  return _impl_->_pcube->show_dock(dc, err.text.data(), &err.length) == S_OK;
}

bool com_cube_agent::close_active() {
  if (_impl_->_pcube == nullptr) return false;
  err_buffer err;
  const HRESULT status = _impl_->_pcube->close_active(err.text.data(), &err.length);
  // Forgotten even when the cube reports a failure, so get_active_win answers 0 until active
  // stores a new handle.
  _impl_->_active_win = 0;
  return status == S_OK;
}

platform::HWND com_cube_agent::get_active_win() { return _impl_->_active_win; }

}  // namespace orvia
