// The cube libraries the hosting tests load, one source built as five
// libraries (TEST_CUBE_VARIANT):
//   0 records every call;            1 records, and its load fails (status 1);
//   2 has no DllGetClassObject;      3 its DllGetClassObject refuses the class;
//   4 its factory's CreateInstance fails.
// Each call appends a line "<library file> <method> <arguments>" to the file
// named by VELMORA_TEST_CUBE_LOG. VELMORA_TEST_CUBE_FAIL lists methods
// (comma-separated) that answer status 1; VELMORA_TEST_CUBE_ACTIVE and
// VELMORA_TEST_CUBE_SHOW are what run_conf hands back. active reports the
// window 0x1234.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/host/com_cube_i.h"

namespace {

// Asks the loader which shared object holds this very function, so each copy of the library
// reports the file it was loaded from and not the name it was built under: a path ending in
// "/k_1.0.dll" gives "k_1.0.dll". Without an answer from the loader the name is "?".
std::string library_name() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&library_name), &info) == 0 || info.dli_fname == nullptr) return "?";
  const char* slash = std::strrchr(info.dli_fname, '/');
  return slash != nullptr ? slash + 1 : info.dli_fname;
}

// Reads the variable and opens the file anew for each line, because take_calls removes the log
// between steps; append mode then creates it again. With the variable unset nothing is recorded.
void record(const std::string& text) {
  const char* path = std::getenv("VELMORA_TEST_CUBE_LOG");
  if (path == nullptr) return;
  if (FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%s %s\n", library_name().c_str(), text.c_str());
    std::fclose(file);
  }
}

bool asked_to_fail(const char* method) {
  const char* list = std::getenv("VELMORA_TEST_CUBE_FAIL");
  if (list == nullptr) return false;
  // The commas around both list and method make whole names match: "unload,dock" becomes
  // ",unload,dock,", which does not contain ",load,". A space after a comma would prevent a match.
  const std::string padded = "," + std::string(list) + ",";
  return padded.find("," + std::string(method) + ",") != std::string::npos;
}

// The fallback applies only to an unset variable; text that is not a number gives 0 through atoi.
int number_setting(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::atoi(text) : fallback;
}

// The platform hands every call a zero-filled buffer of 1024 bytes.
HRESULT answer(const char* method, const std::string& arguments, const OLECHAR* err, const int* err_len,
               bool fails = false) {
  // The length counts bytes but the loop counts characters, hence the half: 1024 bytes are 512
  // characters. A null pointer or wrong length makes clean false first, so the buffer is then not
  // read.
  bool clean = err != nullptr && err_len != nullptr && *err_len == cube_err_buffer_bytes;
  for (int i = 0; clean && i < cube_err_buffer_bytes / 2; ++i) clean = err[i] == 0;
  record(std::string(method) + (arguments.empty() ? "" : " " + arguments) + (clean ? "" : " BAD-ERR-BUFFER"));
  // The call is already logged when the status is chosen, so a failing method still leaves its
  // line. Status 1 is S_FALSE, which the SUCCEEDED macro accepts; a caller notices it only by
  // comparing with S_OK.
  return fails || asked_to_fail(method) ? 1 : S_OK;
}

// Keeps one output character per UTF-16 unit, with "?" for those outside ASCII; a null string
// gives an empty one.
std::string narrow(BSTR text) {
  std::string out;
  for (UINT i = 0; text != nullptr && i < SysStringLen(text); ++i) out += static_cast<char>(text[i] < 128 ? text[i] : '?');
  return out;
}

// Counts its own references and deletes itself at the last Release, so it has to be created with
// new.
class recording_cube final : public Icom_cube {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_Icom_cube) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    // The result of the atomic decrement is kept in a local, since count_ no longer exists after
    // the delete. Only the call that reaches 0 logs "release".
    const ULONG left = --count_;
    if (left == 0) {
      record("release");
      delete this;
    }
    return left;
  }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

  HRESULT load(orvia::cube_ctrl* ctrl, BSTR folder, OLECHAR* err, int* err_len) override {
    // The order is active, unload, reserved, close: ids 1, 2, 3 and 4 are logged as "1,2,3,4".
    const std::string ids = ctrl == nullptr ? "null" : std::to_string(ctrl->active_id) + "," + std::to_string(ctrl->unload_id) +
                                                       "," + std::to_string(ctrl->reserved_id) + "," +
                                                       std::to_string(ctrl->close_id);
    return answer("load", ids + " " + narrow(folder), err, err_len, TEST_CUBE_VARIANT == 1);
  }
  HRESULT unload(OLECHAR* err, int* err_len) override { return answer("unload", "", err, err_len); }
  HRESULT active(platform::HWND* window, int show, OLECHAR* err, int* err_len) override {
    if (window != nullptr) *window = 0x1234;
    return answer("active", std::to_string(show), err, err_len);
  }
  HRESULT dock(platform::HWND parent, int left, int top, int right, int bottom, OLECHAR* err, int* err_len) override {
    return answer("dock", std::to_string(parent) + " " + std::to_string(left) + "," + std::to_string(top) + "," +
                              std::to_string(right) + "," + std::to_string(bottom),
                  err, err_len);
  }
  HRESULT undock(OLECHAR* err, int* err_len) override { return answer("undock", "", err, err_len); }
  HRESULT config(platform::HWND parent, OLECHAR* err, int* err_len) override {
    return answer("config", std::to_string(parent), err, err_len);
  }
  HRESULT show_dock(platform::HDC* dc, OLECHAR* err, int* err_len) override {
    return answer("show_dock", dc == nullptr ? "null" : "dc", err, err_len);
  }
  HRESULT close_active(OLECHAR* err, int* err_len) override { return answer("close_active", "", err, err_len); }
  HRESULT run_conf(orvia::ctrl_args::active_t* active, orvia::ctrl_args::show_cmd_t* show,
                   orvia::ctrl_args::msg_pass_t* msg_pass, OLECHAR* err, int* err_len) override {
    // The results are written before the status is decided, so they are set even when run_conf is
    // told to fail.
    if (active != nullptr) *active = static_cast<orvia::ctrl_args::active_t>(number_setting("VELMORA_TEST_CUBE_ACTIVE", 0));
    if (show != nullptr) *show = static_cast<orvia::ctrl_args::show_cmd_t>(number_setting("VELMORA_TEST_CUBE_SHOW", 2));
    if (msg_pass != nullptr) *msg_pass = orvia::ctrl_args::no_msg_pass;
    return answer("run_conf", "", err, err_len);
  }

 private:
  // Starts at 1 for the creator, which CreateInstance gives up again.
  std::atomic<ULONG> count_{1};
};

// Lives as long as the library, so its reference counts are constants and QueryInterface need not
// call AddRef.
class cube_factory : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (TEST_CUBE_VARIANT == 4) return E_OUTOFMEMORY;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* cube = new recording_cube;
    const HRESULT status = cube->QueryInterface(iid, out);
    // Drops the creator's reference: the count goes 1, 2 after QueryInterface, then 1 for the
    // caller. If the interface was refused it goes from 1 to 0, which frees the cube and logs
    // "release".
    cube->Release();
    return status;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// Variant 2 compiles out the one function that uses this object, hence maybe_unused.
[[maybe_unused]] cube_factory factory;

}  // namespace

#if TEST_CUBE_VARIANT != 2
// C linkage and default visibility keep the plain name findable by a symbol lookup in the loaded
// library.
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (TEST_CUBE_VARIANT == 3 || clsid != CLSID_com_cube) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(iid, out);
}
#endif
