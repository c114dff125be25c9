#include "common/orvia_err.h"

#include <boost/core/demangle.hpp>
#include <boost/exception/get_error_info.hpp>
#include <cstring>
#include <typeinfo>

#include "platform/text.h"

namespace orvia {

std::wstring error_text(const std::exception& e) {
  const auto* err = dynamic_cast<const orvia_err*>(&e);
  if (err == nullptr) return platform::utf8_to_wide(e.what());
  if (*err->msg() != L'\0') return err->msg();
  // Without a message, what() says only "std::exception": the error's own
  // words are its class and what its check helper attached.
  std::string text = boost::core::demangle(typeid(*err).name());
  if (const std::string* function = boost::get_error_info<tag_function>(*err)) text += " in " + *function;
  if (const char* const* express = boost::get_error_info<tag_express>(*err)) {
    text += std::string(": ") + (*express != nullptr ? *express : "") + " failed";
  }
  if (const unsigned long* error = boost::get_error_info<tag_errno>(*err); error != nullptr && *error != 0)
    text += std::string(": ") + std::strerror(static_cast<int>(*error));
  return platform::utf8_to_wide(text);
}

}  // namespace orvia
