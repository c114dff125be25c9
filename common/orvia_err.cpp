#include "common/orvia_err.h"

#include "platform/text.h"

namespace orvia {

std::wstring error_text(const std::exception& e) {
  if (const auto* err = dynamic_cast<const orvia_err*>(&e)) {
    if (*err->msg() != L'\0') return err->msg();
  }
  return platform::utf8_to_wide(e.what());
}

}  // namespace orvia
