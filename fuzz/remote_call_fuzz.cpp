// Feeds arbitrary bytes to the cloud client's reply reader as each result
// type: it may only answer true or false or raise nimbra_err, never crash,
// and no error text may show a password value that the body carried.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "cloud/remote_call.h"
#include "common/cube_item.h"
#include "common/orvia_err.h"
#include "common/user_profile.h"
#include "platform/text.h"

namespace {

// A body whose password values the reader blanks must not reach an error
// text whole: the text carries the blanked body instead.
template <class Result>
void read_as(const std::string& body) {
  std::istringstream in(body);
  Result out{};
  std::string err;
  try {
    orvia::svc_utls::remote_call(in, out, err, nullptr);
  } catch (const orvia::nimbra_err& e) {
    const bool blanked = orvia::svc_utls::without_password_values(body) != body;
    if (blanked && std::wstring(e.msg()).find(platform::utf8_to_wide(body)) != std::wstring::npos) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  read_as<std::string>(body);
  read_as<orvia::cube_item::sptr_vector_t>(body);
  read_as<orvia::cube_item::sptr>(body);
  read_as<orvia::user_profile::sptr>(body);
  // Blanking keeps everything outside password values: never longer.
  if (orvia::svc_utls::without_password_values(body).size() > body.size()) std::abort();
  return 0;
}
