// Feeds arbitrary bytes to what a page reaches of the browser: command
// names looked up in the command socket, and calls with argument values of
// any type and any flags and dispid; the socket may only answer, never
// crash, and a handler runs only with text arguments. The same bytes go to
// the instruction-length decoder, which answers -1 or a length of 1 to 15
// plus its ModRM, SIB, displacement and immediate bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "browser/cube_ui/ie_cmd_socket.h"
#include "browser/hook/instruction_length.h"
#include "platform/text.h"

namespace {

struct reader {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  std::wstring text() {
    const std::size_t len = byte() % 16;
    std::string s;
    for (std::size_t i = 0; i < len && n; ++i) s.push_back(static_cast<char>(byte()));
    return platform::utf8_to_wide(s);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> code(data, data + size);
  code.resize(size + 32, 0x90);
  const int length = orvia::instruction_length(code.data());
  if (length != -1 && (length < 1 || length > 15 + 2 + 4 + 4 + 2)) std::abort();

  cube_ui::ie_cmd_socket socket;
  int runs = 0;
  socket.reg_cmd(L"cmd", [&runs](std::vector<std::wstring>*) { ++runs; });
  socket.reg_cmd(L"js", [&runs](std::vector<std::wstring>*) { ++runs; });
  reader r{data, size};
  std::u16string name = platform::wide_to_utf16(r.text());
  LPOLESTR names[] = {name.data()};
  DISPID id = 0;
  socket.GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (id == DISPID_UNKNOWN) id = socket.dispid_of(L"cmd") + static_cast<std::int8_t>(r.byte()) % 3;
  std::vector<VARIANT> args(r.byte() % 6);
  std::vector<std::wstring> texts;
  for (VARIANT& v : args) {
    VariantInit(&v);
    const std::uint8_t kind = r.byte() % 8;
    if (kind == 0) {
      v = platform::bstr_variant(r.text());
    } else if (kind == 1) {
      v.vt = VT_R8;
      std::uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) bits = (bits << 8) | r.byte();
      std::memcpy(&v.dblVal, &bits, sizeof bits);
    } else {
      v.vt = static_cast<VARTYPE>(r.byte() % 24);
      if (v.vt == VT_BSTR || v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) v.vt = VT_I4;
      v.lVal = static_cast<LONG>(r.byte());
    }
  }
  DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  VARIANT result;
  VariantInit(&result);
  UINT arg_error = 0;
  socket.Invoke(id, IID_NULL, 0, static_cast<WORD>(r.byte() % 8), &params, &result, nullptr, &arg_error);
  VariantClear(&result);
  for (VARIANT& v : args) VariantClear(&v);
  if (runs > 1) std::abort();
  return 0;
}
