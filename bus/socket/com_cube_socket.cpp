#include "bus/socket/com_cube_socket.h"

#include <boost/any.hpp>
#include <boost/function.hpp>
#include <climits>
#include <cstring>
#include <new>

#include "bus/brenmar/brenmar_env.h"
#include "bus/brenmar/notice_msg.h"
#include "bus/brenmar/notice_queue.h"
#include "bus/brenmar/notice_store_svc.h"
#include "bus/socket/ferrasol_module.h"
#include "bus/socket/notice_callback.h"
#include "common/brenmar_conf.h"
#include "common/cube_conf.h"
#include "common/err_hander.h"
#include "common/run_status.h"
#include "common/str_utls.h"
#include "common/user_profile.h"
#include "platform/context/context.h"
#include "platform/context/xlogger.h"

namespace orvia {
namespace {

// The sender of the platform's own notices; a cube may not use it.
constexpr const wchar_t* kPlatformSender = L"brenmar";

// Runs a method's body so that nothing it throws leaves the object: the
// COM guard logs the failure in the main log and it is answered with E_FAIL.
HRESULT guarded(const boost::function<HRESULT()>& body) {
  try {
    HRESULT result = E_FAIL;
    const bool done = err_hander::com_call_proc(
        [&] {
          result = body();
          return true;
        },
        log_ins(log_def::main_log));
    return done ? result : E_FAIL;
  } catch (...) {  // the log itself failed
    return E_FAIL;
  }
}

// The record under `key` as a pointer of type Record, or null.
template <class Record>
const Record* record_in(const boost::any& value) {
  const Record* const* held = boost::any_cast<Record*>(&value);
  return held == nullptr ? nullptr : *held;
}

// The JSON text of the configuration record the context holds under `key`;
// false when it holds none there. The user's password never leaves: a cube
// gets the profile with an empty one. The records are read under the
// environment's records lock, so a login rewriting them on another thread is
// never seen half done.
bool record_text(const std::wstring& key, std::string& text) {
  const auto records_guard = brenmar_env::ins()->lock_records();
  const boost::any value = context::get(key);
  if (const user_profile* profile = record_in<user_profile>(value)) {
    text = to_log_string(*profile);
  } else if (const brenmar_conf* conf = record_in<brenmar_conf>(value)) {
    text = conf->to_string();
  } else if (const cube_list_conf* cubes = record_in<cube_list_conf>(value)) {
    text = cubes->to_string();
  } else if (const run_status* status = record_in<run_status>(value)) {
    text = status->to_string();
  } else {
    return false;
  }
  return true;
}

// The environment publishes its notice store when it starts; before that
// (and in a process where the platform does not run) there is no queue
// worth posting to.
bool environment_started() {
  const boost::any value = context::get(L"notice_store_svc");
  return record_in<notice_store_svc>(value) != nullptr;
}

}  // namespace

HRESULT Ccom_cube_socket::create_instance(IUnknown* outer, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (outer != nullptr && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  auto* socket = new (std::nothrow) Ccom_cube_socket(outer);
  if (socket == nullptr) return E_OUTOFMEMORY;
  // Held once while asking, so a failed ask frees the object.
  socket->inner_.AddRef();
  const HRESULT result = socket->inner_.QueryInterface(iid, out);
  socket->inner_.Release();
  return result;
}

Ccom_cube_socket::Ccom_cube_socket(IUnknown* outer)
    : inner_(this),
      controlling_(outer != nullptr ? outer : &inner_),
      refs_(0),
      events_(controlling_, static_cast<IConnectionPointContainer*>(this)) {}

Ccom_cube_socket::module_lock::module_lock() { CFerrasol_implModule::ins().lock(); }
Ccom_cube_socket::module_lock::~module_lock() { CFerrasol_implModule::ins().unlock(); }

HRESULT Ccom_cube_socket::inner_unknown::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  IUnknown* found = nullptr;
  if (iid == IID_IUnknown) {
    found = this;
  } else if (iid == IID_Icube_socket || iid == IID_IDispatch) {
    found = static_cast<Icube_socket*>(owner);
  } else if (iid == IID_IConnectionPointContainer) {
    found = static_cast<IConnectionPointContainer*>(owner);
  }
  *out = found;
  if (found == nullptr) return E_NOINTERFACE;
  found->AddRef();
  return S_OK;
}

ULONG Ccom_cube_socket::inner_unknown::AddRef() { return ++owner->refs_; }

ULONG Ccom_cube_socket::inner_unknown::Release() {
  const ULONG left = --owner->refs_;
  if (left == 0) delete owner;
  return left;
}

HRESULT Ccom_cube_socket::QueryInterface(REFIID iid, void** out) { return controlling_->QueryInterface(iid, out); }
ULONG Ccom_cube_socket::AddRef() { return controlling_->AddRef(); }
ULONG Ccom_cube_socket::Release() { return controlling_->Release(); }

HRESULT Ccom_cube_socket::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT Ccom_cube_socket::GetTypeInfo(UINT, LCID, ITypeInfo** out) {
  if (out != nullptr) *out = nullptr;
  return E_NOTIMPL;
}

HRESULT Ccom_cube_socket::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

HRESULT Ccom_cube_socket::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

HRESULT Ccom_cube_socket::get_context_data(BSTR key, BYTE* buffer, int* length) {
  return guarded([&]() -> HRESULT {
    if (buffer == nullptr || length == nullptr) return E_POINTER;
    std::string text;
    if (!record_text(platform::bstr_to_wide(key), text)) return E_INVALIDARG;
    if (text.size() > static_cast<size_t>(INT_MAX)) return E_FAIL;
    const int needed = static_cast<int>(text.size());
    if (*length < needed) {
      *length = needed;
      return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, text.data(), text.size());
    *length = needed;
    return S_OK;
  });
}

HRESULT Ccom_cube_socket::reserved_call(std::int32_t, std::int32_t) { return S_OK; }

HRESULT Ccom_cube_socket::post_notice(BSTR from, int level, BSTR title, BSTR content) {
  return guarded([&]() -> HRESULT {
    const std::wstring sender = platform::bstr_to_wide(from);
    if (sender == kPlatformSender) return E_INVALIDARG;
    if (!environment_started()) return E_FAIL;
    auto [text, callback] = split_notice_callback(platform::bstr_to_wide(content));
    // Made by the bus library: the notice outlives this library in the queue.
    notice_queue::ins()->push(
        notice_msg::create(current_time(), sender, level, platform::bstr_to_wide(title), text, std::move(callback)));
    return S_OK;
  });
}

HRESULT Ccom_cube_socket::EnumConnectionPoints(IEnumConnectionPoints** out) {
  if (out != nullptr) *out = nullptr;
  return E_NOTIMPL;
}

HRESULT Ccom_cube_socket::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid != DIID__Icom_socketEvents) return CONNECT_E_NOCONNECTION;
  *out = &events_;
  events_.AddRef();
  return S_OK;
}

}  // namespace orvia
